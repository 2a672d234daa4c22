#pragma once

#include "model/ClipItem.h"
#include "model/Tag.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// What a clip card shows and offers, decided from the clip alone; the painting follows these. Pure.
namespace gloamer::CardFaceRules {

// "just now", "12s ago", "3 min ago", "2 hr ago", "yesterday", "4 days ago"; a future date is just now.
QString relativeShort(const QDateTime& date, const QDateTime& now);
// The age as a reader is told it: as the face shows it, but "just now" for the whole first minute, so
// that a card's name does not change, and a reader re-read it, with every second.
QString relativeSpoken(const QDateTime& date, const QDateTime& now);

// The clip's headline and the start of what its face shows, as a reader is told it: a masked secret as
// its mask unless secrets are shown.
QString spokenText(const ClipItem& item, bool revealSecrets);
// The clip's tags in the clip's order; ids that name no tag are skipped.
QList<Tag> tagList(const ClipItem& item, const QList<Tag>& allTags);
// "For <name>" on a suggestion whose field name is not blank.
std::optional<QString> fieldLine(bool isSuggestion, const std::optional<QString>& fieldName);
bool showsChipRow(bool isSuggestion, const QList<Tag>& tags);
// A text as a card draws it. The bidi embeddings, overrides and isolates (U+202A to U+202E, U+2066 to
// U+2069) reorder what stands around them without being seen, so that "report_<U+202E>gpj.exe" reads
// "report_exe.jpg"; each becomes U+001A SUBSTITUTE, which no font draws, so it shows as the box every
// other control character shows as, and reorders nothing. One character for one: places stay put.
QString withVisibleControls(QString text);
// How many lines the content may take; `extraRow` is a chip row or a field line.
int lineLimit(const ClipItem& item, bool revealSecrets, bool extraRow);
bool isMasked(const ClipItem& item);
// The "Not a secret" control is offered on a masked clip card while it is hovered or selected.
bool offersNotSecret(const ClipItem& item, bool isSuggestion, bool hovered, bool selected);

// The context menu of a clip card, top to bottom.
enum class MenuEntry { paste, copy, copyText, separator, tags, edit, notSecret, markSecret, remove };
QList<MenuEntry> menuEntries(const ClipItem& item);
QList<MenuEntry> suggestionMenuEntries(); // paste, separator, and "Don't suggest here" as remove
QString menuTitle(MenuEntry entry);

// A "New Tag" name as it is created: trimmed, or nothing when blank.
std::optional<QString> newTagName(const QString& typed);

// One click on a card. The first click selects; a second within the double-click interval pastes and
// starts over; a click while editing does nothing and leaves the last click where it was.
enum class TapOutcome { none, select, activate };
struct TapState {
    std::optional<std::chrono::milliseconds> lastTap;
};
TapOutcome tap(TapState& state, std::chrono::milliseconds now, std::chrono::milliseconds interval, bool editing);

} // namespace gloamer::CardFaceRules
