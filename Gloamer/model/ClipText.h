#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <array>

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

// Finds one text in clip texts ignoring case, as QStringMatcher's case-insensitive search does on
// their UTF-16 form. When the text looked for is ASCII, a Latin-1 clip text is searched as it is held:
// no Latin-1 character beyond ASCII folds to an ASCII one, so ASCII case folding on the bytes finds the
// same matches. Built once per search and used on every clip.
class ClipTextMatcher {
public:
    explicit ClipTextMatcher(const QString& pattern);

    bool isEmpty() const { return m_utf16.pattern().isEmpty(); }
    bool foundIn(const ClipText& text) const;
    bool foundIn(QStringView text) const { return m_utf16.indexIn(text) >= 0; }

private:
    bool foundInLatin1(QLatin1StringView text) const;

    QStringMatcher m_utf16;
    bool m_asciiPattern = false;
    QByteArray m_folded; // the pattern in ASCII lower case, when it is ASCII
    std::array<qsizetype, 256> m_skip{}; // how far the last byte under the pattern lets it move on
};

} // namespace gloamer
