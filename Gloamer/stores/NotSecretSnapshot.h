#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace gloamer {

// A copy of the user's not-secret choices, taken on the main thread and handed to background
// re-scoring, which must not touch the live store.
struct NotSecretSnapshot {
    QByteArray salt;
    QSet<QString> fingerprints;
};

} // namespace gloamer
