#pragma once

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

#include "design/FontWeight.h"

namespace gloamer {

// Every font the factories have made, so each distinct request is built once. The lock is held around
// one lookup or one insertion, never while a font is made: two threads may build the same font, and
// the first one stored is what every caller receives.
class FontCache {
public:
    struct Key {
        QString name; // face asked for ("Geist-Medium", "GeistMono-Regular", ...)
        double size = 0; // points (device-independent pixels)
        FontWeight weight = FontWeight::regular; // two weights selecting one face still make two keys
        bool tabularDigits = false; // always false for monospaced requests
        bool mono = false;
        bool operator==(const Key&) const = default;
    };

    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    std::optional<QFont> find(const Key& key) const;
    // Inserts `made` unless the key is already held; returns the held font either way.
    QFont store(const Key& key, const QFont& made);
    // The cached font, or `make()` stored under the key.
    QFont font(const Key& key, const std::function<QFont()>& make);

    qsizetype size() const;

private:
    mutable QMutex m_lock;
    QHash<Key, QFont> m_fonts;
};

size_t qHash(const FontCache::Key& key, size_t seed = 0) noexcept;

} // namespace gloamer
