#include "panel/PanelKeyRouter.h"

#include <QList>
#include <QStringView>

namespace gloamer {

using Kind = PanelKeyAction::Kind;

PanelKeyAction PanelKeyAction::moveSelection(int step)
{
    PanelKeyAction action(Kind::moveSelection);
    action.step = step;
    return action;
}

PanelKeyAction PanelKeyAction::typeIntoSearch(const QString& text)
{
    PanelKeyAction action(Kind::typeIntoSearch);
    action.text = text;
    return action;
}

QString describe(const PanelKeyAction& action)
{
    static const char* const names[]
        = {"moveSelection", "typeIntoSearch", "passThrough", "swallow", "openSettings", "closePreview", "folderLeft",
            "folderRight", "foldersToGrid", "foldersToSearch", "leaveFolders", "openTagPicker", "enterFolders",
            "removeLastTagToken", "activateSelected", "spaceOnSelected", "deleteSelected", "undoLastEdit"};
    const QString name = QString::fromLatin1(names[int(action.kind)]);
    switch (action.kind) {
    case Kind::moveSelection:
        return QStringLiteral("%1(%2)").arg(name).arg(action.step);
    case Kind::typeIntoSearch:
        return QStringLiteral("%1(\"%2\")").arg(name, action.text);
    default:
        return name;
    }
}

namespace PanelKeyRouter {

namespace {

constexpr std::uint32_t commandControlOption = PanelModifier::command | PanelModifier::control | PanelModifier::option;

bool endsInWhitespace(QStringView text)
{
    if (text.isEmpty())
        return true;
    const char32_t last = text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate()
        ? QChar::surrogateToUcs4(text[text.size() - 2], text.back())
        : char32_t(text.back().unicode());
    return QChar::isSpace(last);
}

// The "#" that opens the tag picker instead of being typed.
bool opensTagPicker(const PanelKeyPress& press, const PanelKeyState& state)
{
    if (press.modifierFlags & (PanelModifier::command | PanelModifier::control))
        return false;
    if (press.characters != QStringLiteral("#") || !state.hasTags)
        return false;
    const QString& text = state.search ? state.search->text : state.searchText;
    const bool caretAtEnd = state.search ? state.search->caretAtEnd : true;
    return caretAtEnd && endsInWhitespace(text);
}

PanelKeyAction inFolderStrip(std::uint16_t keyCode)
{
    switch (keyCode) {
    case PanelKeyCode::left:
        return Kind::folderLeft;
    case PanelKeyCode::right:
        return Kind::folderRight;
    case PanelKeyCode::down:
    case PanelKeyCode::returnKey:
        return Kind::foldersToGrid;
    case PanelKeyCode::up:
        return Kind::foldersToSearch;
    case PanelKeyCode::escape:
        return Kind::leaveFolders;
    default:
        return Kind::swallow;
    }
}

PanelKeyAction inSearchEditor(const PanelKeyPress& press, const PanelKeyState& state)
{
    if (press.keyCode == PanelKeyCode::backspace && state.search->text.isEmpty() && state.hasTokens)
        return Kind::removeLastTagToken;
    if (press.keyCode == PanelKeyCode::right && state.search->caretAtEnd)
        return Kind::enterFolders;
    return Kind::passThrough;
}

PanelKeyAction inCardRow(const PanelKeyPress& press)
{
    switch (press.keyCode) {
    case PanelKeyCode::z:
        if (press.modifierFlags & PanelModifier::command)
            return Kind::undoLastEdit;
        break;
    case PanelKeyCode::returnKey:
        return Kind::activateSelected;
    case PanelKeyCode::space:
        return Kind::spaceOnSelected;
    case PanelKeyCode::backspace:
    case PanelKeyCode::forwardDelete:
        return Kind::deleteSelected;
    case PanelKeyCode::escape:
        return Kind::passThrough; // the panel's own Escape hides it
    case PanelKeyCode::left:
        return PanelKeyAction::moveSelection(-1);
    case PanelKeyCode::right:
        return PanelKeyAction::moveSelection(+1);
    case PanelKeyCode::up:
        return Kind::enterFolders;
    default:
        break;
    }
    if (press.modifierFlags & commandControlOption)
        return Kind::passThrough;
    if (const std::optional<QString> typed = typedCharacter(press.characters, press.modifierFlags))
        return PanelKeyAction::typeIntoSearch(*typed);
    return Kind::passThrough;
}

} // namespace

std::optional<QString> typedCharacter(const std::optional<QString>& characters, std::uint32_t modifiers)
{
    if (modifiers & commandControlOption)
        return std::nullopt;
    if (!characters || characters->isEmpty())
        return std::nullopt;
    for (const char32_t c : characters->toUcs4())
        if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF))
            return std::nullopt;
    return characters;
}

PanelKeyAction route(const PanelKeyPress& press, const PanelKeyState& state)
{
    if (!press.inPanel)
        return Kind::passThrough;
    // Before the editing row, so the settings open even while a card is being edited.
    if (press.keyCode == PanelKeyCode::comma && press.modifierFlags == PanelModifier::command)
        return Kind::openSettings;
    if (state.isEditing)
        return Kind::passThrough;
    if (state.isPreviewOpen)
        return press.keyCode == PanelKeyCode::space || press.keyCode == PanelKeyCode::escape ? Kind::closePreview
                                                                                             : Kind::swallow;
    if (state.inFolderNav)
        return inFolderStrip(press.keyCode);
    if (opensTagPicker(press, state))
        return Kind::openTagPicker;
    if (state.search)
        return inSearchEditor(press, state);
    return inCardRow(press);
}

} // namespace PanelKeyRouter

} // namespace gloamer
