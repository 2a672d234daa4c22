#include <gtest/gtest.h>

#include "platform/DisplayName.h"

namespace D = gloamer::DisplayName;

// Session managers, terminals, launchers and display managers each spell a display their own way; the
// screen number, leading zeros and the "unix" host do not make another display.
TEST(DisplayName, SpellingsOfOneDisplayAreOneAndOtherDisplaysStayApart)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {":0", ":0.0", true},
        {":5.0", ":5", true},
        {":5.1", ":5.0", true},
        {":05", ":5", true},
        {"unix:0", ":0.0", true},
        {"remote:10.0", "remote:10", true},
        {"[::1]:3.0", "[::1]:3", true},
        {":0", ":1", false},
        {":1", ":10", false},
        {":0", "localhost:0", false}, // over TCP, maybe another server (an SSH forward)
        {"remote:10", "other:10", false},
        {":0", "", false},
        {"", "", true},
        {"notadisplay", "notadisplay", true},
        {":x", ":x.0", false}, // no display number: taken as it is written
        {":0.", ":0", false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.a) + " / " + tc.b);
        EXPECT_EQ(D::same(QString::fromLatin1(tc.a), QString::fromLatin1(tc.b)), tc.same);
        EXPECT_EQ(D::same(QString::fromLatin1(tc.b), QString::fromLatin1(tc.a)), tc.same);
    }
    EXPECT_EQ(D::canonical(QStringLiteral(":5.0")), QStringLiteral(":5"));
    EXPECT_EQ(D::canonical(QStringLiteral("unix:07.2")), QStringLiteral(":7"));
    EXPECT_EQ(D::canonical(QStringLiteral("remote:10.0")), QStringLiteral("remote:10"));
    EXPECT_EQ(D::canonical(QStringLiteral("weird")), QStringLiteral("weird"));
}
