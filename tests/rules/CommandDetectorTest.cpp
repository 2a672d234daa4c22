#include <gtest/gtest.h>

#include "rules/CommandDetector.h"
#include "rules/SecretModel.h"
#include "model/ClipItem.h"
#include "platform/TerminalRecognition.h"

using namespace gloamer;
namespace CD = gloamer::CommandDetector;

namespace {
std::string s(QStringView v)
{
    return v.toString().toStdString();
}
const std::optional<QString> kEditor = QStringLiteral("org.gnome.TextEditor");
const std::optional<QString> kTerminal = QStringLiteral("com.apple.Terminal");
} // namespace

TEST(CommandDetector, WordTablesHaveTheirSizes)
{
    EXPECT_EQ(CD::programs().size(), 218);
    EXPECT_EQ(CD::wordPrograms().size(), 65);
    EXPECT_EQ(CD::subcommandPrograms().size(), 10);
    EXPECT_EQ(CD::commonSubcommands().size(), 59);
    EXPECT_EQ(CD::proseWords().size(), 80);
    EXPECT_FALSE(CD::programs().intersects(CD::wordPrograms()));
    EXPECT_TRUE(CD::wordPrograms().contains(CD::subcommandPrograms()));
}

TEST(CommandDetector, TextsFromAnEditorAndATerminal)
{
    struct Case {
        const char16_t* text;
        bool editor; // copied from a non-terminal application
        bool terminal; // copied from a terminal
    };
    const Case cases[] = {
        {u"git status", true, true},
        {u"git", false, true},
        {u"make build", true, true},
        {u"make", false, false},
        {u"echo hello", false, true},
        {u"echo \"hello\"", true, true},
        {u"$ echo hello", true, true},
        {u"ls -la ~/Projects", true, true},
        {u"Deploy now", false, false},
        {u"run the tests", false, false},
        {u"Hello, world", false, false},
        {u"This is fine.", false, false},
        {u"npm ERR! code E404", false, false},
        {u"npm WARN deprecated", false, false},
        {u"ERROR: something failed", false, false},
        {u"./deploy.sh", true, true},
        {u"../tools/build", true, true},
        {u"./notes.txt", false, false},
        {u"./a", true, true},
        {u"./", false, false},
        {u"../", false, false},
        {u"./run:me", false, false},
        {u"/usr/local/bin/tool", false, false},
        {u"/usr/local/bin/tool --verbose", true, true},
        {u"sudo -u admin apt update", false, true},
        {u"brew update \\\n  && brew doctor", true, true},
        {u"brew update \\\r\n  && brew doctor\r\n", true, true}, // CR LF continuation
        {u"docker run \\\r\n  --rm \\\r\n  alpine", true, true},
        {u"git status\nThis line is prose.", false, false},
        {u"don't stop", false, false},
        {u"cat file.txt | grep foo", true, true},
        {u"kubectl get pods -n kube-system", true, true},
        {u"docker compose up -d\r\ndocker ps\r\n", true, true},
        {u"  \n\t\n", false, false},
        {u"# just a comment", false, false},
        {u"FOO=bar ./configure --prefix=/usr", true, true},
        {u"❯ cargo build --release", true, true},
        {u"Meeting at 10", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CD::isCommand(QStringView(c.text), kEditor), c.editor) << "editor: " << s(c.text);
        EXPECT_EQ(CD::isCommand(QStringView(c.text), kTerminal), c.terminal) << "terminal: " << s(c.text);
    }
}

TEST(CommandDetector, ShebangDecidesWithoutJudgingLines)
{
    EXPECT_TRUE(CD::isCommand(u"#!/usr/bin/env -S bash\nThis is prose, really.", std::nullopt));
    EXPECT_TRUE(CD::isCommand(u"\n#!/bin/zsh\n", std::nullopt));
    EXPECT_FALSE(CD::isCommand(u"#!/usr/bin/python3\nprint('hi')", std::nullopt));
    EXPECT_FALSE(CD::isShellShebang(u"#!/usr/bin/env -S -i"));
    EXPECT_FALSE(CD::isShellShebang(u"#!"));
    EXPECT_TRUE(CD::isShellShebang(u"#! /bin/bash -e"));
}

TEST(CommandDetector, SizeGates)
{
    QString forty;
    for (int i = 0; i < 40; ++i)
        forty += QStringLiteral("git status\n\n");
    EXPECT_TRUE(CD::isCommand(forty, std::nullopt));
    EXPECT_FALSE(CD::isCommand(forty + QStringLiteral("git status"), std::nullopt)); // 41 lines

    const QString padded = QStringLiteral("git add ") + QString(3990, u'a'); // 3,998 bytes
    EXPECT_TRUE(CD::isCommand(QStringLiteral("\n\n   ") + padded + QString(5000, u' '), std::nullopt));
    EXPECT_FALSE(CD::isCommand(QStringLiteral("git add ") + QString(3993, u'a'), std::nullopt)); // 4,001 bytes
    // Measured in UTF-8 bytes: 1,400 three-byte characters pass 4,000 bytes.
    EXPECT_FALSE(CD::isCommand(QStringLiteral("echo ") + QString(1400, QChar(0x20AC)), kTerminal));
}

TEST(CommandDetector, LogicalLinesJoinContinuations)
{
    const QStringList lines = {QStringLiteral("brew update \\"), QStringLiteral("  && brew doctor"),
        QStringLiteral("# note"), QStringLiteral("cat a |"), QStringLiteral("wc -l"), QStringLiteral("tail \\")};
    EXPECT_EQ(CD::logicalLines(lines),
        (QStringList{
            QStringLiteral("brew update  && brew doctor"), QStringLiteral("cat a | wc -l"), QStringLiteral("tail ")}));
}

TEST(CommandDetector, LineVerdicts)
{
    EXPECT_EQ(CD::verdict(u"git", false), CD::LineVerdict::undecided);
    EXPECT_EQ(CD::verdict(u"git", true), CD::LineVerdict::command);
    EXPECT_EQ(CD::verdict(u"./notes.txt", false), CD::LineVerdict::undecided);
    EXPECT_EQ(CD::verdict(u"Deploy now", false), CD::LineVerdict::notCommand);
    EXPECT_EQ(CD::verdict(u"sudo -u admin apt update", false), CD::LineVerdict::undecided);
    EXPECT_EQ(CD::verdict(u"FOO=1", false), CD::LineVerdict::undecided); // no program at all
}

TEST(TerminalApps, IdsAreComparedInLowerCase)
{
    EXPECT_EQ(TerminalApps::bundleIDs().size(), 37);
    for (const QString& id : TerminalApps::bundleIDs())
        EXPECT_EQ(id, id.toLower());
    EXPECT_TRUE(TerminalApps::contains(u"com.apple.Terminal"));
    EXPECT_TRUE(TerminalApps::contains(u"org.gnome.Terminal"));
    EXPECT_TRUE(TerminalApps::contains(u"org.kde.konsole"));
    EXPECT_TRUE(TerminalApps::contains(u"Alacritty"));
    EXPECT_FALSE(TerminalApps::contains(u"org.gnome.TextEditor"));
    EXPECT_FALSE(TerminalApps::contains(std::optional<QString>{}));
}

// A program is a terminal or not alike for the paste keys, the command detector and the secret model:
// the windows of the desktop's terminals, as the desktop describes them, and the ids their copies are
// filed under.
struct TerminalRuleCase {
    const char* name;
    const char* xClass;
    std::optional<const char*> categories; // of the desktop entry found for the window
    const char* id; // the id the window's copies carry
    bool terminal;
    bool primaryOnly; // pastes only the primary selection, with Shift+Insert
};

class OneTerminalRule : public testing::TestWithParam<TerminalRuleCase> { };

TEST_P(OneTerminalRule, DecidesThePasteKeysTheCommandsAndTheSecrets)
{
    const TerminalRuleCase& c = GetParam();
    const QString id = QString::fromUtf8(c.id);
    TerminalRecognition::Traits window{QString::fromUtf8(c.xClass),
        c.categories ? std::optional(QString::fromUtf8(*c.categories)) : std::nullopt, false, id};
    EXPECT_EQ(TerminalRecognition::isTerminal(window), c.terminal);
    EXPECT_EQ(TerminalApps::contains(QStringView(id)), c.terminal);
    EXPECT_EQ(TerminalApps::pastesPrimarySelection(id), c.primaryOnly);
    // "git" alone is a command only when copied from a terminal.
    EXPECT_EQ(CD::isCommand(QStringLiteral("git"), id), c.terminal);
    SecretContext from;
    from.renderType = RenderType::text;
    from.sourceBundleID = id;
    SecretContext elsewhere = from;
    elsewhere.sourceBundleID = QStringLiteral("org.gnome.TextEditor");
    const QString password = QStringLiteral("k3m9x2p7q4w8z5r6t1y0");
    EXPECT_EQ(SecretModel::assess(password, from).score - SecretModel::assess(password, elsewhere).score,
        c.terminal ? 10 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, OneTerminalRule,
    testing::Values(TerminalRuleCase{"mate_terminal", "Mate-terminal", "GTK;System;TerminalEmulator;", "mate-terminal",
                        true, false},
        TerminalRuleCase{"lxterminal", "Lxterminal", "GTK;System;TerminalEmulator;", "lxterminal", true, false},
        TerminalRuleCase{"qterminal", "qterminal", "Qt;System;TerminalEmulator;", "qterminal", true, false},
        TerminalRuleCase{"urxvt", "URxvt", std::nullopt, "urxvt", true, true},
        TerminalRuleCase{"xterm", "XTerm", std::nullopt, "xterm", true, true},
        TerminalRuleCase{"st", "st-256color", std::nullopt, "st-256color", true, false},
        TerminalRuleCase{"gnome_terminal", "Gnome-terminal", "GNOME;GTK;System;TerminalEmulator;", "org.gnome.Terminal",
            true, false},
        TerminalRuleCase{"pluma", "Pluma", "GTK;Utility;TextEditor;", "pluma", false, false},
        TerminalRuleCase{"geany", "Geany", "GTK;Development;IDE;", "geany", false, false}),
    [](const testing::TestParamInfo<TerminalRuleCase>& info) { return std::string(info.param.name); });

TEST(DeriveCommandType, FollowsTheCurrentRules)
{
    struct Case {
        ClipCategory category;
        RenderType render;
        const char* label;
        const char16_t* content;
        ClipCategory expectedCategory;
        RenderType expectedRender;
        const char* expectedLabel;
    };
    const Case cases[] = {
        {ClipCategory::text, RenderType::text, "Text", u"git status", ClipCategory::commands, RenderType::command,
            "Command"},
        {ClipCategory::commands, RenderType::command, "Command", u"Hello, world", ClipCategory::text, RenderType::text,
            "Text"},
        {ClipCategory::commands, RenderType::text, "Snippet", u"plain words", ClipCategory::text, RenderType::text,
            "Snippet"},
        {ClipCategory::links, RenderType::link, "Link", u"git status", ClipCategory::links, RenderType::link, "Link"},
        {ClipCategory::text, RenderType::image, "Image", u"git status", ClipCategory::text, RenderType::image, "Image"},
    };
    for (const Case& c : cases) {
        ClipItem clip;
        clip.category = c.category;
        clip.renderType = c.render;
        clip.label = QString::fromLatin1(c.label);
        clip.content = QStringView(c.content).toString();
        clip.meta = QStringLiteral("10 chars");
        const ClipItem before = clip;
        deriveCommandType(clip);
        EXPECT_EQ(clip.category, c.expectedCategory) << s(c.content);
        EXPECT_EQ(clip.renderType, c.expectedRender) << s(c.content);
        EXPECT_EQ(clip.label, QString::fromLatin1(c.expectedLabel)) << s(c.content);
        EXPECT_EQ(clip.meta, before.meta);
        EXPECT_EQ(clip.content, before.content);
    }
}
