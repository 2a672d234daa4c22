#include "model/ClipText.h"

#include <QRandomGenerator>
#include <QStringMatcher>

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

// The reference: QStringMatcher's case-insensitive search on the text's UTF-16 form.
bool reference(const QString& pattern, const QString& text)
{
    return QStringMatcher(pattern, Qt::CaseInsensitive).indexIn(text) >= 0;
}

TEST(ClipTextMatcher, FindsWhatQtsCaseInsensitiveSearchFinds)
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
        {"\u03bc", "5 \u00b5m"}, // the micro sign folds to the Greek letter
        {"\u00b5", "5 \u039cM"},
        {"ss", "Stra\u00dfe"},
        {"k", "12 \u212a"}, // the Kelvin sign folds to k
        {"a\u20ac", "A\u20ac and more"},
        {"", "anything"},
        {"long pattern beyond the text", "short"},
    };
    for (const Case& c : cases) {
        const ClipTextMatcher matcher(c.pattern);
        EXPECT_EQ(matcher.foundIn(ClipText(c.text)), reference(c.pattern, c.text))
            << qPrintable(c.pattern) << " in " << qPrintable(c.text);
    }
}

TEST(ClipTextMatcher, AgreesWithQtOnRandomLatin1Texts)
{
    // Texts and patterns drawn from a small alphabet of letters in both cases, Latin-1 letters and
    // punctuation, so that near misses and matches at every place are common.
    const QString alphabet = QStringLiteral("aAbBzZ\u00e9\u00c9\u00ff\u00b5 -\n@[`{");
    QRandomGenerator random(7);
    const auto draw = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s.append(alphabet[random.bounded(int(alphabet.size()))]);
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        const QString text = draw(random.bounded(0, 80));
        QString pattern = draw(random.bounded(1, 6)).toLower();
        if (round % 2 == 0 && text.size() > 4) // a piece of the text itself, in the other case
            pattern = text.mid(random.bounded(int(text.size()) - 3), 3).toUpper().toLower();
        const ClipTextMatcher matcher(pattern);
        ASSERT_EQ(matcher.foundIn(ClipText(text)), reference(pattern, text))
            << qPrintable(pattern) << " in " << qPrintable(text);
    }
}

} // namespace
