#include "model/ClipText.h"

#include <cstring>

namespace gloamer {

ClipText::ClipText(const QString& text)
{
    if (QtPrivate::isLatin1(QStringView(text)))
        m_text = text.toLatin1();
    else
        m_text = text;
}

ClipText::ClipText(QStringView text)
{
    if (QtPrivate::isLatin1(text))
        m_text = text.toLatin1();
    else
        m_text = text.toString();
}

ClipText::ClipText(QLatin1StringView text) : m_text(QByteArray(text.data(), text.size())) { }

ClipText ClipText::fromUtf8(QByteArrayView utf8)
{
    // ASCII is the same bytes in UTF-8 and Latin-1: no decode.
    if (QtPrivate::isAscii(QLatin1StringView(utf8.data(), utf8.size())))
        return ClipText(QLatin1StringView(utf8.data(), utf8.size()));
    QString decoded = QString::fromUtf8(utf8);
    ClipText text;
    if (QtPrivate::isLatin1(QStringView(decoded))) {
        text.m_text = decoded.toLatin1();
        return text;
    }
    // Decoding reserves one UTF-16 unit per UTF-8 byte; text beyond ASCII needs fewer, and a history
    // holds its texts for their whole life, so the spare room is given back.
    decoded.squeeze();
    text.m_text = std::move(decoded);
    return text;
}

ClipText ClipText::part(const ClipText& whole, qsizetype from, qsizetype length)
{
    if (from == 0 && length == whole.size())
        return whole;
    ClipText text;
    const bool wholeIsPart = std::visit([](const auto& w) { return !w.isNull(); }, whole.m_whole);
    text.m_whole = wholeIsPart ? whole.m_whole : whole.m_text;
    if (whole.isLatin1())
        text.m_text = QByteArray::fromRawData(std::get<QByteArray>(whole.m_text).constData() + from, length);
    else
        text.m_text = QString::fromRawData(std::get<QString>(whole.m_text).constData() + from, length);
    return text;
}

QString ClipText::toString() const
{
    const QString* s = std::get_if<QString>(&m_text);
    const bool isPart = std::visit([](const auto& w) { return !w.isNull(); }, m_whole);
    if (s && isPart)
        return QString(s->constData(), s->size());
    if (s)
        return *s;
    return QString::fromLatin1(std::get<QByteArray>(m_text));
}

bool ClipText::sharesBufferWith(const ClipText& other) const
{
    if (m_text.index() != other.m_text.index())
        return false;
    if (isLatin1())
        return std::get<QByteArray>(m_text).constData() == std::get<QByteArray>(other.m_text).constData();
    return std::get<QString>(m_text).constData() == std::get<QString>(other.m_text).constData();
}

namespace {

// Each Latin-1 character lower-cased; all stay within Latin-1 ("ß", "µ" and "ÿ" are lower-case
// already, and their capitals lie beyond it).
const std::array<uchar, 256>& latin1Lower()
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = uchar(QChar::toLower(char32_t(c)));
        return t;
    }();
    return table;
}

} // namespace

QString ClipTextMatcher::searchForm(const QString& text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

ClipTextMatcher::ClipTextMatcher(const QString& pattern)
    : m_needle(searchForm(pattern)), m_wide(m_needle, Qt::CaseSensitive),
      m_narrowNeedle(QtPrivate::isLatin1(QStringView(m_needle)))
{
    if (!m_narrowNeedle)
        return;
    m_narrow = m_needle.toLatin1();
    const qsizetype m = m_narrow.size();
    std::array<qsizetype, 256> byLower;
    byLower.fill(m);
    for (qsizetype i = 0; i + 1 < m; ++i)
        byLower[uchar(m_narrow[i])] = m - 1 - i;
    const std::array<uchar, 256>& lower = latin1Lower();
    for (int c = 0; c < 256; ++c) {
        m_skip[c] = byLower[lower[c]];
        if (m == 1 && c != uchar(m_narrow[0]) && lower[c] == uchar(m_narrow[0]))
            m_capital = c;
    }
}

bool ClipTextMatcher::foundIn(const ClipText& text) const
{
    if (text.isLatin1()) {
        const QLatin1StringView latin1 = text.latin1();
        return m_narrowNeedle && foundInNarrow(reinterpret_cast<const uchar*>(latin1.data()), latin1.size());
    }
    // A part of a wider text may itself be Latin-1 while held as UTF-16.
    const QStringView utf16 = text.utf16();
    if (QtPrivate::isLatin1(utf16))
        return m_narrowNeedle && foundInNarrow(utf16.utf16(), utf16.size());
    return foundInWide(text.toString());
}

bool ClipTextMatcher::foundIn(const QString& text) const
{
    const QStringView view(text);
    if (QtPrivate::isLatin1(view))
        return m_narrowNeedle && foundInNarrow(view.utf16(), view.size());
    return foundInWide(text);
}

bool ClipTextMatcher::foundInWide(const QString& text) const
{
    return m_wide.indexIn(searchForm(text)) >= 0;
}

// Horspool's search of the needle in the lower-cased characters of a text whose every character is
// Latin-1.
template <typename Unit> bool ClipTextMatcher::foundInNarrow(const Unit* text, qsizetype n) const
{
    const qsizetype m = m_narrow.size();
    if (m == 0)
        return true;
    if (n < m)
        return false;
    const std::array<uchar, 256>& lower = latin1Lower();
    const auto* p = reinterpret_cast<const uchar*>(m_narrow.constData());
    if constexpr (sizeof(Unit) == 1) {
        if (m == 1) {
            // The character itself, or the one capital that lower-cases to it.
            return std::memchr(text, p[0], size_t(n)) || (m_capital >= 0 && std::memchr(text, m_capital, size_t(n)));
        }
    }
    const uchar last = p[m - 1];
    for (qsizetype pos = 0; pos <= n - m;) {
        const uchar under = uchar(text[pos + m - 1]);
        if (lower[under] == last) {
            qsizetype j = m - 2;
            while (j >= 0 && lower[uchar(text[pos + j])] == p[j])
                --j;
            if (j < 0)
                return true;
        }
        pos += m_skip[under];
    }
    return false;
}

} // namespace gloamer
