#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>
#include <variant>

namespace gloamer {

// The text of a clip as the history holds it. Nearly every copied text fits in Latin-1, and one byte
// a character halves what a long history keeps in memory; text beyond Latin-1 stays UTF-16. The form
// follows from the text alone (Latin-1 whenever that is lossless), so two equal texts are always held
// the same way and compare by their bytes. Copies share one buffer, as QString's do.
//
// A QString is made on demand (`toString`, or the implicit conversion), which copies a Latin-1 text;
// code that reads every clip's text works on `view()` or `visit` instead.
class ClipText {
public:
    ClipText() = default;
    ClipText(const QString& text); // NOLINT(google-explicit-constructor): a text is a clip's text
    ClipText(QStringView text); // NOLINT(google-explicit-constructor)
    ClipText(QLatin1StringView text); // NOLINT(google-explicit-constructor)
    // Strict UTF-8 is expected; anything else decodes as QString::fromUtf8 does.
    static ClipText fromUtf8(QByteArrayView utf8);
    // `length` units of `whole` from `from` on, held in `whole`'s own buffer, which the part keeps:
    // a trimmed display value then costs nothing beside its content, however large.
    static ClipText part(const ClipText& whole, qsizetype from, qsizetype length);

    bool isLatin1() const { return m_text.index() == 0; }
    bool isEmpty() const { return size() == 0; }
    // In UTF-16 code units, as QString::size counts.
    qsizetype size() const
    {
        return isLatin1() ? std::get<QByteArray>(m_text).size() : std::get<QString>(m_text).size();
    }

    // The held text in whichever form it is in; the other form's view is empty.
    QLatin1StringView latin1() const
    {
        const QByteArray* b = std::get_if<QByteArray>(&m_text);
        return b ? QLatin1StringView(b->constData(), b->size()) : QLatin1StringView();
    }
    QStringView utf16() const
    {
        const QString* s = std::get_if<QString>(&m_text);
        return s ? QStringView(*s) : QStringView();
    }
    QAnyStringView view() const
    {
        return isLatin1() ? QAnyStringView(latin1()) : QAnyStringView(utf16());
    }
    // Calls `f` with a QLatin1StringView or a QStringView of the text.
    template <typename F> decltype(auto) visit(F&& f) const
    {
        if (isLatin1())
            return std::forward<F>(f)(latin1());
        return std::forward<F>(f)(utf16());
    }

    // A text of its own: a part's buffer is never handed out, as it lives only as long as the part.
    QString toString() const;
    operator QString() const { return toString(); } // NOLINT(google-explicit-constructor)

    // True when both hold the very same buffer, as copies of one another do.
    bool sharesBufferWith(const ClipText& other) const;

    friend bool operator==(const ClipText& a, const ClipText& b) noexcept { return a.m_text == b.m_text; }
    friend bool operator==(const ClipText& a, QStringView b) noexcept { return QAnyStringView::equal(a.view(), b); }
    friend bool operator==(const ClipText& a, const QString& b) noexcept
    {
        return QAnyStringView::equal(a.view(), QStringView(b));
    }
    friend bool operator==(const ClipText& a, QLatin1StringView b) noexcept { return QAnyStringView::equal(a.view(), b); }

private:
    std::variant<QByteArray, QString> m_text;
    // For a part: the buffer `m_text` points into (as raw data), kept alive with it.
    std::variant<QByteArray, QString> m_whole;
};

// Finds one text in clip texts as the panel's search compares them: both sides lower-cased by the
// same full Unicode mapping ("İ" becomes "i" and a combining dot above on both) and put in NFC (an
// accent typed composed meets the same accent copied decomposed), then looked for as a substring; no
// other folding. A text held as Latin-1 is searched as it is held, lower-cased through a table: no
// character of Latin-1 lower-cases beyond it, and a Latin-1 text is in NFC already. A wider text is
// searched where it lies too, lower-cased unit by unit, when each of its characters lower-cases to
// one that NFC keeps whatever stands beside it (most text of any script); only a text holding another
// (a combining mark, a conjoining jamo, "İ") is copied into its search form. Built once per search
// and used on every clip.
class ClipTextMatcher {
public:
    explicit ClipTextMatcher(const QString& pattern);

    // The form both sides are compared in. Lower-casing is QString's, a mapping of each character on
    // its own: ICU's would write a capital sigma at a word's end as the final sigma, so a word typed in
    // capitals would lose its clips while the word is only begun.
    static QString searchForm(const QString& text);

    bool isEmpty() const { return m_needle.isEmpty(); }
    bool foundIn(const ClipText& text) const;
    bool foundIn(const QString& text) const;

private:
    template <typename Unit> bool foundInNarrow(const Unit* text, qsizetype n) const;
    // The answer for a text beyond Latin-1 found without copying it; none when its search form differs
    // from the text lower-cased unit by unit, so only that form can tell.
    std::optional<bool> foundInPlace(QStringView text) const;

    QString m_needle; // the pattern's search form
    QStringMatcher m_wide; // finds the needle in a text's search form
    bool m_narrowNeedle = false; // the needle is Latin-1, so a Latin-1 text may hold it
    QByteArray m_narrow; // the needle as Latin-1, when it is
    std::array<qsizetype, 256> m_skip{}; // how far the last character under the needle lets it move on
    std::array<qsizetype, 256> m_wideSkip{}; // the same for a UTF-16 unit, by its low byte
    int m_capital = -1; // the Latin-1 capital of a needle of one character, if it has one
};

} // namespace gloamer
