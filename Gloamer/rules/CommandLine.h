#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The scanning layer of the shell command detector: one logical line, already trimmed and without
// its prompt, becomes a bare text (quoted strings collapsed), operator-separated pieces and words
// whose shapes the detector's rules look at. Everything here is pure.
namespace gloamer::CommandDetector {

// Stands in the bare text for each complete quoted string.
inline constexpr char16_t kQuotePlaceholder = u'\uFFFC';

struct QuoteScan {
    QString bare; // the line with every quoted string replaced by the placeholder
    bool variable = false; // a shell variable, command substitution or backtick was seen
    bool operator==(const QuoteScan&) const = default;
};

// Nothing when a quote is left open (an apostrophe in "don't" opens one that never closes).
std::optional<QuoteScan> scanQuotes(QStringView line);

// A comma as in a sentence, not in an option list such as "-v, --verbose".
bool hasProseComma(QStringView text);
// A prose comma, or a sentence end ("." "!" "?") right after a letter.
bool isProse(QStringView text);

struct OperatorPiece {
    QString text; // untrimmed
    bool followsPipeOrAnd = false;
    bool operator==(const OperatorPiece&) const = default;
};

struct OperatorSplit {
    std::vector<OperatorPiece> segments; // blank pieces dropped
    int operators = 0; // counts operators next to dropped pieces too
};

// Splits at "&&", "||", "|" and ";". A lone "&" stays in the piece ("2>&1", a trailing "&").
OperatorSplit splitOnOperators(QStringView text);

// One operator-separated piece with its program, arguments and wrapper facts.
struct Segment {
    Segment() = default;
    Segment(QStringView text, bool followsPipeOrAnd);

    std::optional<QString> program; // absent when only assignments, wrappers and their flags
    QStringList args;
    bool hasAssignment = false;
    bool elevated = false; // "sudo" or "doas"
    bool hasWrapperFlag = false; // a flag right after a wrapper
    bool followsPipeOrAnd = false;

    bool hasFlag() const;
    bool operator==(const Segment&) const = default;
};

// "-v", "-9", "--all"; not "-", "--" or "--9".
bool isFlagShaped(QStringView word);
bool isAssignment(QStringView word);
bool isFileName(QStringView word);
bool isRelativePath(QStringView word);
bool isRunnable(QStringView word);
// A plausible program name: lower-case ASCII letter, then lower-case letters, digits, "+-._".
bool isUnknownName(QStringView word);

// The white-space-separated words of a literal, as a set.
QSet<QString> wordSet(QStringView literal);

const QSet<QString>& wrappers();
const QSet<QString>& runnableExtensions();

} // namespace gloamer::CommandDetector
