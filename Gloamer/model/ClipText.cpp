#include "model/ClipText.h"

#include <QVarLengthArray>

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

inline uchar foldAscii(uchar c)
{
    return uchar(c - 'A') < 26 ? uchar(c | 0x20) : c;
}

} // namespace

ClipTextMatcher::ClipTextMatcher(const QString& pattern)
    : m_utf16(pattern, Qt::CaseInsensitive), m_asciiPattern(QtPrivate::isAscii(QStringView(pattern)))
{
    if (!m_asciiPattern)
        return;
    m_folded = pattern.toLatin1();
    for (char& c : m_folded)
        c = char(foldAscii(uchar(c)));
    const qsizetype m = m_folded.size();
    m_skip.fill(m);
    for (qsizetype i = 0; i + 1 < m; ++i) {
        const uchar c = uchar(m_folded[i]);
        m_skip[c] = m - 1 - i;
        if (c >= 'a' && c <= 'z')
            m_skip[c & ~0x20] = m - 1 - i;
    }
}

bool ClipTextMatcher::foundIn(const ClipText& text) const
{
    if (!text.isLatin1())
        return foundIn(text.utf16());
    if (m_asciiPattern)
        return foundInLatin1(text.latin1());
    // A pattern beyond ASCII may fold to or from a Latin-1 character in ways only Qt's folding knows:
    // the text is searched in its UTF-16 form.
    const QLatin1StringView latin1 = text.latin1();
    QVarLengthArray<char16_t, 1024> wide(latin1.size());
    for (qsizetype i = 0; i < latin1.size(); ++i)
        wide[i] = uchar(latin1.data()[i]);
    return foundIn(QStringView(wide.constData(), wide.size()));
}

// Horspool's search on the folded bytes.
bool ClipTextMatcher::foundInLatin1(QLatin1StringView text) const
{
    const qsizetype m = m_folded.size();
    const qsizetype n = text.size();
    if (m == 0)
        return true;
    if (n < m)
        return false;
    const auto* h = reinterpret_cast<const uchar*>(text.data());
    const auto* p = reinterpret_cast<const uchar*>(m_folded.constData());
    if (m == 1) {
        const uchar c = p[0];
        const uchar upper = uchar(c - 'a') < 26 ? uchar(c & ~0x20) : c;
        return std::memchr(h, c, size_t(n)) || (upper != c && std::memchr(h, upper, size_t(n)));
    }
    const uchar last = p[m - 1];
    for (qsizetype pos = 0; pos <= n - m;) {
        const uchar under = h[pos + m - 1];
        if (foldAscii(under) == last) {
            qsizetype j = m - 2;
            while (j >= 0 && foldAscii(h[pos + j]) == p[j])
                --j;
            if (j < 0)
                return true;
        }
        pos += m_skip[under];
    }
    return false;
}

} // namespace gloamer
