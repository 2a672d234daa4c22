#include "capture/rules/SecretText.h"

#include "platform/TextUtil.h"

#include <unicode/ubrk.h>

namespace gloamer::SecretText {

namespace {

// Below U+0300 no code point joins its neighbour into one character, except CR LF.
bool isSimple(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

// One character break iterator per thread, re-pointed at each text; opening one costs far more than
// a whole scan of a short token.
class Breaks {
public:
    Breaks()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iter = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status))
            m_iter = nullptr;
    }
    ~Breaks()
    {
        if (m_iter)
            ubrk_close(m_iter);
    }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    UBreakIterator* over(QStringView text)
    {
        if (!m_iter)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(m_iter, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                     &status);
        return U_SUCCESS(status) ? m_iter : nullptr;
    }

private:
    UBreakIterator* m_iter = nullptr;
};

UBreakIterator* breaksOver(QStringView text)
{
    thread_local Breaks breaks;
    return breaks.over(text);
}

} // namespace

std::vector<QStringView> characters(QStringView text)
{
    std::vector<QStringView> result;
    result.reserve(static_cast<std::size_t>(text.size()));
    if (isSimple(text)) {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype len = (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            result.push_back(text.sliced(i, len));
            i += len;
        }
        return result;
    }
    UBreakIterator* it = breaksOver(text);
    if (!it) {
        for (qsizetype i = 0; i < text.size(); ++i)
            result.push_back(text.sliced(i, 1));
        return result;
    }
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; end = ubrk_next(it)) {
        result.push_back(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

bool hasMoreCharactersThan(QStringView text, qsizetype count)
{
    // A character is at least one code unit.
    if (text.size() <= count)
        return false;
    return TextUtil::prefixCharacters(text, count).size() < text.size();
}

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

bool isCharacterBoundary(QStringView text, qsizetype offset)
{
    if (offset <= 0 || offset >= text.size())
        return true;
    const char16_t before = text[offset - 1].unicode();
    const char16_t after = text[offset].unicode();
    if (before < 0x300 && after < 0x300)
        return !(before == u'\r' && after == u'\n');
    UBreakIterator* it = breaksOver(text);
    if (!it)
        return !(QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after));
    return ubrk_isBoundary(it, static_cast<int32_t>(offset)) != 0;
}

char32_t firstCodePoint(QStringView character)
{
    if (character.isEmpty())
        return 0;
    const char16_t u = character[0].unicode();
    if (QChar::isHighSurrogate(u) && character.size() > 1 && QChar::isLowSurrogate(character[1].unicode()))
        return QChar::surrogateToUcs4(u, character[1].unicode());
    return u;
}

bool isLetter(QStringView character)
{
    const char32_t c = firstCodePoint(character);
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return TextUtil::isAlphabetic(c);
}

bool isNumber(QStringView character)
{
    const char32_t c = firstCodePoint(character);
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return TextUtil::hasNumericType(c);
}

bool isUppercase(QStringView character)
{
    const char32_t c = firstCodePoint(character);
    if (c < 0x80)
        return c >= u'A' && c <= u'Z';
    return TextUtil::isUppercase(c);
}

bool isLowercase(QStringView character)
{
    const char32_t c = firstCodePoint(character);
    if (c < 0x80)
        return c >= u'a' && c <= u'z';
    return TextUtil::isLowercase(c);
}

bool isWhitespace(QStringView character)
{
    return TextUtil::isWhitespaceOrNewline(firstCodePoint(character));
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool anyCharacter(QStringView text, bool (*predicate)(QStringView))
{
    for (QStringView c : characters(text)) {
        if (predicate(c))
            return true;
    }
    return false;
}

bool allCharacters(QStringView text, bool (*predicate)(QStringView))
{
    for (QStringView c : characters(text)) {
        if (!predicate(c))
            return false;
    }
    return true;
}

} // namespace gloamer::SecretText
