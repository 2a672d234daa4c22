#include <gtest/gtest.h>

#include "rules/CommandLine.h"

namespace CD = gloamer::CommandDetector;

namespace {
std::string s(QStringView v)
{
    return v.toString().toStdString();
}
const QChar P(CD::kQuotePlaceholder);
} // namespace

TEST(CommandLineScan, QuotesCollapseAndVariablesAreSeen)
{
    struct Case {
        const char16_t* line;
        bool closed;
        QString bare;
        bool variable;
    };
    const Case cases[] = {
        {u"echo \"a | b\" | wc", true, QStringLiteral("echo ") + P + QStringLiteral(" | wc"), false},
        {u"echo 'x && y'", true, QStringLiteral("echo ") + P, false}, {u"don't stop", false, {}, false},
        {u"echo \"open", false, {}, false}, {u"echo $HOME", true, QStringLiteral("echo $HOME"), true},
        {u"echo ${X}", true, QStringLiteral("echo ${X}"), true},
        {u"echo $(date)", true, QStringLiteral("echo $(date)"), true},
        {u"echo $?", true, QStringLiteral("echo $?"), true}, {u"echo $@", true, QStringLiteral("echo $@"), true},
        {u"echo $1 $_", true, QStringLiteral("echo $1 $_"), false},
        {u"echo '$HOME'", true, QStringLiteral("echo ") + P, false},
        {u"echo \"$HOME\"", true, QStringLiteral("echo ") + P, true},
        {u"echo `ls`", true, QStringLiteral("echo ") + P, true},
        {u"echo \"a \\\" b\"", true, QStringLiteral("echo ") + P, false}, // escaped quote inside
        {u"echo \\\" ok", true, QStringLiteral("echo \\\" ok"), false}, // escaped quote outside
        {u"ls -la   # list all", true, QStringLiteral("ls -la"), false},
        {u"#!/bin/sh", true, QStringLiteral("#!/bin/sh"), false}, // "#" at the start stays
        {u"echo a#b", true, QStringLiteral("echo a#b"), false}, // "#" inside a word stays
    };
    for (const Case& c : cases) {
        const auto scan = CD::scanQuotes(QStringView(c.line));
        ASSERT_EQ(scan.has_value(), c.closed) << s(c.line);
        if (!scan)
            continue;
        EXPECT_EQ(scan->bare, c.bare) << s(c.line);
        EXPECT_EQ(scan->variable, c.variable) << s(c.line);
    }
}

TEST(CommandLineScan, ProseTests)
{
    struct Case {
        const char16_t* text;
        bool prose;
    };
    const Case cases[] = {
        {u"Hello, world", true},
        {u"This is fine.", true},
        {u"Really?", true},
        {u"ls -v, --verbose", false}, // option list
        {u"grep -i, -v, and more, later", true},
        {u"ls -la", false},
        {u"cd ..", false}, // the character before the dot is no letter
        {u"version 1.2.", false},
        {u"Café\u0301.", true}, // a letter with a combining mark
        {u"a,b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CD::isProse(QStringView(c.text)), c.prose) << s(c.text);
}

TEST(CommandLineScan, SplitOnOperators)
{
    const auto split = CD::splitOnOperators(u"a && b || c | d; e");
    ASSERT_EQ(split.segments.size(), 5u);
    EXPECT_EQ(split.operators, 4);
    const bool follows[] = {false, true, false, true, false};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(split.segments[i].followsPipeOrAnd, follows[i]) << i;
    EXPECT_EQ(split.segments[1].text, QStringLiteral(" b ")); // untrimmed

    const auto amp = CD::splitOnOperators(u"make 2>&1 &");
    EXPECT_EQ(amp.operators, 0);
    ASSERT_EQ(amp.segments.size(), 1u);

    const auto empties = CD::splitOnOperators(u";; a ;");
    EXPECT_EQ(empties.operators, 3);
    ASSERT_EQ(empties.segments.size(), 1u);
    EXPECT_FALSE(empties.segments[0].followsPipeOrAnd);
}

TEST(CommandLineScan, SegmentsFindProgramAndWrappers)
{
    const CD::Segment assignments(u"FOO=1 BAR=2 make", false);
    EXPECT_TRUE(assignments.hasAssignment);
    EXPECT_EQ(assignments.program, QStringLiteral("make"));
    EXPECT_TRUE(assignments.args.isEmpty());

    const CD::Segment env(u"env FOO=1 node app.js", false);
    EXPECT_EQ(env.program, QStringLiteral("node"));
    EXPECT_EQ(env.args, QStringList{QStringLiteral("app.js")});
    EXPECT_FALSE(env.elevated);

    const CD::Segment sudo(u"sudo -E -- make", false);
    EXPECT_TRUE(sudo.elevated);
    EXPECT_TRUE(sudo.hasWrapperFlag);
    EXPECT_TRUE(sudo.hasFlag());
    EXPECT_EQ(sudo.program, QStringLiteral("--"));
    EXPECT_EQ(sudo.args, QStringList{QStringLiteral("make")});

    const CD::Segment onlyWrappers(u"X=1 nohup", false);
    EXPECT_FALSE(onlyWrappers.program);
    EXPECT_TRUE(onlyWrappers.args.isEmpty());
}

TEST(CommandLineScan, WordShapes)
{
    struct Case {
        const char16_t* word;
        bool (*test)(QStringView);
        bool expected;
    };
    const Case cases[] = {
        {u"-v", CD::isFlagShaped, true},
        {u"-9", CD::isFlagShaped, true},
        {u"--all", CD::isFlagShaped, true},
        {u"-", CD::isFlagShaped, false},
        {u"--", CD::isFlagShaped, false},
        {u"--9", CD::isFlagShaped, false},
        {u"FOO=1", CD::isAssignment, true},
        {u"_x=", CD::isAssignment, true},
        {u"=x", CD::isAssignment, false},
        {u"9X=1", CD::isAssignment, false},
        {u"a-b=1", CD::isAssignment, false},
        {u"FOO", CD::isAssignment, false},
        {u"Makefile", CD::isFileName, false},
        {u".zshrc", CD::isFileName, true},
        {u"notes.md", CD::isFileName, true},
        {u"photo.backup", CD::isFileName, false},
        {u"archive.tar.gz", CD::isFileName, false},
        {u".", CD::isFileName, false},
        {u"src/", CD::isRelativePath, true},
        {u"a/", CD::isRelativePath, false},
        {u"a/b/c", CD::isRelativePath, true},
        {u"docs/readme", CD::isRelativePath, false},
        {u"12/34", CD::isRelativePath, false},
        {u"docs/readme.md", CD::isRelativePath, true},
        {u"build.sh", CD::isRunnable, true},
        {u"tool", CD::isRunnable, true},
        {u"data.csv", CD::isRunnable, false},
        {u"./..", CD::isRunnable, false},
        {u"bin/run.py", CD::isRunnable, true},
        {u"git-lfs", CD::isUnknownName, true},
        {u"python3.12", CD::isUnknownName, true},
        {u"Git", CD::isUnknownName, false},
        {u"my_tool!", CD::isUnknownName, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.test(QStringView(c.word)), c.expected) << s(c.word);
}
