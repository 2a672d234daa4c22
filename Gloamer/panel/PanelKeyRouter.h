#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace gloamer {

// Modifier bits of a panel key press, in the device-independent positions the routing table was
// written against. On X11 Ctrl stands for Command, Alt for Option and Super for Control.
namespace PanelModifier {
inline constexpr std::uint32_t capsLock = 0x10000;
inline constexpr std::uint32_t shift = 0x20000;
inline constexpr std::uint32_t control = 0x40000;
inline constexpr std::uint32_t option = 0x80000;
inline constexpr std::uint32_t command = 0x100000;
inline constexpr std::uint32_t numericPad = 0x200000;
} // namespace PanelModifier

// Key codes the table matches: the program's key codes (the hot-key registrar's table), which name
// the key by the character it carries in the unshifted layout, not by its position.
namespace PanelKeyCode {
inline constexpr std::uint16_t z = 6;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t comma = 43;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t backspace = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t forwardDelete = 117;
inline constexpr std::uint16_t left = 123;
inline constexpr std::uint16_t right = 124;
inline constexpr std::uint16_t down = 125;
inline constexpr std::uint16_t up = 126;
// A key the table has no row for (a key outside the registrar's table).
inline constexpr std::uint16_t none = 0xFFFF;
} // namespace PanelKeyCode

// One key press as the panel's key handler sees it.
struct PanelKeyPress {
    std::uint16_t keyCode = PanelKeyCode::none;
    // The text the press types, modifiers applied; nothing when it types none.
    std::optional<QString> characters;
    std::uint32_t modifierFlags = 0;
    // The press was made in the clipboard panel's window.
    bool inPanel = false;
    bool operator==(const PanelKeyPress&) const = default;
};

// What the routing reads of the panel.
struct PanelKeyState {
    // A text editor of the panel (the search field in practice) has the keyboard.
    struct SearchEditor {
        QString text;
        bool caretAtEnd = false;
        bool operator==(const SearchEditor&) const = default;
    };

    bool isEditing = false;
    bool isPreviewOpen = false;
    bool inFolderNav = false;
    std::optional<SearchEditor> search;
    QString searchText;
    bool hasTags = false;
    // The search field shows at least one tag token.
    bool hasTokens = false;
    bool operator==(const PanelKeyState&) const = default;
};

// What the panel does with one key press.
struct PanelKeyAction {
    enum class Kind {
        moveSelection, // by `step`, -1 or +1
        typeIntoSearch, // appends `text` to the search and gives the search field the keyboard
        passThrough, // the event goes on to the widgets
        swallow,
        openSettings,
        closePreview,
        folderLeft,
        folderRight,
        foldersToGrid,
        foldersToSearch,
        leaveFolders, // leaves the folder strip and lets the event go on
        openTagPicker,
        enterFolders,
        removeLastTagToken,
        activateSelected,
        spaceOnSelected,
        deleteSelected,
        undoLastEdit,
    };

    PanelKeyAction(Kind kind = Kind::passThrough) : kind(kind) { }
    static PanelKeyAction moveSelection(int step);
    static PanelKeyAction typeIntoSearch(const QString& text);

    // Whether the handler hands the event back to the widgets after carrying out the action.
    bool passesEventOn() const { return kind == Kind::passThrough || kind == Kind::leaveFolders; }

    Kind kind;
    int step = 0;
    QString text;
    bool operator==(const PanelKeyAction&) const = default;
};

// A short name for logs and test output ("moveSelection(-1)").
QString describe(const PanelKeyAction& action);

// Every key press in the panel is decided here, from the press and the panel's state alone.
namespace PanelKeyRouter {

PanelKeyAction route(const PanelKeyPress& press, const PanelKeyState& state);

// The text a press would type into the search: nothing with Command, Control or Option held, for an
// empty text, or for one holding a control character.
std::optional<QString> typedCharacter(const std::optional<QString>& characters, std::uint32_t modifiers);

} // namespace PanelKeyRouter

} // namespace gloamer
