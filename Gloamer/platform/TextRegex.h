#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace gloamer {

// A span of UTF-16 code units, relative to the text that was searched. `start` is -1 for a group
// that did not take part in the match.
struct TextRange {
    qsizetype start = -1;
    qsizetype length = 0;

    bool isValid() const { return start >= 0; }
    qsizetype end() const { return start + length; }
    bool operator==(const TextRange&) const = default;
};

// One match: group 0 is the whole match, groups 1..n the capture groups of the pattern.
struct RegexMatch {
    std::vector<TextRange> groups;

    TextRange range() const { return groups.empty() ? TextRange{} : groups.front(); }
    TextRange group(int index) const;
    // The text of a group in the searched text; empty for a group that did not participate.
    QStringView captured(QStringView searched, int index = 0) const;
    bool operator==(const RegexMatch&) const = default;
};

// An ICU regular expression, compiled once. Patterns follow ICU syntax (lookbehind, \p{..},
// \b, possessive quantifiers) and every offset is in UTF-16 code units of the searched text, the
// same units a QString uses.
//
// A TextRegex is meant to be kept in a function-local static and used from any thread: the compiled
// pattern is shared and immutable, and each search borrows a matcher from a small pool (cloning a new
// one when every pooled matcher is busy on another thread), so concurrent searches never share state.
class TextRegex {
public:
    enum Option : unsigned {
        NoOptions = 0,
        CaseInsensitive = 1u << 0,
        // ^ and $ match at line boundaries, not only at the ends of the text.
        MultiLine = 1u << 1,
        // . also matches line terminators.
        DotMatchesLineSeparators = 1u << 2,
        // White space and #-comments in the pattern are ignored.
        AllowCommentsAndWhitespace = 1u << 3,
    };

    explicit TextRegex(QStringView pattern, unsigned options = NoOptions);
    ~TextRegex();
    TextRegex(TextRegex&&) noexcept;
    TextRegex& operator=(TextRegex&&) noexcept;
    TextRegex(const TextRegex&) = delete;
    TextRegex& operator=(const TextRegex&) = delete;

    // A pattern that fails to compile matches nothing; the error says why (and is what a test checks).
    bool isValid() const;
    QString errorString() const;
    QString pattern() const;
    unsigned options() const;
    int captureGroupCount() const;

    // True when a match exists anywhere in the text.
    bool matches(QStringView text) const;
    // True when the whole text matches (an implicit ^...$ around the pattern).
    bool matchesEntirely(QStringView text) const;
    // The first match starting at or after `from`. Lookbehind may look at text before `from`.
    std::optional<RegexMatch> firstMatch(QStringView text, qsizetype from = 0) const;
    // Every non-overlapping match, in order.
    std::vector<RegexMatch> allMatches(QStringView text) const;
    qsizetype countMatches(QStringView text) const;
    // Replaces every match with `replacement`, in which $1..$n refer to the groups.
    QString replaceAll(QStringView text, QStringView replacement) const;

    struct Compiled; // opaque; public only so the matcher pool in the .cpp can name it

private:
    std::unique_ptr<Compiled> d;
};

} // namespace gloamer
