#include <gtest/gtest.h>

#include "panel/PanelKeyRouter.h"

using namespace gloamer;
using Kind = PanelKeyAction::Kind;
namespace Code = PanelKeyCode;
namespace Mod = PanelModifier;

namespace {

PanelKeyPress key(std::uint16_t code, std::optional<QString> characters = std::nullopt, std::uint32_t modifiers = 0)
{
    return PanelKeyPress{code, std::move(characters), modifiers, true};
}

// Key codes of keys the table has no row for.
constexpr std::uint16_t kA = 0, kQ = 12, k3 = 20, kTab = 48, kPageUp = 116, kF5 = 96;

PanelKeyState cardRow()
{
    return {};
}

PanelKeyState withTags(QString searchText = {})
{
    PanelKeyState state;
    state.hasTags = true;
    state.searchText = std::move(searchText);
    return state;
}

PanelKeyState inSearch(QString text, bool caretAtEnd, bool hasTags = false, bool hasTokens = false)
{
    PanelKeyState state;
    state.search = PanelKeyState::SearchEditor{text, caretAtEnd};
    state.searchText = text;
    state.hasTags = hasTags;
    state.hasTokens = hasTokens;
    return state;
}

PanelKeyState editing()
{
    PanelKeyState state;
    state.isEditing = true;
    return state;
}

PanelKeyState previewOpen()
{
    PanelKeyState state;
    state.isPreviewOpen = true;
    return state;
}

PanelKeyState folderStrip()
{
    PanelKeyState state;
    state.inFolderNav = true;
    return state;
}

struct Case {
    const char* what;
    PanelKeyPress press;
    PanelKeyState state;
    PanelKeyAction expected;
};

class PanelKeyRouterTable : public ::testing::TestWithParam<Case> { };

TEST_P(PanelKeyRouterTable, Routes)
{
    const Case& c = GetParam();
    const PanelKeyAction action = PanelKeyRouter::route(c.press, c.state);
    EXPECT_EQ(action, c.expected) << c.what << ": got " << describe(action).toStdString() << ", wanted "
                                  << describe(c.expected).toStdString();
}

const Case kCases[] = {
    // Outside the panel nothing is handled, not even the settings chord.
    {"other window, Ctrl+comma", {Code::comma, ",", Mod::command, false}, cardRow(), Kind::passThrough},
    {"other window, Return", {Code::returnKey, "\r", 0, false}, cardRow(), Kind::passThrough},

    // Ctrl+comma opens the settings in every state, but only with Ctrl alone.
    {"settings in the row", key(Code::comma, ",", Mod::command), cardRow(), Kind::openSettings},
    {"settings while editing", key(Code::comma, ",", Mod::command), editing(), Kind::openSettings},
    {"settings with the preview", key(Code::comma, ",", Mod::command), previewOpen(), Kind::openSettings},
    {"settings in the strip", key(Code::comma, ",", Mod::command), folderStrip(), Kind::openSettings},
    {"settings with Caps Lock", key(Code::comma, ",", Mod::command | Mod::capsLock), cardRow(), Kind::passThrough},
    {"settings with Shift", key(Code::comma, "<", Mod::command | Mod::shift), cardRow(), Kind::passThrough},

    // The editor gets every other key.
    {"editing, Escape", key(Code::escape, "\x1b"), editing(), Kind::passThrough},
    {"editing, Return", key(Code::returnKey, "\r"), editing(), Kind::passThrough},
    {"editing, Left", key(Code::left), editing(), Kind::passThrough},
    {"editing, Ctrl+Z", key(Code::z, "z", Mod::command), editing(), Kind::passThrough},

    // The preview closes on Space and Escape and eats the rest.
    {"preview, Space", key(Code::space, " "), previewOpen(), Kind::closePreview},
    {"preview, Escape", key(Code::escape, "\x1b"), previewOpen(), Kind::closePreview},
    {"preview, Return", key(Code::returnKey, "\r"), previewOpen(), Kind::swallow},
    {"preview, letter", key(kA, "a"), previewOpen(), Kind::swallow},
    {"preview, Right", key(Code::right), previewOpen(), Kind::swallow},

    // The folder strip, modifiers ignored.
    {"strip, Left", key(Code::left), folderStrip(), Kind::folderLeft},
    {"strip, Right with Alt", key(Code::right, std::nullopt, Mod::option), folderStrip(), Kind::folderRight},
    {"strip, Down", key(Code::down), folderStrip(), Kind::foldersToGrid},
    {"strip, Return", key(Code::returnKey, "\r"), folderStrip(), Kind::foldersToGrid},
    {"strip, Up", key(Code::up), folderStrip(), Kind::foldersToSearch},
    {"strip, Escape", key(Code::escape, "\x1b"), folderStrip(), Kind::leaveFolders},
    {"strip, letter", key(kA, "a"), folderStrip(), Kind::swallow},

    // "#" opens the tag picker at the start of a word.
    {"# with tags, empty search", key(k3, "#", Mod::shift), withTags(), Kind::openTagPicker},
    {"# without tags", key(k3, "#", Mod::shift), cardRow(), PanelKeyAction::typeIntoSearch("#")},
    {"# after a word", key(k3, "#", Mod::shift), withTags("abc"), PanelKeyAction::typeIntoSearch("#")},
    {"# after a blank", key(k3, "#", Mod::shift), withTags("abc "), Kind::openTagPicker},
    {"# in the field, caret inside", key(k3, "#"), inSearch("", false, true), Kind::passThrough},
    {"# in the field at the end", key(k3, "#"), inSearch("ab\t", true, true), Kind::openTagPicker},
    {"# with Alt in the field", key(k3, "#", Mod::option), inSearch("", true, true), Kind::openTagPicker},
    {"# with Alt in the row, no tags", key(k3, "#", Mod::option), cardRow(), Kind::passThrough},
    {"# with Ctrl", key(k3, "#", Mod::command), withTags(), Kind::passThrough},
    {"# with Super", key(k3, "#", Mod::control), withTags(), Kind::passThrough},

    // The search field.
    {"Backspace, empty, a token", key(Code::backspace, "\b"), inSearch("", true, true, true), Kind::removeLastTagToken},
    {"Backspace, empty, no token", key(Code::backspace, "\b"), inSearch("", true, true, false), Kind::passThrough},
    {"Backspace with text", key(Code::backspace, "\b"), inSearch("a", true, true, true), Kind::passThrough},
    {"Right at the end", key(Code::right), inSearch("abc", true), Kind::enterFolders},
    {"Right inside or over a selection", key(Code::right), inSearch("abc", false), Kind::passThrough},
    {"letter in the field", key(kA, "a"), inSearch("abc", true), Kind::passThrough},

    // The card row.
    {"Z", key(Code::z, "z"), cardRow(), PanelKeyAction::typeIntoSearch("z")},
    {"Shift+Z", key(Code::z, "Z", Mod::shift), cardRow(), PanelKeyAction::typeIntoSearch("Z")},
    {"Caps Lock Z", key(Code::z, "Z", Mod::capsLock), cardRow(), PanelKeyAction::typeIntoSearch("Z")},
    {"Ctrl+Z", key(Code::z, "z", Mod::command), cardRow(), Kind::undoLastEdit},
    {"Ctrl+Shift+Z", key(Code::z, "Z", Mod::command | Mod::shift), cardRow(), Kind::undoLastEdit},
    {"Super+Z", key(Code::z, "z", Mod::control), cardRow(), Kind::passThrough},
    {"Alt+Z", key(Code::z, "z", Mod::option), cardRow(), Kind::passThrough},
    {"Return", key(Code::returnKey, "\r"), cardRow(), Kind::activateSelected},
    {"Shift+Return", key(Code::returnKey, "\r", Mod::shift), cardRow(), Kind::activateSelected},
    {"Space", key(Code::space, " "), cardRow(), Kind::spaceOnSelected},
    {"Backspace", key(Code::backspace, "\b"), cardRow(), Kind::deleteSelected},
    {"Ctrl+Backspace", key(Code::backspace, "\b", Mod::command), cardRow(), Kind::deleteSelected},
    {"Delete", key(Code::forwardDelete, "\x7f"), cardRow(), Kind::deleteSelected},
    {"Escape", key(Code::escape, "\x1b"), cardRow(), Kind::passThrough},
    {"Left", key(Code::left), cardRow(), PanelKeyAction::moveSelection(-1)},
    {"Alt+Left", key(Code::left, std::nullopt, Mod::option), cardRow(), PanelKeyAction::moveSelection(-1)},
    {"Right", key(Code::right), cardRow(), PanelKeyAction::moveSelection(+1)},
    {"Up", key(Code::up), cardRow(), Kind::enterFolders},
    {"Down", key(Code::down), cardRow(), Kind::passThrough},
    {"Tab", key(kTab, "\t"), cardRow(), Kind::passThrough},
    {"Page Up", key(kPageUp), cardRow(), Kind::passThrough},
    {"F5", key(kF5, QString(QChar(0xF708))), cardRow(), Kind::passThrough},
    {"letter q", key(kQ, "q"), cardRow(), PanelKeyAction::typeIntoSearch("q")},
    {"no characters", key(kQ, std::nullopt), cardRow(), Kind::passThrough},
    {"empty characters", key(kQ, QString()), cardRow(), Kind::passThrough},
    {"Ctrl+letter", key(kQ, "q", Mod::command), cardRow(), Kind::passThrough},
    {"a key outside the table", key(Code::none, QStringLiteral("é")), cardRow(), PanelKeyAction::typeIntoSearch("é")},
    {"emoji", key(Code::none, QStringLiteral("😀")), cardRow(), PanelKeyAction::typeIntoSearch("😀")},
};

INSTANTIATE_TEST_SUITE_P(Cases, PanelKeyRouterTable, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(PanelKeyRouter, TypedCharacter)
{
    struct TypedCase {
        std::optional<QString> characters;
        std::uint32_t modifiers;
        std::optional<QString> typed;
    };
    const TypedCase cases[] = {
        {"a", 0, "a"},
        {"A", Mod::shift | Mod::capsLock, "A"},
        {"a", Mod::option, std::nullopt},
        {"a", Mod::control, std::nullopt},
        {"a", Mod::command, std::nullopt},
        {std::nullopt, 0, std::nullopt},
        {"", 0, std::nullopt},
        {"a\x01", 0, std::nullopt},
        {"\x7f", 0, std::nullopt},
        {QString(QChar(0xF700)), 0, std::nullopt},
        {QString(QChar(0xF8FF)), 0, std::nullopt},
        {QString(QChar(0xF900)), 0, QString(QChar(0xF900))},
        {" ", 0, " "},
    };
    for (const TypedCase& c : cases)
        EXPECT_EQ(PanelKeyRouter::typedCharacter(c.characters, c.modifiers), c.typed)
            << c.characters.value_or("<none>").toStdString() << " " << c.modifiers;
}

} // namespace
