#pragma once

#include "model/ClipItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The history pane's "Keep history for" menu: its choices, their labels and whether a choice must be
// confirmed because it deletes clips.
namespace gloamer::HistoryRetention {

struct Option {
    const char* label;
    int days;
};
inline constexpr std::array<Option, 4> options{{{"Forever", 0}, {"90 days", 90}, {"30 days", 30}, {"7 days", 7}}};

// "Forever" below 1 day, "1 day", "14 days", or the label of a menu choice.
QString label(int days);
// The new window named in the shortening question; "a shorter window" when it is not a menu choice.
QString shortenLabel(std::optional<int> days);

enum class Decision { unchanged, apply, confirm };
// What choosing `days` does with `current` stored: nothing, apply at once (then prune), or ask first
// because a clip lies strictly before the new cutoff. Clips are newest first.
Decision decide(int days, int current, const QList<ClipItem>& history, const QDateTime& now);

} // namespace gloamer::HistoryRetention
