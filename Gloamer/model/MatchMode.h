#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QStringView>

#include <optional>

namespace gloamer {

// How the tags selected as filters apply together: a clip passes with any of them, or only with all.
enum class MatchMode { any, all };

inline QLatin1StringView storedName(MatchMode mode)
{
    return mode == MatchMode::any ? QLatin1StringView("any") : QLatin1StringView("all");
}

inline std::optional<MatchMode> matchModeFromStoredName(QStringView name)
{
    if (name == QLatin1StringView("any"))
        return MatchMode::any;
    if (name == QLatin1StringView("all"))
        return MatchMode::all;
    return std::nullopt;
}

inline size_t qHash(MatchMode mode, size_t seed = 0) noexcept
{
    return ::qHash(int(mode), seed);
}

} // namespace gloamer
