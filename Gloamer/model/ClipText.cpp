#include "model/ClipText.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <vector>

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

// What a text beyond Latin-1 needs to be searched where it lies. A character is "kept" when NFC keeps
// it as it is whatever stands beside it: a starter (combining class 0) that is its own NFC and that no
// canonical composition takes as a later part. A text whose characters all lower-case to kept ones is,
// lower-cased character by character (as QString lower-cases), in NFC already: its search form.
class InPlaceForms {
public:
    // Stands for a unit whose character does not lower-case to a kept one (U+FFFF itself among them).
    static constexpr char16_t notKept = 0xFFFF;

    InPlaceForms()
    {
        // Later parts of canonical decompositions: of "é" the acute, of a Hangul syllable its vowel
        // and trailing consonant. A character with one is looked at for itself below.
        std::vector<bool> laterPart(0x110000);
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::decompositionTag(c) != QChar::Canonical)
                continue;
            const QString parts = QChar::decomposition(c);
            const QList<uint> points = parts.toUcs4();
            for (qsizetype i = 1; i < points.size(); ++i)
                laterPart[points[i]] = true;
        }
        for (char32_t c = 0x10000; c <= QChar::LastValidCodePoint; ++c)
            if (laterPart[c])
                m_laterPartsBeyondBmp.push_back(c);
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(u)) {
                m_lower[u] = char16_t(u); // looked at as part of a pair
                continue;
            }
            const QString lower = QString(QChar(char16_t(u))).toLower();
            const char16_t l = lower.front().unicode();
            const bool kept = lower.size() == 1 && !QChar::isSurrogate(l) && l != notKept
                && QChar::combiningClass(char32_t(l)) == 0 && !laterPart[l]
                && (QChar::decompositionTag(char32_t(l)) != QChar::Canonical
                    || lower.normalized(QString::NormalizationForm_C) == lower);
            m_lower[u] = kept ? l : notKept;
        }
    }

    // The unit lower-cased, `notKept`, or a surrogate as it is.
    char16_t lower(char16_t u) const { return m_lower[u]; }

    // Whether a character beyond the BMP stays as it is in a search form, whatever stands beside it.
    // Conservative: a character with any canonical decomposition is left to the search form.
    bool keptBeyondBmp(char32_t c) const
    {
        return QChar::toLower(c) == c && QChar::combiningClass(c) == 0 && QChar::decompositionTag(c) != QChar::Canonical
            && !std::binary_search(m_laterPartsBeyondBmp.begin(), m_laterPartsBeyondBmp.end(), c);
    }

private:
    std::array<char16_t, 0x10000> m_lower{};
    std::vector<char32_t> m_laterPartsBeyondBmp;
};

const InPlaceForms& inPlaceForms()
{
    static const InPlaceForms forms;
    return forms;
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
    const qsizetype wideLength = m_needle.size();
    m_wideSkip.fill(wideLength);
    for (qsizetype i = 0; i + 1 < wideLength; ++i)
        m_wideSkip[m_needle.at(i).unicode() & 0xFF] = wideLength - 1 - i;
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
    if (const std::optional<bool> found = foundInPlace(utf16))
        return *found;
    return m_wide.indexIn(searchForm(text.toString())) >= 0;
}

bool ClipTextMatcher::foundIn(const QString& text) const
{
    const QStringView view(text);
    if (QtPrivate::isLatin1(view))
        return m_narrowNeedle && foundInNarrow(view.utf16(), view.size());
    if (const std::optional<bool> found = foundInPlace(view))
        return *found;
    return m_wide.indexIn(searchForm(text)) >= 0;
}

std::optional<bool> ClipTextMatcher::foundInPlace(QStringView text) const
{
    const InPlaceForms& forms = inPlaceForms();
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    constexpr qsizetype block = 16;
    for (qsizetype i = 0; i < n;) {
        // Latin-1 is kept whole, and most of a text beyond it is Latin-1 still: a block of it is
        // passed over at once.
        if (n - i >= block) {
            char16_t all = 0;
            for (qsizetype k = 0; k < block; ++k)
                all |= s[i + k];
            if (all < 0x100) {
                i += block;
                continue;
            }
        }
        for (const qsizetype end = std::min(i + block, n); i < end; ++i) {
            const char16_t u = s[i];
            if (forms.lower(u) == InPlaceForms::notKept)
                return std::nullopt;
            if (QChar::isSurrogate(u)) {
                if (!QChar::isHighSurrogate(u) || i + 1 == n || !QChar::isLowSurrogate(s[i + 1])
                    || !forms.keptBeyondBmp(QChar::surrogateToUcs4(u, s[i + 1])))
                    return std::nullopt;
                ++i;
            }
        }
    }
    // Horspool's search of the needle in the text lower-cased unit by unit; a unit of a pair is left
    // as it is, as its character is.
    const auto* p = reinterpret_cast<const char16_t*>(m_needle.utf16());
    const qsizetype m = m_needle.size();
    if (m == 0)
        return true;
    const char16_t last = p[m - 1];
    for (qsizetype pos = 0; pos + m <= n;) {
        const char16_t under = forms.lower(s[pos + m - 1]);
        if (under == last) {
            qsizetype j = m - 2;
            while (j >= 0 && forms.lower(s[pos + j]) == p[j])
                --j;
            if (j < 0)
                return true;
        }
        pos += m_wideSkip[under & 0xFF];
    }
    return false;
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
