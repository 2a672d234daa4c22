#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The BIP-39 English word list of recovery phrases (2,048 lower-case words).
namespace gloamer::BIP39Words {

// The words, sorted (which is also the list's own order). Built once, on first use, thread-safely.
const std::vector<QString>& english();

// Exact membership: a capitalised or upper-case word is not in the list.
bool contains(QStringView word);

} // namespace gloamer::BIP39Words
