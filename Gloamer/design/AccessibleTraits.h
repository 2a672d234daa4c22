#pragma once

#include <QAccessible>

#include <QList>

#include <functional>
#include <optional>

class QWidget;

namespace gloamer {

// What a painted widget is to assistive technologies when its class says too little: a plain widget
// drawn as a card that toggles is a button, a label that heads a group is a heading, a sidebar entry
// that stands for the pane on show is a selected tab. Set before the widget is first shown; the
// widget keeps its own name, description, focus and (for a button) its press action.
struct AccessibleTraits {
    std::optional<QAccessible::Role> role;
    // A choice among others: reported selectable, and selected when this is true.
    std::optional<bool> selected;
    // What "press" does for a widget that is not a button.
    std::function<void()> press;
    // The children a reader is told of, in the order it reads them; unset: every child widget, in the
    // order they are stacked. A row that keeps spare and leaving widgets names only the items it shows,
    // in their order on screen (it raises the card it draws above its neighbours).
    std::function<QList<QWidget*>()> items = {};
    // An item the keyboard acts on while its container holds the focus (the chosen card of a row):
    // reported focusable, and focused when this is true.
    std::optional<bool> focused = {};
    // A part that hands the keyboard to its parent (a scroll area's viewport): the parent reads as
    // focused, and the part never does.
    bool focusGoesToParent = false;

    static void set(QWidget& widget, AccessibleTraits traits);
    static void setRole(QWidget& widget, QAccessible::Role role);
    // Changes the selected state, telling assistive technologies.
    static void setSelected(QWidget& widget, bool selected);
    // Changes the focused state; an item that gains it is announced as the focus.
    static void setFocused(QWidget& widget, bool focused);
    // The traits set on `widget`; none when nothing was set.
    static const AccessibleTraits* of(const QWidget& widget);
};

} // namespace gloamer
