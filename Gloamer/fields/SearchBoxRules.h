#pragma once

#include <QString>
#include <QStringList>

namespace gloamer {

// Search boxes, chat and comment boxes and assistant prompts: their values are never read, learned
// or offered again.
namespace SearchBoxRules {

// The lower-case words of an identifier or label: "firstName", "first_name" and "FIRST-NAME" all give
// "first", "name"; a run of capitals stays with its word ("URLField" is one word).
QStringList words(const QString& identifier);

// A placeholder, label or other free text that marks a search, chat or prompt box.
bool containsMarker(const QString& text);
// An identifier made only of search words and filler words ("searchInput", "q").
bool isBareSearchName(const QString& identifier);
// A stored signature that belongs to a search box.
bool isSearchBoxSignature(const QString& signature);

} // namespace SearchBoxRules

} // namespace gloamer
