#pragma once

#include <QString>
#include <QStringView>

#include <type_traits>
#include <vector>

namespace gloamer::TextUtil {

// --- Characters ---------------------------------------------------------------------------------
// "Characters" are user-perceived characters (extended grapheme clusters): an emoji with skin tone
// or a family sequence is one, "e" + combining acute is one, CR LF is one.

qsizetype characterCount(QStringView text);
// The leading part of the text holding at most `count` characters (never splits a cluster).
QStringView prefixCharacters(QStringView text, qsizetype count);
// The trailing part of the text holding at most `count` characters.
QStringView suffixCharacters(QStringView text, qsizetype count);
// The characters of the text, each a slice of it.
std::vector<QStringView> characters(QStringView text);
namespace detail {
bool forEachCharacter(QStringView text, bool (*visit)(void*, QStringView), void* context);
}
// Calls `f(character)` for each character in order, without building a list; `f` returns false to
// stop early, and the result says whether the walk reached the end. `f` may use this layer itself.
template <typename F> bool forEachCharacter(QStringView text, F&& f)
{
    using Fn = std::remove_reference_t<F>;
    return detail::forEachCharacter(
        text,
        [](void* context, QStringView character) { return static_cast<bool>((*static_cast<Fn*>(context))(character)); },
        const_cast<void*>(static_cast<const void*>(&f)));
}
// The first code point of a character (a slice as `characters` returns it); 0 for an empty slice.
char32_t firstScalar(QStringView character);
// Whether the text has more than `count` characters; stops counting once past it, so a long text
// costs no more than a short one.
bool hasMoreCharactersThan(QStringView text, qsizetype count);
// Whether the UTF-16 offset falls between two characters (the ends of the text always do).
bool isCharacterBoundary(QStringView text, qsizetype offset);
// Whether any character of the text satisfies the predicate; stops at the first that does.
bool anyCharacter(QStringView text, bool (*predicate)(QStringView character));

// A character judged by its first scalar: a letter is alphabetic, numeric is any Unicode numeric
// type, and upper- and lower-case follow the Unicode properties ("e" + combining acute is one
// lower-case letter).
bool isLetterCharacter(QStringView character);
bool isNumericCharacter(QStringView character);
bool isUppercaseCharacter(QStringView character);
bool isLowercaseCharacter(QStringView character);

// --- Lengths ------------------------------------------------------------------------------------
// Length in UTF-8 bytes (an unpaired surrogate counts as the three bytes of U+FFFD).
qsizetype utf8Length(QStringView text);
// Whether the UTF-8 length exceeds `bytes`; decided from the unit count alone where it can be, and
// otherwise counting only until the limit is passed.
bool isLongerInUtf8Than(QStringView text, qsizetype bytes);
bool isAscii(QStringView text);

// --- Trims --------------------------------------------------------------------------------------
// White space: tab and the space separators (general category Zs).
bool isWhitespace(char32_t c);
// Line terminators: U+000A..U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
bool isWhitespaceOrNewline(char32_t c);

QStringView trimmedWhitespace(QStringView text);
QStringView trimmedWhitespaceAndNewlines(QStringView text);
QString trimmingWhitespace(QStringView text);
QString trimmingWhitespaceAndNewlines(QStringView text);

// --- Case ---------------------------------------------------------------------------------------
// Full, locale-independent Unicode case mapping ("ß" upper-cases to "SS", "İ" lower-cases to "i̇").
QString lowercased(QStringView text);
QString uppercased(QStringView text);
// Upper-cases the first letter of every word and lower-cases the rest, where words are separated by
// white space and newlines only: "README.md" gives "Readme.md", "hello wORLD" gives "Hello World".
QString capitalized(QStringView text);

// --- Comparison ---------------------------------------------------------------------------------
// Equality under canonical equivalence: "é" (one code point) equals "e" + U+0301.
bool canonicallyEqual(QStringView a, QStringView b);
// The text in normalisation form C.
QString normalizedNFC(QStringView text);
// Case- and diacritic-insensitive search: "Café" contains "CAFE". An empty needle is not contained.
bool containsInsensitive(QStringView haystack, QStringView needle);
// The folded form that `containsInsensitive` compares (case folded, marks removed, NFC); usable to
// fold a needle once and test many haystacks with QStringView::contains.
QString foldedForSearch(QStringView text);

// --- Classes ------------------------------------------------------------------------------------
// Letters: general categories L* (Lu, Ll, Lt, Lm, Lo).
bool isLetter(char32_t c);
// Letters and marks (L* and M*), the set a "letters" character class usually means.
bool isLetterOrMark(char32_t c);
// Numbers: general categories N* (Nd, Nl, No).
bool isNumber(char32_t c);
// Any Unicode numeric type (decimal, digit or numeric): digits, fractions, Roman numerals, and the
// CJK ideographs used as numerals. This is what "a numeric character" means for a character judged by
// its first scalar.
bool hasNumericType(char32_t c);
// Decimal digits in any script (Nd).
bool isDecimalDigit(char32_t c);
bool isAlphanumeric(char32_t c); // isLetterOrMark || isNumber
// The Unicode Alphabetic property: letters, letter numbers and the marks that act as letters. This
// is what "a letter" means for a character judged by its first scalar.
bool isAlphabetic(char32_t c);
// Marks (M*): combining characters that attach to the character before them.
bool isMark(char32_t c);
bool isUppercase(char32_t c);
bool isLowercase(char32_t c);

bool containsLetter(QStringView text);
bool containsNumber(QStringView text);
bool containsAlphabetic(QStringView text);

// Calls `f(codePoint, offsetInUtf16)` for each code point; an unpaired surrogate is passed as is.
template <typename F> void forEachCodePoint(QStringView text, F&& f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            f(static_cast<char32_t>(QChar::surrogateToUcs4(u, text[i + 1].unicode())), i);
            i += 2;
        } else {
            f(static_cast<char32_t>(u), i);
            i += 1;
        }
    }
}

} // namespace gloamer::TextUtil
