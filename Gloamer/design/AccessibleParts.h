#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace gloamer {

// The parts a widget paints itself (the pills of a strip, the rows of a painted list) shown to
// assistive technologies as children of the widget, each with its role, name, place and states, and
// pressed as a click on it would. The widget describes its parts afresh on every question.
struct AccessiblePart {
    // Stays the same while the part stands for the same thing (a folder's id, a row's id).
    QString id;
    QAccessible::Role role = QAccessible::PushButton;
    QString name;
    QString description;
    // In the widget's coordinates.
    QRect rect;
    std::optional<bool> selected;
    std::optional<bool> checked;
    bool focused = false;
    std::function<void()> press;
};

struct AccessibleParts {
    using Describe = std::function<std::vector<AccessiblePart>()>;
    // `widget` reads as `role` named by its own accessible name, its children being its child widgets
    // and then the parts `describe` lists.
    static void install(QWidget& widget, QAccessible::Role role, Describe describe);
    // Tells assistive technologies that the parts changed (added, removed, renamed, selected).
    static void changed(QWidget& widget);
    // Tells assistive technologies the keyboard is on the part now described as focused.
    static void focusMoved(QWidget& widget);
    // The same from the widget's focusInEvent: the widget's own focus event goes out after the handler,
    // so the part's follows it, at the next turn of the event loop.
    static void focusMovedAfterFocusIn(QWidget& widget);
    // Tells assistive technologies that the part `id` changed the given states (checked, selected...).
    static void statesChanged(QWidget& widget, const QString& id, QAccessible::State states);
    // Tells assistive technologies that the part `id` reads under another name now.
    static void renamed(QWidget& widget, const QString& id);
};

} // namespace gloamer
