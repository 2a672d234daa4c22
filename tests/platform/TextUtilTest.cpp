#include <gtest/gtest.h>

#include "platform/TextUtil.h"

#include <QStringList>

namespace T = gloamer::TextUtil;

namespace {
std::string s(QStringView v)
{
    return v.toString().toStdString();
}
} // namespace

TEST(TextUtil, CharacterCountFollowsGraphemeClusters)
{
    struct Case {
        const char16_t* text;
        qsizetype expected;
    };
    const Case cases[] = {
        {u"", 0}, {u"abc", 3}, {u"a\r\nb", 3}, // CR LF is one character
        {u"\r\r\n\n", 3}, {u"e\u0301", 1}, // combining acute
        {u"\u00e9", 1}, {u"😀", 1}, // surrogate pair
        {u"👍🏽", 1}, // skin-tone modifier
        {u"👨‍👩‍👧‍👦", 1}, // family sequence joined by ZWJ
        {u"🇩🇪🇫🇷", 2}, // two flags
        {u"한국어", 3}, {u"x\u0301\u0302\u0303y", 2}, {u"a😀b’—日本", 7}, // code points that never join count one each
        {u"😀\r\n😀", 3}, {u"😀\U0001F3FD", 1}, // a modifier joins the emoji before it
    };
    for (const Case& c : cases)
        EXPECT_EQ(T::characterCount(QStringView(c.text)), c.expected) << s(c.text);
}

TEST(TextUtil, PrefixAndSuffixNeverSplitACluster)
{
    const QString text = QStringLiteral("a👨‍👩‍👧b\r\nc");
    EXPECT_EQ(T::prefixCharacters(text, 2), QStringLiteral("a👨‍👩‍👧"));
    EXPECT_EQ(T::prefixCharacters(text, 4), QStringLiteral("a👨‍👩‍👧b\r\n"));
    EXPECT_EQ(T::prefixCharacters(text, 99), text);
    EXPECT_EQ(T::prefixCharacters(text, 0), QString());
    EXPECT_EQ(T::suffixCharacters(text, 2), QStringLiteral("\r\nc"));
    EXPECT_EQ(T::suffixCharacters(u"ab\r\n", 1), QStringLiteral("\r\n"));
    EXPECT_EQ(T::suffixCharacters(text, 99), text);
    EXPECT_EQ(T::prefixCharacters(u"😀😀x", 1), QStringLiteral("😀"));
    EXPECT_EQ(T::suffixCharacters(u"x😀😀", 1), QStringLiteral("😀"));
    const auto chars = T::characters(u"😀’e\u0301\r\n");
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[2], QStringLiteral("e\u0301"));
    int visited = 0;
    EXPECT_FALSE(T::forEachCharacter(u"a😀b", [&](QStringView) { return ++visited < 2; }));
    EXPECT_EQ(visited, 2);
    // A visitor may use the text layer itself while a walk is under way.
    QStringList nested;
    EXPECT_TRUE(T::forEachCharacter(u"e\u0301👍🏽", [&](QStringView c) {
        nested << QString::number(T::characterCount(u"🇩🇪🇫🇷x")) + c.toString();
        return true;
    }));
    EXPECT_EQ(nested, (QStringList{QStringLiteral("3e\u0301"), QStringLiteral("3👍🏽")}));
}

TEST(TextUtil, TrimsTellWhitespaceFromNewlines)
{
    struct Case {
        const char16_t* text;
        const char16_t* whitespace;
        const char16_t* both;
    };
    const Case cases[] = {
        {u"  a b \t", u"a b", u"a b"}, {u"\n a \r\n", u"\n a \r\n", u"a"},
        {u"\u00a0\u2003x\u3000", u"x", u"x"}, // no-break, em and ideographic spaces
        {u"\u2028x\u0085", u"\u2028x\u0085", u"x"}, // line separator, next line
        {u" \t\n ", u"\n", u""}, {u"\u200bx", u"\u200bx", u"\u200bx"}, // zero-width space is not white space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T::trimmedWhitespace(QStringView(c.text)), QStringView(c.whitespace)) << s(c.text);
        EXPECT_EQ(T::trimmingWhitespaceAndNewlines(QStringView(c.text)), QStringView(c.both).toString()) << s(c.text);
    }
}

TEST(TextUtil, CaseMappingIsFullUnicode)
{
    EXPECT_EQ(T::uppercased(u"straße"), QStringLiteral("STRASSE"));
    EXPECT_EQ(T::lowercased(u"İ"), QStringLiteral("i\u0307")); // dotted capital I keeps its dot
    EXPECT_EQ(T::lowercased(u"I"), QStringLiteral("i")); // no Turkish rules without a locale
    EXPECT_EQ(T::lowercased(u"ΣΟΦΟΣ"), QStringLiteral("σοφος")); // final sigma
    EXPECT_EQ(T::uppercased(u"ǆ"), QStringLiteral("Ǆ"));
    EXPECT_EQ(T::lowercased(u"MiXeD 123"), QStringLiteral("mixed 123"));
    EXPECT_EQ(T::uppercased(u"😀a"), QStringLiteral("😀A"));
}

TEST(TextUtil, CapitalizedSplitsWordsAtWhitespaceOnly)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"README.md", u"Readme.md"},
        {u"hello wORLD", u"Hello World"},
        {u"  two\tspaces\nline", u"  Two\tSpaces\nLine"},
        {u"o'neil-smith", u"O'neil-smith"},
        {u"élan ǆungla", u"Élan ǅungla"}, // title case, not upper case, for the digraph
        {u"123abc", u"123abc"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T::capitalized(QStringView(c.text)), QStringView(c.expected).toString()) << s(c.text);
}

TEST(TextUtil, CanonicalEquivalence)
{
    EXPECT_TRUE(T::canonicallyEqual(u"caf\u00e9", u"cafe\u0301"));
    EXPECT_TRUE(T::canonicallyEqual(u"\u212b", u"\u00c5")); // Angstrom sign
    EXPECT_TRUE(T::canonicallyEqual(u"q\u0307\u0323", u"q\u0323\u0307")); // mark order
    EXPECT_FALSE(T::canonicallyEqual(u"cafe", u"caf\u00e9"));
    EXPECT_FALSE(T::canonicallyEqual(u"\ufb01", u"fi")); // compatibility, not canonical
    EXPECT_TRUE(T::canonicallyEqual(u"", u""));
}

TEST(TextUtil, ContainsIgnoresCaseAndDiacritics)
{
    struct Case {
        const char16_t* haystack;
        const char16_t* needle;
        bool expected;
    };
    const Case cases[] = {
        {u"Café Müller", u"CAFE", true},
        {u"Cafe Muller", u"müll", true},
        {u"cafe\u0301", u"CAFÉ", true},
        {u"İstanbul", u"istanbul", true},
        {u"STRASSE", u"straße", true},
        {u"Password", u"WORD", true},
        {u"Password", u"words", false},
        {u"abc", u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T::containsInsensitive(QStringView(c.haystack), QStringView(c.needle)), c.expected)
            << s(c.haystack) << " / " << s(c.needle);
}

TEST(TextUtil, LetterAndNumberClasses)
{
    EXPECT_TRUE(T::isLetter(U'a'));
    EXPECT_TRUE(T::isLetter(U'ж'));
    EXPECT_TRUE(T::isLetter(U'中'));
    EXPECT_FALSE(T::isLetter(U'\u0301'));
    EXPECT_TRUE(T::isLetterOrMark(U'\u0301'));
    EXPECT_FALSE(T::isLetter(U'1'));
    EXPECT_TRUE(T::isNumber(U'٣')); // Arabic-Indic digit
    EXPECT_TRUE(T::isNumber(U'½'));
    EXPECT_FALSE(T::isDecimalDigit(U'½'));
    EXPECT_TRUE(T::isDecimalDigit(U'٣'));
    EXPECT_TRUE(T::isLetter(U'𝒜')); // outside the basic plane
    EXPECT_TRUE(T::containsLetter(u"123😀x"));
    EXPECT_FALSE(T::containsLetter(u"123-456 😀"));
    EXPECT_TRUE(T::containsNumber(u"abc٣"));
    EXPECT_FALSE(T::containsNumber(u"abc"));
}

TEST(TextUtil, Utf8LengthsAndTheirLimit)
{
    const struct Case {
        QString text;
        qsizetype bytes;
    } cases[] = {
        {QString(), 0}, {QStringLiteral("abc"), 3}, {QStringLiteral("\u00e9"), 2}, {QStringLiteral("\u20ac"), 3},
        {QStringLiteral("\U0001F600"), 4}, {QString(QChar(0xD800)), 3}, // an unpaired surrogate is written as U+FFFD
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T::utf8Length(c.text), c.bytes) << s(c.text);
        EXPECT_FALSE(T::isLongerInUtf8Than(c.text, c.bytes)) << s(c.text);
        EXPECT_TRUE(T::isLongerInUtf8Than(c.text, c.bytes - 1)) << s(c.text);
    }
    // Between the unit-count shortcuts the bytes are counted: 3 units of 3 bytes against 8 and 9.
    EXPECT_TRUE(T::isLongerInUtf8Than(QStringLiteral("\u20ac\u20ac\u20ac"), 8));
    EXPECT_FALSE(T::isLongerInUtf8Than(QStringLiteral("\u20ac\u20ac\u20ac"), 9));
}

TEST(TextUtil, CharacterBoundariesAndCountsPastALimit)
{
    const QString text = QStringLiteral("a\r\ne\u0301\U0001F600");
    EXPECT_TRUE(T::isCharacterBoundary(text, 0));
    EXPECT_TRUE(T::isCharacterBoundary(text, 1));
    EXPECT_FALSE(T::isCharacterBoundary(text, 2)); // inside CR LF
    EXPECT_FALSE(T::isCharacterBoundary(text, 4)); // before the combining accent
    EXPECT_FALSE(T::isCharacterBoundary(text, 6)); // between surrogate halves
    EXPECT_TRUE(T::isCharacterBoundary(text, text.size()));
    EXPECT_TRUE(T::hasMoreCharactersThan(text, 3));
    EXPECT_FALSE(T::hasMoreCharactersThan(text, 4));
}
