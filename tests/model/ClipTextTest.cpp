#include "model/ClipText.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

using namespace gloamer;

namespace {

// A part keeps the buffer of the text it was cut from for as long as it (or a copy of it) lives,
// and hands out its text as one of the caller's own, which outlives the part.
TEST(ClipText, APartKeepsItsWholesBufferAlive)
{
    for (const QString& body : {QStringLiteral("caf\u00e9 line"), QString::fromUcs4(U"\u4e2d\u6587 \U0001F600 ok")}) {
        SCOPED_TRACE(body.toStdString());
        auto whole = std::make_optional(ClipText(QStringLiteral(" \t") + body + QStringLiteral("\n")));
        std::optional<ClipText> part = ClipText::part(*whole, 2, body.size());
        ClipText partOfPart = ClipText::part(*part, 1, body.size() - 1);
        EXPECT_EQ(part->isLatin1(), whole->isLatin1());
        EXPECT_EQ(ClipText::part(*whole, 0, whole->size()), *whole);
        whole.reset();
        const ClipText copy = *part;
        part.reset();
        EXPECT_EQ(copy, body);
        EXPECT_EQ(copy.size(), body.size());
        EXPECT_EQ(partOfPart, body.mid(1));
        const QString text = ClipText::part(ClipText(QStringLiteral(" ") + body), 1, body.size()).toString();
        EXPECT_EQ(text, body);
        EXPECT_EQ(ClipText(text), copy);
    }
}

TEST(ClipText, HoldsLatin1WhenLosslessAndGivesBackTheSameText)
{
    const struct Case {
        const char* name;
        QString text;
        bool latin1;
    } cases[] = {
        {"empty", QString(), true},
        {"ASCII", QStringLiteral("git status\n"), true},
        {"Latin-1 letters", QStringLiteral("Café naïve ÿ µ \u00a0 \u0080"), true},
        {"every Latin-1 character", [] {
             QString all;
             for (char16_t c = 0; c < 256; ++c)
                 all.append(QChar(c));
             return all;
         }(),
            true},
        {"first beyond Latin-1", QStringLiteral("Ā"), false},
        {"euro sign", QStringLiteral("12 €"), false},
        {"emoji", QString::fromUcs4(U"ok \U0001F600"), false},
    };
    for (const Case& c : cases) {
        for (const ClipText& text :
            {ClipText(c.text), ClipText(QStringView(c.text)), ClipText::fromUtf8(c.text.toUtf8())}) {
            EXPECT_EQ(text.isLatin1(), c.latin1) << c.name;
            EXPECT_EQ(text.toString(), c.text) << c.name;
            EXPECT_EQ(text.size(), c.text.size()) << c.name;
            EXPECT_TRUE(text == c.text) << c.name;
            EXPECT_EQ(text, ClipText(c.text)) << c.name;
        }
    }
    // Text no UTF-8 can hold is kept as it came.
    const QString lone = QString(QChar(0xD800)) + u'x';
    EXPECT_EQ(ClipText(lone).toString(), lone);
}

TEST(ClipText, Utf8IsDecodedAsQtDecodesIt)
{
    // Broken UTF-8 reads as Qt reads it (a replacement character per bad sequence), and the result is
    // held in the form its characters call for.
    for (const QByteArray& utf8 : {QByteArray("abc\xff"), QByteArray("\xc3"), QByteArray("caf\xc3\xa9"),
             QByteArray("\xed\xa0\x80"), QByteArray("\xe2\x82\xac"), QByteArray("")}) {
        const ClipText text = ClipText::fromUtf8(utf8);
        const QString expected = QString::fromUtf8(utf8);
        EXPECT_EQ(text.toString(), expected) << utf8.toHex().constData();
        EXPECT_EQ(text.isLatin1(), QtPrivate::isLatin1(QStringView(expected))) << utf8.toHex().constData();
    }
}

TEST(ClipText, EqualTextsAreEqualWhateverTheyWereMadeFrom)
{
    const QString wide = QStringLiteral("naïve");
    const ClipText a(wide);
    const ClipText b = ClipText::fromUtf8(wide.toUtf8());
    const ClipText c(QLatin1StringView("na\xefve"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_NE(a, ClipText(QStringLiteral("naive")));
    EXPECT_NE(ClipText(QStringLiteral("€")), ClipText(QStringLiteral("€ ")));
    EXPECT_EQ(ClipText(), ClipText(QStringLiteral("")));
    EXPECT_TRUE(a == QStringView(wide));
    EXPECT_FALSE(a == QStringLiteral("naïve!"));
    const ClipText copy = a;
    EXPECT_TRUE(copy.sharesBufferWith(a));
    EXPECT_FALSE(b.sharesBufferWith(a));
}

// The search's definition: both sides lower-cased and in NFC, then a substring.
bool reference(const QString& pattern, const QString& text)
{
    const auto form = [](const QString& s) { return s.toLower().normalized(QString::NormalizationForm_C); };
    return form(text).contains(form(pattern));
}

// A word typed as it stands in a clip finds it, in any script, whether the clip holds its accents
// composed or decomposed; and nothing is folded beyond lower case and NFC.
TEST(ClipTextMatcher, FindsAWordAsItStandsInAnyScriptAndForm)
{
    const QString decomposed = QStringLiteral("Cafe\u0301 de Flore, Jose\u0301 Mari\u0301a");
    const struct Case {
        QString pattern;
        QString text;
        bool found;
    } cases[] = {
        {"\u0130stanbul", "\u0130stanbul'da bulu\u015fal\u0131m", true},
        {"\u0130zmir", "\u0130zmir Adnan Menderes", true},
        {"\u0130ND\u0130R\u0130M", "B\u00dcY\u00dcK \u0130ND\u0130R\u0130M", true},
        {"\u0130leti\u015fim", "\u0130leti\u015fim formu", true},
        {"\u0130STANBUL", "\u0130stanbul", true},
        {"\u0130ZM\u0130R", "\u0130zmir", false}, // the second "\u0130" is no "i" in lower case
        {"istanbul", "\u0130stanbul", false}, // "\u0130" lower-cases to "i" and a dot above, not to "i"
        {"Stra\u00dfe", "Hauptstra\u00dfe 5", true},
        {"STRASSE", "Stra\u00dfe", false}, // no case folding beyond lower case
        {"\u0643\u062a\u0627\u0628", "\u0647\u0630\u0627 \u0643\u062a\u0627\u0628 \u062c\u0645\u064a\u0644", true},
        {"\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05dc\u05d9\u05db\u05dd", true},
        {"\u6771\u4eac", "\u6771\u4eac\u90fd\u6e0b\u8c37\u533a", true},
        {"\u30ab\u30bf\u30ab\u30ca", "\u30ab\u30bf\u30ab\u30ca\u3068\u3072\u3089\u304c\u306a", true},
        {QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"),
            QString::fromUtf8("ok \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), true},
        {"Caf\u00e9", decomposed, true},
        {"Jos\u00e9", decomposed, true},
        {"Mar\u00eda", decomposed, true},
        {"MAR\u00cdA", decomposed, true},
        {"Flore", decomposed, true},
        {"Cafe\u0301", "Caf\u00e9 au lait", true}, // typed decomposed, copied composed
        {"Cafe", decomposed, false}, // no accent folding
        {"Cafe", "Caf\u00e9", false},
        // Lower case is a mapping of each character on its own: a capital sigma is never the final one,
        // so a word typed in capitals keeps finding its clip while it is only begun.
        {"\u039f\u0394\u039f\u03a3", "\u039f\u0394\u039f\u03a3\u0391\u03a3", true},
        {"\u03bf\u03b4\u03bf\u03c3", "\u039f\u0394\u039f\u03a3", true},
        {"k", "12 \u212a", true}, // the Kelvin sign lower-cases to k
        {"\u00e9t\u00e9", "L'\u00c9T\u00c9 dernier", true},
        {"\u00ff", "\u0178", true}, // a Latin-1 letter whose capital lies beyond Latin-1
        {"\u00ff", "\u00ff", true},
        {"\u20ac", "caf\u00e9", false}, // a needle beyond Latin-1 is in no Latin-1 text
        {"", "anything", true},
        {"long pattern beyond the text", "short", false},
    };
    for (const Case& c : cases) {
        const ClipTextMatcher matcher(c.pattern);
        EXPECT_EQ(matcher.foundIn(ClipText(c.text)), c.found) << qPrintable(c.pattern) << " in " << qPrintable(c.text);
        EXPECT_EQ(matcher.foundIn(c.text), c.found) << qPrintable(c.pattern) << " in " << qPrintable(c.text);
        EXPECT_EQ(reference(c.pattern, c.text), c.found) << qPrintable(c.pattern) << " in " << qPrintable(c.text);
    }
}

TEST(ClipTextMatcher, FindsWhatItsDefinitionFinds)
{
    const struct Case {
        QString pattern;
        QString text;
    } cases[] = {
        {"deploy", "kubectl rollout DEPLOYment/api"},
        {"deploy", "kubectl rollout deplo"},
        {"d", "ADD"},
        {"d", "abc"},
        {"@", "mail me@example.org"},
        {"[", "a[b"},
        {"z", "\u00da"}, // a byte above ASCII is no letter to fold
        {"\u00e9t\u00e9", "L'\u00c9T\u00c9 dernier"},
        {"\u03bc", "5 \u00b5m"}, // the micro sign is no Greek letter
        {"\u00b5", "5 \u039cM"},
        {"ss", "Stra\u00dfe"},
        {"k", "12 \u212a"},
        {"a\u20ac", "A\u20ac and more"},
        // In NFC only in part: composed where the word stands, decomposed elsewhere, or the other way.
        {"caf\u00e9", "CAF\u00c9 \u20ac, cafe\u0301"},
        {"cafe", "caf\u00e9 \u20ac and cafe\u0301"},
        {"cafe", "cafe\u0301 \u20ac and later cafe"},
        {"\u20ac e", "\u20ac e\u0301"}, // the accent is part of the last letter
        {"\ud55c", "\u1112\u1161\u11ab \u20ac"}, // a Hangul syllable copied as its jamo
        {"\u1112\u1161", "\ud55c"},
        {"\u0931", "\u0930\u093c"}, // a later part of no category but a mark
        {"\u0b94", "\u0b92\u0bd7"}, // a later part that is a starter
        {"\u00e9", "\u00c9\u0327"}, // a mark that reorders, not composes
        {"\u212b", "\u00c5"}, // a character NFC replaces
        {"\u00e5", "\u212b \u20ac"},
        {"i\u0307", "\u0130 \u20ac"},
        // Beyond the BMP: a capital that lower-cases, a starter that composes with the one before it,
        // and halves of pairs.
        {"\U00010428", "Deseret \U00010400 \u20ac"},
        {"\U00011131", "\U00011131\U00011127"},
        {"\U0001112e", "\U00011131\U00011127"},
        {"\U0001f642", "\u20ac \U0001f642"},
        {QChar(0xd83d), "\u20ac \U0001f642"},
        {QChar(0xde42), QStringLiteral("\u20ac ") + QChar(0xd83d)},
        {"", "anything"},
        {"long pattern beyond the text", "short"},
    };
    for (const Case& c : cases) {
        const ClipTextMatcher matcher(c.pattern);
        EXPECT_EQ(matcher.foundIn(ClipText(c.text)), reference(c.pattern, c.text))
            << qPrintable(c.pattern) << " in " << qPrintable(c.text);
    }
}

TEST(ClipTextMatcher, AgreesWithItsDefinitionOnRandomTexts)
{
    // Texts and patterns drawn from a small alphabet of letters in both cases, Latin-1 letters and
    // punctuation, so that near misses and matches at every place are common; every other round adds
    // letters beyond Latin-1 that lower-case to ASCII or to two characters, a combining accent and a
    // capital sigma, so that the texts are held as UTF-16 and compared in their search form.
    const QString latin1 = QStringLiteral("aAbBzZ\u00e9\u00c9\u00ff\u00b5 -\n@[`{");
    const QString wide = latin1 + QStringLiteral("\u0130\u212a\u0301\u03a3\u03c3\u0178");
    QRandomGenerator random(7);
    for (int round = 0; round < 8000; ++round) {
        const QString& alphabet = round % 2 ? wide : latin1;
        const auto draw = [&](int length) {
            QString s;
            for (int i = 0; i < length; ++i)
                s.append(alphabet[random.bounded(int(alphabet.size()))]);
            return s;
        };
        const QString text = draw(random.bounded(0, 80));
        QString pattern = draw(random.bounded(1, 6));
        if (round % 4 < 2 && text.size() > 4) // a piece of the text itself, in the other case
            pattern = text.mid(random.bounded(int(text.size()) - 3), 3).toUpper();
        const ClipTextMatcher matcher(pattern);
        ASSERT_EQ(matcher.foundIn(ClipText(text)), reference(pattern, text))
            << qPrintable(pattern) << " in " << qPrintable(text);
        ASSERT_EQ(matcher.foundIn(text), reference(pattern, text)) << qPrintable(pattern) << " in " << qPrintable(text);
    }
}

// Over every character: on its own, after another, as its canonical decomposition, and beside a
// character beyond Latin-1, found (or not) by itself, by its lower case and by the first part of its
// decomposition exactly when the definition finds it.
TEST(ClipTextMatcher, AgreesWithItsDefinitionOnEveryCharacter)
{
    const auto check = [](const QString& pattern, const QStringList& texts) {
        const ClipTextMatcher matcher(pattern);
        for (const QString& text : texts) {
            const bool expected = reference(pattern, text);
            if (matcher.foundIn(ClipText(text)) != expected || matcher.foundIn(text) != expected)
                return testing::AssertionFailure()
                    << qPrintable(pattern) << " in " << qPrintable(text) << ": " << (expected ? "missed" : "found");
        }
        return testing::AssertionSuccess();
    };
    for (char32_t c = 1; c <= QChar::LastValidCodePoint; ++c) {
        if (QChar::isSurrogate(c) || (c > 0xFFFF && QChar::unicodeVersion(c) == QChar::Unicode_Unassigned))
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        QStringList texts{one, QStringLiteral("\u20acA") + one, one + QStringLiteral("\u20ac")};
        QString first;
        if (QChar::decompositionTag(c) == QChar::Canonical) {
            const QString parts = QChar::decomposition(c);
            texts << parts << QStringLiteral("\u20ac") + parts;
            const QList<uint> points = parts.toUcs4();
            first = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 1);
        }
        ASSERT_TRUE(check(one, texts));
        ASSERT_TRUE(check(one.toLower(), texts));
        ASSERT_TRUE(check(QStringLiteral("a") + one.toLower(), texts));
        if (!first.isEmpty()) {
            ASSERT_TRUE(check(first, texts));
        }
    }
}

TEST(ClipTextMatcher, AgreesWithItsDefinitionOnTextsMostlyInNfc)
{
    // Texts of letters of several scripts, in both cases, that are mostly in NFC as they are lower-cased,
    // with now and then a character that is not: a combining accent, a conjoining jamo, a capital that
    // lower-cases to two characters, a character NFC replaces, or half of a pair.
    const QStringList plain{"a", "A", "z", "\u00e9", "\u00c9", "\u20ac", "\u03a3", "\u03c3", "\u212a", "\u6771",
        "\u4eac", "\uac00", "\ud55c", "\u0628", " ", "\U0001f642", "\U00010400", "\U00010428", "\U00011131"};
    const QStringList rare{
        "\u0301", "\u0327", "\u1161", "\u11ab", "\u0130", "\u212b", "\U00011127", QChar(0xd83d), QChar(0xde42)};
    QRandomGenerator random(11);
    for (int round = 0; round < 8000; ++round) {
        const auto draw = [&](int length) {
            QString s;
            for (int i = 0; i < length; ++i)
                s += random.bounded(round % 3 == 0 ? 12 : 200) == 0 ? rare[random.bounded(int(rare.size()))]
                                                                    : plain[random.bounded(int(plain.size()))];
            return s;
        };
        const QString text = draw(random.bounded(0, 120));
        QString pattern = draw(random.bounded(1, 5));
        if (round % 2 && text.size() > 4) // a piece of the text itself, in the other case
            pattern = text.mid(random.bounded(int(text.size()) - 3), 3).toUpper();
        const ClipTextMatcher matcher(pattern);
        ASSERT_EQ(matcher.foundIn(ClipText(text)), reference(pattern, text))
            << qPrintable(pattern) << " in " << qPrintable(text);
        ASSERT_EQ(matcher.foundIn(text), reference(pattern, text)) << qPrintable(pattern) << " in " << qPrintable(text);
    }
}

} // namespace
