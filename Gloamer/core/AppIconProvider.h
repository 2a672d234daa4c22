#pragma once

#include "platform/ApplicationDirectory.h"

#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

namespace gloamer {

// Remembered lookups: a hit keeps its value, a miss is remembered as an entry without one, and a key
// without an entry was never looked up.
template <class Key, class Value> class LookupCache {
public:
    // Outer optional: whether the key was looked up; inner: its value (nothing for a remembered miss).
    std::optional<std::optional<Value>> entry(const Key& key) const
    {
        const auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd())
            return std::nullopt;
        return *it;
    }
    void remember(const Key& key, std::optional<Value> value) { m_entries.insert(key, std::move(value)); }
    // Drops every remembered miss and keeps every hit.
    void forgetMisses()
    {
        m_entries.removeIf([](const auto& it) { return !it.value().has_value(); });
    }
    qsizetype size() const { return m_entries.size(); }

private:
    QHash<Key, std::optional<Value>> m_entries;
};

// Icons and names of installed applications, by desktop-entry id, for the source mark on clip cards
// and the application lists of the settings. Main thread only. Every lookup is remembered; icon misses
// are forgotten each time the clipboard panel is about to show (the panel calls `forgetIconMisses`),
// name misses never. An inert provider (what a test environment hands in) answers nothing and
// remembers nothing. main builds the one provider of the process and hands it down.
class AppIconProvider {
public:
    // `directory` (not owned, may be null: every lookup misses) must outlive the provider.
    AppIconProvider(const ApplicationDirectory* directory, bool inert);
    AppIconProvider(const AppIconProvider&) = delete;
    AppIconProvider& operator=(const AppIconProvider&) = delete;

    std::optional<QIcon> icon(const std::optional<QString>& id);
    // The name without a trailing ".app".
    std::optional<QString> displayName(const QString& id);
    void forgetIconMisses() { m_icons.forgetMisses(); }

    const LookupCache<QString, QIcon>& icons() const { return m_icons; }
    const LookupCache<QString, QString>& names() const { return m_names; }
    bool isInert() const { return m_inert; }

private:
    const ApplicationDirectory* m_directory;
    bool m_inert;
    LookupCache<QString, QIcon> m_icons;
    LookupCache<QString, QString> m_names;
};

} // namespace gloamer
