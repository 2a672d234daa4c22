#include <gtest/gtest.h>

#include "rules/AddressDetector.h"
#include "rules/Categorizer.h"
#include "rules/LinkDetector.h"
#include "rules/PhoneDetector.h"
#include "support/TestSupport.h"

#include <QFile>

using namespace gloamer;

namespace {
std::string s(QStringView v)
{
    return v.toString().toStdString();
}
} // namespace

TEST(AddressDetector, FixtureOfAddressesInSeveralCountries)
{
    QFile file(test::fixturePath(QStringLiteral("addresses.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int positives = 0;
    int negatives = 0;
    const QString all = QString::fromUtf8(file.readAll());
    for (const QString& line : all.split(u'\n')) {
        if (line.size() < 3 || (line[0] != u'+' && line[0] != u'-'))
            continue;
        QString text = line.sliced(2);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        const auto match = AddressDetector::matchAtStart(text);
        if (line[0] == u'+') {
            ++positives;
            ASSERT_TRUE(match) << "missed: " << s(text);
            EXPECT_EQ(match->start, 0) << s(text);
            EXPECT_EQ(match->length, text.size())
                << "partly: " << s(text) << " -> " << s(QStringView(text).mid(match->start, match->length));
            EXPECT_TRUE(Categorizer::isAddress(text)) << s(text);
        } else {
            ++negatives;
            EXPECT_FALSE(Categorizer::isAddress(text)) << "false address: " << s(text);
        }
    }
    EXPECT_GE(positives, 30);
    EXPECT_GE(negatives, 10);
}

TEST(AddressDetector, FindsAddressesAfterOtherParts)
{
    const QString text = QStringLiteral("Ship to: ACME Ltd\n10 Downing Street, London SW1A 2AA\nThanks!");
    const auto first = AddressDetector::firstMatch(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(QStringView(text).mid(first->start, first->length), u"10 Downing Street, London SW1A 2AA");
    EXPECT_FALSE(AddressDetector::matchAtStart(text));
    EXPECT_EQ(AddressDetector::matches(text).size(), 1u);
    EXPECT_TRUE(AddressDetector::matches(u"").empty());
}

TEST(LinkDetector, FindsLinksInTextWithoutTheirPunctuation)
{
    const QString text = QStringLiteral(
        "See https://example.com/a?b=1, (www.example.org) and docs.python.org/3/. Mail me@example.com! "
        "Wiki: https://en.wikipedia.org/wiki/Gloam_(light). Not 3.14, v1.2.3 or notes.txt1.");
    QStringList found;
    for (const LinkMatch& m : LinkDetector::matches(text))
        found << QStringView(text).mid(m.range.start, m.range.length).toString() + QStringLiteral(" => ") + m.url;
    EXPECT_EQ(found,
        (QStringList{
            QStringLiteral("https://example.com/a?b=1 => https://example.com/a?b=1"),
            QStringLiteral("www.example.org => http://www.example.org"),
            QStringLiteral("docs.python.org/3/ => http://docs.python.org/3/"),
            QStringLiteral("me@example.com => mailto:me@example.com"),
            QStringLiteral(
                "https://en.wikipedia.org/wiki/Gloam_(light) => https://en.wikipedia.org/wiki/Gloam_(light)"),
        }));
}

TEST(LinkDetector, WholeTextLinks)
{
    struct Case {
        const char16_t* text;
        const char16_t* url; // nullptr: not a link
    };
    const Case cases[] = {
        {u"example.com", u"http://example.com"},
        {u"EXAMPLE.COM/Path", u"http://EXAMPLE.COM/Path"},
        {u"sub.example.co.uk:8080/x", u"http://sub.example.co.uk:8080/x"},
        {u"münchen.de", u"http://münchen.de"},
        {u"ftp://files.example.net/pub", u"ftp://files.example.net/pub"},
        {u"http://localhost:3000", u"http://localhost:3000"},
        {u"mailto:someone@example.com", u"mailto:someone@example.com"},
        {u"someone@example.com", u"mailto:someone@example.com"},
        {u"example.com.", nullptr}, // the full stop is not part of the link
        {u"3.14", nullptr},
        {u"01.02.2024", nullptr},
        {u"1.234", nullptr},
        {u"example.notatld", nullptr},
        {u"-bad-.com", nullptr},
        {u"two words.com", nullptr},
        {u"gopher://example.com", nullptr},
        {u"http://", nullptr},
    };
    for (const Case& c : cases) {
        const auto m = LinkDetector::wholeTextMatch(QStringView(c.text));
        if (!c.url) {
            EXPECT_FALSE(m) << s(c.text);
            continue;
        }
        ASSERT_TRUE(m) << s(c.text);
        EXPECT_EQ(m->url, QStringView(c.url).toString()) << s(c.text);
    }
}

TEST(LinkDetector, TopLevelDomains)
{
    EXPECT_TRUE(LinkDetector::isTopLevelDomain(u"com"));
    EXPECT_TRUE(LinkDetector::isTopLevelDomain(u"DE"));
    EXPECT_TRUE(LinkDetector::isTopLevelDomain(u"рф"));
    EXPECT_TRUE(LinkDetector::isTopLevelDomain(u"xn--p1ai"));
    EXPECT_FALSE(LinkDetector::isTopLevelDomain(u"txt"));
    EXPECT_FALSE(LinkDetector::isTopLevelDomain(u"14"));
    EXPECT_FALSE(LinkDetector::isTopLevelDomain(u""));
    EXPECT_TRUE(LinkDetector::isHostName(u"a.b.example.org"));
    EXPECT_FALSE(LinkDetector::isHostName(u"org"));
    EXPECT_FALSE(LinkDetector::isHostName(u"a..org"));
}

TEST(PhoneDetector, ValidNumbersOnly)
{
    struct Case {
        const char16_t* text;
        const char* region;
        bool whole;
    };
    const Case cases[] = {
        {u"+1 650-253-0000", "DE", true}, {u"(650) 253-0000", "US", true}, {u"650.253.0000", "US", true},
        {u"+44 20 7946 0958", "US", true}, {u"020 7946 0958", "GB", true}, {u"030 901820", "DE", true},
        {u"(650) 253-0000", "DE", false}, // a national US number read in Germany
        {u"2024-01-02", "US", false}, {u"1.2.3.4", "US", false}, {u"123", "US", false},
        {u"call +1 650-253-0000", "US", false}, // found, but not the whole text
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhoneDetector::matchesWholeText(QStringView(c.text), QString::fromLatin1(c.region)), c.whole)
            << s(c.text) << " in " << c.region;
}

TEST(PhoneDetector, RangesAreUtf16Units)
{
    const QString text = QStringLiteral("😀 ☎ +1 650-253-0000 or +44 20 7946 0958");
    const auto found = PhoneDetector::matches(text, QStringLiteral("US"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(QStringView(text).mid(found[0].start, found[0].length), u"+1 650-253-0000");
    EXPECT_EQ(QStringView(text).mid(found[1].start, found[1].length), u"+44 20 7946 0958");
}

TEST(PhoneDetector, DefaultRegionIsATwoLetterCode)
{
    EXPECT_EQ(PhoneDetector::defaultRegion().size(), 2);
}
