#include "platform/TextUtil.h"

#include <limits>

#include <unicode/casemap.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace gloamer::TextUtil {

namespace {

const UChar* unitsOf(QStringView text)
{
    static const UChar empty[1] = {0};
    return text.isEmpty() ? empty : reinterpret_cast<const UChar*>(text.utf16());
}

int32_t lengthOf(QStringView text)
{
    return static_cast<int32_t>(text.size());
}

// Below U+0300 the only multi-unit grapheme cluster is CR LF: no combining marks, no surrogates,
// no Hangul jamo, no joiners. Most clips are all below it, so the break iterator is skipped for them.
bool isSimpleText(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

// Whether every code point of the text is a character of its own, CR LF aside: nothing in it joins
// its neighbours (marks, joiners, spacing marks, prepended marks, Hangul jamo, regional indicators).
// Then characters are found by stepping over code points, many times faster than a break iterator,
// which only texts with such code points need.
bool codePointsAreCharacters(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x300)
            continue;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            ++i;
        }
        switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_EXTEND:
        case U_GCB_ZWJ:
        case U_GCB_SPACING_MARK:
        case U_GCB_PREPEND:
        case U_GCB_L:
        case U_GCB_V:
        case U_GCB_T:
        case U_GCB_LV:
        case U_GCB_LVT:
        case U_GCB_REGIONAL_INDICATOR:
        case U_GCB_E_BASE:
        case U_GCB_E_MODIFIER:
        case U_GCB_E_BASE_GAZ:
        case U_GCB_GLUE_AFTER_ZWJ:
            return false;
        default:
            break;
        }
    }
    return true;
}

// The width in code units of the character at `i` of a text whose code points are characters.
qsizetype simpleWidth(QStringView text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (i + 1 < text.size()) {
        const char16_t next = text[i + 1].unicode();
        if ((u == u'\r' && next == u'\n') || (QChar::isHighSurrogate(u) && QChar::isLowSurrogate(next)))
            return 2;
    }
    return 1;
}

// Opening a character break iterator loads rule data; each thread keeps one and re-targets it.
class CharacterBreaks {
public:
    CharacterBreaks()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iter = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status))
            m_iter = nullptr;
    }
    ~CharacterBreaks()
    {
        if (m_iter)
            ubrk_close(m_iter);
    }
    UBreakIterator* over(QStringView text)
    {
        if (!m_iter)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(m_iter, unitsOf(text), lengthOf(text), &status);
        return U_SUCCESS(status) ? m_iter : nullptr;
    }

private:
    UBreakIterator* m_iter = nullptr;
};

UBreakIterator* characterBreaks(QStringView text)
{
    thread_local CharacterBreaks breaks;
    return breaks.over(text);
}

// Offset just past the first `count` characters (or the text's length).
qsizetype offsetAfterCharacters(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    if (codePointsAreCharacters(text)) {
        qsizetype i = 0;
        for (qsizetype seen = 0; i < text.size() && seen < count; ++seen)
            i += simpleWidth(text, i);
        return i;
    }
    UBreakIterator* it = characterBreaks(text);
    if (!it)
        return std::min(count, text.size());
    int32_t pos = ubrk_first(it);
    for (qsizetype seen = 0; seen < count; ++seen) {
        const int32_t next = ubrk_next(it);
        if (next == UBRK_DONE)
            break;
        pos = next;
    }
    return pos;
}

template <typename Convert> QString convertWithGrowth(QStringView text, qsizetype guess, Convert&& convert)
{
    QString out(std::max<qsizetype>(guess, 1), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = convert(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(needed);
        status = U_ZERO_ERROR;
        needed = convert(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), status);
    }
    if (U_FAILURE(status))
        return text.toString();
    out.truncate(needed);
    return out;
}

QString normalized(const UNormalizer2* norm, QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    if (!norm)
        return text.toString();
    const int32_t done = unorm2_spanQuickCheckYes(norm, unitsOf(text), lengthOf(text), &status);
    if (U_SUCCESS(status) && done == text.size())
        return text.toString();
    return convertWithGrowth(text, text.size() + text.size() / 2 + 8, [&](UChar* dest, int32_t cap, UErrorCode& st) {
        return unorm2_normalize(norm, unitsOf(text), lengthOf(text), dest, cap, &st);
    });
}

const UNormalizer2* nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? n : nullptr;
}

const UNormalizer2* nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFDInstance(&status);
    return U_SUCCESS(status) ? n : nullptr;
}

template <typename Pred> QStringView trimmedBy(QStringView text, Pred&& drop)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        char32_t c = text[begin].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && begin + 1 < end && text[begin + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[begin], text[begin + 1]);
            width = 2;
        }
        if (!drop(c))
            break;
        begin += width;
    }
    while (end > begin) {
        char32_t c = text[end - 1].unicode();
        qsizetype width = 1;
        if (QChar::isLowSurrogate(c) && end - 2 >= begin && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
            width = 2;
        }
        if (!drop(c))
            break;
        end -= width;
    }
    return text.mid(begin, end - begin);
}

int8_t categoryOf(char32_t c)
{
    return u_charType(static_cast<UChar32>(c));
}

} // namespace

// --- Characters ---------------------------------------------------------------------------------

qsizetype characterCount(QStringView text)
{
    if (isSimpleText(text)) {
        qsizetype pairs = 0;
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == u'\r' && text[i + 1] == u'\n')
                ++pairs;
        }
        return text.size() - pairs;
    }
    if (codePointsAreCharacters(text)) {
        qsizetype count = 0;
        for (qsizetype i = 0; i < text.size(); i += simpleWidth(text, i))
            ++count;
        return count;
    }
    UBreakIterator* it = characterBreaks(text);
    if (!it)
        return text.size();
    qsizetype count = 0;
    ubrk_first(it);
    while (ubrk_next(it) != UBRK_DONE)
        ++count;
    return count;
}

QStringView prefixCharacters(QStringView text, qsizetype count)
{
    return text.first(offsetAfterCharacters(text, count));
}

QStringView suffixCharacters(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.last(0);
    const qsizetype total = characterCount(text);
    if (count >= total)
        return text;
    return text.sliced(offsetAfterCharacters(text, total - count));
}

std::vector<QStringView> characters(QStringView text)
{
    std::vector<QStringView> out;
    if (codePointsAreCharacters(text)) {
        out.reserve(static_cast<size_t>(text.size()));
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype width = simpleWidth(text, i);
            out.push_back(text.mid(i, width));
            i += width;
        }
        return out;
    }
    UBreakIterator* it = characterBreaks(text);
    if (!it) {
        for (qsizetype i = 0; i < text.size(); ++i)
            out.push_back(text.mid(i, 1));
        return out;
    }
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; end = ubrk_next(it)) {
        out.push_back(text.mid(start, end - start));
        start = end;
    }
    return out;
}

namespace detail {

bool forEachCharacter(QStringView text, bool (*visit)(void*, QStringView), void* context)
{
    if (codePointsAreCharacters(text)) {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype width = simpleWidth(text, i);
            if (!visit(context, text.mid(i, width)))
                return false;
            i += width;
        }
        return true;
    }
    // The visitor may count or split text itself, which re-targets the thread's shared iterator, so
    // this walk keeps an iterator of its own.
    thread_local CharacterBreaks prototype;
    UBreakIterator* shared = prototype.over(QStringView());
    if (!shared) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!visit(context, text.mid(i, 1)))
                return false;
        }
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_clone(shared, &status);
    if (U_FAILURE(status) || !it)
        return true;
    ubrk_setText(it, unitsOf(text), lengthOf(text), &status);
    bool completed = true;
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; end = ubrk_next(it)) {
        if (!visit(context, text.mid(start, end - start))) {
            completed = false;
            break;
        }
        start = end;
    }
    ubrk_close(it);
    return completed;
}

} // namespace detail

char32_t firstScalar(QStringView character)
{
    if (character.isEmpty())
        return 0;
    const char16_t u = character[0].unicode();
    if (QChar::isHighSurrogate(u) && character.size() > 1 && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(u, character[1].unicode());
    return u;
}

bool hasMoreCharactersThan(QStringView text, qsizetype count)
{
    // A character is at least one code unit.
    if (text.size() <= count)
        return false;
    return offsetAfterCharacters(text, count) < text.size();
}

bool isCharacterBoundary(QStringView text, qsizetype offset)
{
    if (offset <= 0 || offset >= text.size())
        return true;
    const char16_t before = text[offset - 1].unicode();
    const char16_t after = text[offset].unicode();
    if (before < 0x300 && after < 0x300)
        return !(before == u'\r' && after == u'\n');
    UBreakIterator* it = characterBreaks(text);
    if (!it)
        return !(QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after));
    return ubrk_isBoundary(it, static_cast<int32_t>(offset)) != 0;
}

bool anyCharacter(QStringView text, bool (*predicate)(QStringView character))
{
    return !forEachCharacter(text, [predicate](QStringView character) { return !predicate(character); });
}

bool isLetterCharacter(QStringView character)
{
    return isAlphabetic(firstScalar(character));
}
bool isNumericCharacter(QStringView character)
{
    return hasNumericType(firstScalar(character));
}
bool isUppercaseCharacter(QStringView character)
{
    return isUppercase(firstScalar(character));
}
bool isLowercaseCharacter(QStringView character)
{
    return isLowercase(firstScalar(character));
}

// --- Lengths ------------------------------------------------------------------------------------

namespace {

// Counts UTF-8 bytes up to the end, or until the count passes `stopPast`.
qsizetype utf8LengthUpTo(QStringView text, qsizetype stopPast)
{
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && bytes <= stopPast; ++i) {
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

} // namespace

qsizetype utf8Length(QStringView text)
{
    return utf8LengthUpTo(text, std::numeric_limits<qsizetype>::max() - 4);
}

bool isLongerInUtf8Than(QStringView text, qsizetype bytes)
{
    // Every UTF-16 unit is one to three bytes (a surrogate pair is four for two units).
    if (text.size() > bytes)
        return true;
    if (text.size() * 3 <= bytes)
        return false;
    return utf8LengthUpTo(text, bytes) > bytes;
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// --- Trims --------------------------------------------------------------------------------------

bool isWhitespace(char32_t c)
{
    if (c == u'\t' || c == u' ')
        return true;
    if (c < 0x80)
        return false;
    return categoryOf(c) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isWhitespace(c) || isNewline(c);
}

QStringView trimmedWhitespace(QStringView text)
{
    return trimmedBy(text, isWhitespace);
}
QStringView trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmedBy(text, isWhitespaceOrNewline);
}
QString trimmingWhitespace(QStringView text)
{
    return trimmedWhitespace(text).toString();
}
QString trimmingWhitespaceAndNewlines(QStringView text)
{
    return trimmedWhitespaceAndNewlines(text).toString();
}

// --- Case ---------------------------------------------------------------------------------------

QString lowercased(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    return convertWithGrowth(text, text.size() + 8, [&](UChar* dest, int32_t cap, UErrorCode& st) {
        return u_strToLower(dest, cap, unitsOf(text), lengthOf(text), "", &st);
    });
}

QString uppercased(QStringView text)
{
    if (isAscii(text))
        return text.toString().toUpper();
    return convertWithGrowth(text, text.size() + 8, [&](UChar* dest, int32_t cap, UErrorCode& st) {
        return u_strToUpper(dest, cap, unitsOf(text), lengthOf(text), "", &st);
    });
}

QString capitalized(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto codePointAt = [&](qsizetype at, qsizetype& width) {
        const char16_t u = text[at].unicode();
        if (QChar::isHighSurrogate(u) && at + 1 < n && text[at + 1].isLowSurrogate()) {
            width = 2;
            return static_cast<char32_t>(QChar::surrogateToUcs4(u, text[at + 1].unicode()));
        }
        width = 1;
        return static_cast<char32_t>(u);
    };
    while (i < n) {
        qsizetype width = 1;
        const char32_t c = codePointAt(i, width);
        if (isWhitespaceOrNewline(c)) {
            out.append(text.mid(i, width));
            i += width;
            continue;
        }
        qsizetype end = i;
        while (end < n) {
            qsizetype w = 1;
            if (isWhitespaceOrNewline(codePointAt(end, w)))
                break;
            end += w;
        }
        const QStringView word = text.mid(i, end - i);
        // Title-case the word as one segment: ICU's word breaker would also start a word after the
        // dot in "README.md", which is not what a user expects from capitalising words.
        out.append(convertWithGrowth(word, word.size() + 8, [&](UChar* dest, int32_t cap, UErrorCode& st) {
            return icu::CaseMap::toTitle(
                "", U_TITLECASE_WHOLE_STRING, nullptr, unitsOf(word), lengthOf(word), dest, cap, nullptr, st);
        }));
        i = end;
    }
    return out;
}

// --- Comparison ---------------------------------------------------------------------------------

QString normalizedNFC(QStringView text)
{
    return normalized(nfc(), text);
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (isSimpleText(a) && isSimpleText(b))
        return false;
    // Text in NFC is unique per equivalence class, so equivalence is equality of the NFC forms.
    return normalizedNFC(a) == normalizedNFC(b);
}

QString foldedForSearch(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    const QString folded = convertWithGrowth(text, text.size() + 8, [&](UChar* dest, int32_t cap, UErrorCode& st) {
        return u_strFoldCase(dest, cap, unitsOf(text), lengthOf(text), U_FOLD_CASE_DEFAULT, &st);
    });
    const QString decomposed = normalized(nfd(), folded);
    QString stripped;
    stripped.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&](char32_t c, qsizetype at) {
        if (categoryOf(c) == U_NON_SPACING_MARK)
            return;
        stripped.append(QStringView(decomposed).mid(at, c > 0xFFFF ? 2 : 1));
    });
    return normalizedNFC(stripped);
}

bool containsInsensitive(QStringView haystack, QStringView needle)
{
    if (needle.isEmpty())
        return false;
    if (isAscii(haystack) && isAscii(needle))
        return haystack.contains(needle, Qt::CaseInsensitive);
    const QString foldedNeedle = foldedForSearch(needle);
    if (foldedNeedle.isEmpty())
        return false;
    return foldedForSearch(haystack).contains(foldedNeedle);
}

// --- Classes ------------------------------------------------------------------------------------

bool isLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool isLetterOrMark(char32_t c)
{
    if (c < 0x80)
        return isLetter(c);
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isNumber(char32_t c)
{
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool hasNumericType(char32_t c)
{
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isDecimalDigit(char32_t c)
{
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return categoryOf(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool isAlphanumeric(char32_t c)
{
    return isLetterOrMark(c) || isNumber(c);
}
bool isAlphabetic(char32_t c)
{
    if (c < 0x80)
        return isLetter(c);
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool isMark(char32_t c)
{
    return c >= 0x300 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

bool isUppercase(char32_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z';
    return u_isUUppercase(static_cast<UChar32>(c));
}

bool isLowercase(char32_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z';
    return u_isULowercase(static_cast<UChar32>(c));
}

bool containsLetter(QStringView text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, qsizetype) { found = found || isLetter(c); });
    return found;
}

bool containsNumber(QStringView text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, qsizetype) { found = found || isNumber(c); });
    return found;
}

bool containsAlphabetic(QStringView text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, qsizetype) { found = found || isAlphabetic(c); });
    return found;
}

} // namespace gloamer::TextUtil
