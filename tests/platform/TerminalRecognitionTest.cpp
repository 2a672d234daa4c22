#include <gtest/gtest.h>

#include "platform/TerminalRecognition.h"

#include <optional>

namespace gloamer {
namespace {

struct RecognitionCase {
    const char* name;
    const char* xClass;
    std::optional<const char*> categories; // the desktop entry's, as the packages ship them; none found
    bool drawsWithVte;
    bool terminal;
};

class TerminalRecognitionTest : public testing::TestWithParam<RecognitionCase> {};

// Desktops' own terminals and the common ones are known by their entry, their X class or VTE; programs
// that only embed a terminal, or none, are not.
TEST_P(TerminalRecognitionTest, TellsATerminalByWhatItIs)
{
    const RecognitionCase& c = GetParam();
    TerminalRecognition::Traits traits{QString::fromUtf8(c.xClass),
        c.categories ? std::optional(QString::fromUtf8(*c.categories)) : std::nullopt, c.drawsWithVte};
    EXPECT_EQ(TerminalRecognition::isTerminal(traits), c.terminal);
}

const RecognitionCase recognitionCases[] = {
    {"mate_terminal", "Mate-terminal", "GTK;System;TerminalEmulator;", true, true},
    {"lxterminal", "Lxterminal", "GTK;System;TerminalEmulator;", true, true},
    {"qterminal", "qterminal", "Qt;System;TerminalEmulator;", false, true},
    {"terminator", "Terminator", "GNOME;GTK;Utility;TerminalEmulator;System;", true, true},
    {"tilda", "Tilda", "GTK;System;TerminalEmulator;", true, true},
    {"guake", "Guake", "GNOME;GTK;System;Utility;TerminalEmulator;", true, true},
    {"sakura", "Sakura", "GTK;Utility;TerminalEmulator;System;", true, true},
    {"terminology", "terminology", "System;TerminalEmulator;", false, true},
    {"cool_retro_term", "cool-retro-term", "System;TerminalEmulator;", false, true},
    // No entry named after their class.
    {"urxvt", "URxvt", std::nullopt, false, true},
    {"st", "st-256color", std::nullopt, false, true},
    {"xterm", "XTerm", std::nullopt, false, true},
    {"vte_terminal_without_entry", "Roxterm-custom", std::nullopt, true, true},
    // Not terminals: an entry of another kind decides even with VTE loaded for a pane.
    {"pluma", "Pluma", "GTK;Utility;TextEditor;", false, false},
    {"geany_with_its_terminal_pane", "Geany", "GTK;Development;IDE;", true, false},
    {"firefox", "firefox-esr", "GNOME;GTK;Network;WebBrowser;", false, false},
    {"unknown_program", "Thermostat", std::nullopt, false, false},
    {"category_as_part_of_a_word", "Emu", "X-TerminalEmulatorTools;", false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, TerminalRecognitionTest, testing::ValuesIn(recognitionCases),
    [](const testing::TestParamInfo<RecognitionCase>& info) { return std::string(info.param.name); });

TEST(TerminalRecognitionMapsTest, FindsTheVteLibraryAmongTheMappedFiles)
{
    EXPECT_TRUE(TerminalRecognition::mapsVte(
        "7f12a000-7f12b000 r-xp 00000000 08:01 1234 /usr/lib/x86_64-linux-gnu/libvte-2.91.so.0.7000.2\n"));
    EXPECT_TRUE(TerminalRecognition::mapsVte("7f1-7f2 r--p 0 08:01 9 /usr/lib/libvte-2.91-gtk4.so.0\n"));
    EXPECT_FALSE(TerminalRecognition::mapsVte(
        "7f1-7f2 r--p 0 08:01 9 /usr/lib/x86_64-linux-gnu/libgtk-3.so.0\n7f3-7f4 r--p 0 08:01 9 /home/u/libvterm.so\n"));
    EXPECT_FALSE(TerminalRecognition::mapsVte(""));
}

} // namespace
} // namespace gloamer
