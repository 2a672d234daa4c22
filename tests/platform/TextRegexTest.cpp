#include <gtest/gtest.h>

#include "platform/TextRegex.h"

#include <QStringList>
#include <thread>

using gloamer::TextRange;
using gloamer::TextRegex;

namespace {

QStringList capturedAll(const TextRegex& re, QStringView text, int group = 0)
{
    QStringList out;
    for (const auto& m : re.allMatches(text))
        out << m.captured(text, group).toString();
    return out;
}

} // namespace

TEST(TextRegex, OffsetsAreUtf16CodeUnits)
{
    // The emoji before the match is a surrogate pair (two units) and the "é" a base plus a mark.
    const QString text = QStringLiteral("😀 e\u0301 key=abc");
    static const TextRegex re(u"key=(\\w+)");
    const auto m = re.firstMatch(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->range(), (TextRange{6, 7}));
    EXPECT_EQ(m->group(1), (TextRange{10, 3}));
    EXPECT_EQ(m->captured(text, 1), u"abc");
}

TEST(TextRegex, OptionsChangeWhatMatches)
{
    struct Case {
        const char16_t* pattern;
        unsigned options;
        const char16_t* text;
        bool expected;
    };
    const Case cases[] = {
        {u"^token$", 0, u"TOKEN", false},
        {u"^token$", TextRegex::CaseInsensitive, u"TOKEN", true},
        {u"^second$", 0, u"first\nsecond", false},
        {u"^second$", TextRegex::MultiLine, u"first\nsecond", true},
        {u"^second$", TextRegex::MultiLine, u"first\r\nsecond\r\n", true},
        {u"a.b", 0, u"a\nb", false},
        {u"a.b", TextRegex::DotMatchesLineSeparators, u"a\nb", true},
        // Full case folding: the dotted capital I folds to i + combining dot, never to a plain "i".
        {u"istanbul", TextRegex::CaseInsensitive, u"İstanbul", false},
        {u"straße", TextRegex::CaseInsensitive, u"STRASSE", true}, // full folding: ß is ss
        {u"ΣΊΣΥΦΟΣ", TextRegex::CaseInsensitive, u"σίσυφος", true},
        {u"\\p{L}+\\d", 0, u"Ünïcode9", true},
    };
    for (const Case& c : cases) {
        const TextRegex re(QStringView(c.pattern), c.options);
        ASSERT_TRUE(re.isValid()) << QStringView(c.pattern).toString().toStdString();
        EXPECT_EQ(re.matches(QStringView(c.text)), c.expected)
            << QStringView(c.pattern).toString().toStdString() << " on "
            << QStringView(c.text).toString().toStdString();
    }
}

TEST(TextRegex, LookbehindSeesTextBeforeTheStartOffset)
{
    static const TextRegex re(u"(?<![A-Za-z0-9])[0-9]{4}(?![0-9])");
    EXPECT_EQ(capturedAll(re, u"pin 1234, id a5678, 99999 and 4321"), (QStringList{"1234", "4321"}));
    // Searching from inside "a5678" must still see the "a" behind it.
    const QString text = QStringLiteral("a5678 0000");
    const auto m = re.firstMatch(text, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->captured(text), u"0000");
}

TEST(TextRegex, GroupsThatDoNotTakePartAreInvalid)
{
    static const TextRegex re(u"(a)|(b)");
    const auto m = re.firstMatch(u"b");
    ASSERT_TRUE(m);
    EXPECT_EQ(re.captureGroupCount(), 2);
    ASSERT_EQ(m->groups.size(), 3u);
    EXPECT_FALSE(m->group(1).isValid());
    EXPECT_EQ(m->group(2), (TextRange{0, 1}));
    EXPECT_FALSE(m->group(7).isValid());
    EXPECT_TRUE(m->captured(u"b", 1).isEmpty());
}

TEST(TextRegex, AllMatchesCountAndWholeMatch)
{
    static const TextRegex re(u"\\d+");
    EXPECT_EQ(capturedAll(re, u"a1 b22 c333"), (QStringList{"1", "22", "333"}));
    EXPECT_EQ(re.countMatches(u"a1 b22 c333"), 3);
    EXPECT_EQ(re.countMatches(u""), 0);
    EXPECT_TRUE(re.matchesEntirely(u"12345"));
    EXPECT_FALSE(re.matchesEntirely(u"12345 "));
    // An empty pattern match advances instead of looping forever.
    static const TextRegex empty(u"x*");
    EXPECT_EQ(empty.countMatches(u"ab"), 3);
    EXPECT_EQ(re.replaceAll(u"a1 b22", u"<$0>"), QStringLiteral("a<1> b<22>"));
}

TEST(TextRegex, InvalidPatternMatchesNothingAndSaysWhy)
{
    const TextRegex re(u"(unclosed");
    EXPECT_FALSE(re.isValid());
    EXPECT_FALSE(re.errorString().isEmpty());
    EXPECT_FALSE(re.matches(u"(unclosed"));
    EXPECT_FALSE(re.firstMatch(u"anything"));
    EXPECT_TRUE(re.allMatches(u"anything").empty());
}

TEST(TextRegex, OutOfRangeStartFindsNothing)
{
    static const TextRegex re(u"a");
    EXPECT_FALSE(re.firstMatch(u"aaa", 4));
    EXPECT_FALSE(re.firstMatch(u"aaa", -1));
    EXPECT_TRUE(re.firstMatch(u"aaa", 2));
}

TEST(TextRegex, OneCompiledPatternServesManyThreads)
{
    static const TextRegex re(u"(?<=id=)[0-9a-f]{8}", TextRegex::CaseInsensitive);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const QString text = QStringLiteral("x id=%1 y").arg(QString::number(0x10000000u + t * 2000 + i, 16));
                const auto m = re.firstMatch(text);
                if (!m || m->captured(text) != text.mid(5, 8))
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
