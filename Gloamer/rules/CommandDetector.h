#pragma once

#include "model/ClipText.h"
#include "rules/CommandLine.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace gloamer {

struct ClipItem;

// Terminal applications: their copies are judged more leniently by the command detector and scored
// differently by the secret model, and pastes into them take the terminal's own keys. The terminals
// are those of TerminalRecognition, the one rule the paste keys follow too. Ids are compared in lower
// case.
namespace TerminalApps {

// The lower-cased ids (TerminalRecognition::ids()).
const QSet<QString>& bundleIDs();
// Whether an application id (any case) names a terminal; an absent id does not.
bool contains(QStringView bundleID);
bool contains(const std::optional<QString>& bundleID);
// Whether the terminal pastes only the primary selection from the keyboard, with Shift+Insert (xterm,
// urxvt).
bool pastesPrimarySelection(const std::optional<QString>& bundleID);

} // namespace TerminalApps

// Decides whether a copied text is a shell command rather than prose, output or data. Pure; the
// word tables are built once and only read, so it may run on several threads at once.
namespace CommandDetector {

enum class LineVerdict { command, undecided, notCommand };

// True when at least one logical line is clearly a command and none is clearly something else.
bool isCommand(QStringView text, const std::optional<QString>& sourceBundleID);
bool isCommand(const ClipText& text, const std::optional<QString>& sourceBundleID);
inline bool isCommand(const QString& text, const std::optional<QString>& sourceBundleID)
{
    return isCommand(QStringView(text), sourceBundleID);
}

// The verdict on one logical line (continuations already joined).
LineVerdict verdict(QStringView line, bool fromTerminal);

// Split at line breaks (CR LF is one), blank lines dropped; nothing when there are more than
// `maxLines` non-blank lines.
std::optional<QStringList> nonBlankLines(QStringView text, qsizetype maxLines);
// Joins "\" , "|" and "&&" continuations; drops comment lines and blank lines.
QStringList logicalLines(const QStringList& lines);
bool isShellShebang(QStringView line);

// Word tables (exact, case-sensitive).
const QStringList& prompts();
const QSet<QString>& shells();
const QSet<QString>& programs();
const QSet<QString>& wordPrograms();
const QSet<QString>& subcommandPrograms();
const QSet<QString>& commonSubcommands();
const QSet<QString>& proseWords();

inline constexpr qsizetype kMaxTrimmedUtf8Bytes = 4000;
inline constexpr qsizetype kMaxLines = 40;

} // namespace CommandDetector

// Re-checks a text or command clip against the current rules and sets its category, render type and
// label to match; every other clip is left as it is.
void deriveCommandType(ClipItem& clip);

} // namespace gloamer
