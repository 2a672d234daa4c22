#include "design/AccessibleTraits.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace gloamer {

namespace {

// Carries a widget's traits as one of its children, so they go with it.
class TraitsHolder : public QObject {
public:
    TraitsHolder(AccessibleTraits traits, QObject* parent) : QObject(parent), traits(std::move(traits)) { }
    AccessibleTraits traits;
};

TraitsHolder* holderOf(const QWidget& widget)
{
    for (QObject* child : widget.children())
        if (auto* holder = dynamic_cast<TraitsHolder*>(child))
            return holder;
    return nullptr;
}

class TraitsAccessible : public QAccessibleWidget {
public:
    explicit TraitsAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) { }

    QAccessible::Role role() const override
    {
        if (const AccessibleTraits* traits = AccessibleTraits::of(*widget()); traits && traits->role)
            return *traits->role;
        return QAccessibleWidget::role();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget()); button && button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        if (const AccessibleTraits* traits = AccessibleTraits::of(*widget()); traits && traits->selected) {
            state.selectable = true;
            state.selected = *traits->selected;
        }
        if (const AccessibleTraits* traits = AccessibleTraits::of(*widget()); traits && traits->focused) {
            state.focusable = true;
            state.focused = *traits->focused;
        }
        if (const AccessibleTraits* traits = AccessibleTraits::of(*widget()); traits && traits->focusGoesToParent)
            state.focused = false;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty())
            return text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget()))
            return QString(button->text()).remove(u'&');
        if (const auto* label = qobject_cast<const QLabel*>(widget()))
            return label->text();
        return text;
    }

    int childCount() const override
    {
        if (const AccessibleTraits* traits = itemsOwner())
            return int(traits->items().size());
        return QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override
    {
        const AccessibleTraits* traits = itemsOwner();
        if (!traits)
            return QAccessibleWidget::child(index);
        const QList<QWidget*> items = traits->items();
        return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const AccessibleTraits* traits = itemsOwner();
        if (!traits)
            return QAccessibleWidget::indexOfChild(child);
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(traits->items().indexOf(static_cast<QWidget*>(child->object())));
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction() || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget()))
            button->click();
        else if (const AccessibleTraits* traits = AccessibleTraits::of(*widget()); traits && traits->press)
            traits->press();
    }

private:
    const AccessibleTraits* itemsOwner() const
    {
        const AccessibleTraits* traits = AccessibleTraits::of(*widget());
        return traits && traits->items ? traits : nullptr;
    }

    bool pressable() const
    {
        if (qobject_cast<const QAbstractButton*>(widget()))
            return true;
        const AccessibleTraits* traits = AccessibleTraits::of(*widget());
        return traits && traits->press;
    }
};

QAccessibleInterface* traitsAccessible(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    return holderOf(*widget) ? new TraitsAccessible(widget) : nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(traitsAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void AccessibleTraits::set(QWidget& widget, AccessibleTraits traits)
{
    installFactory();
    if (TraitsHolder* holder = holderOf(widget)) {
        holder->traits = std::move(traits);
        return;
    }
    new TraitsHolder(std::move(traits), &widget);
    // An interface made before the traits (a name set first, with a reader listening) would hide them:
    // it is dropped, and the next question builds one that knows them.
    if (QAccessible::isActive())
        if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&widget);
            existing && !dynamic_cast<TraitsAccessible*>(existing))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void AccessibleTraits::setRole(QWidget& widget, QAccessible::Role role)
{
    AccessibleTraits traits = of(widget) ? *of(widget) : AccessibleTraits{};
    traits.role = role;
    set(widget, std::move(traits));
}

void AccessibleTraits::setSelected(QWidget& widget, bool selected)
{
    AccessibleTraits traits = of(widget) ? *of(widget) : AccessibleTraits{};
    const bool changed = traits.selected != selected;
    traits.selected = selected;
    set(widget, std::move(traits));
    if (changed && QAccessible::isActive()) {
        QAccessible::State states;
        states.selected = true;
        QAccessibleStateChangeEvent event(&widget, states);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleTraits::setFocused(QWidget& widget, bool focused)
{
    AccessibleTraits traits = of(widget) ? *of(widget) : AccessibleTraits{};
    const bool changed = traits.focused.value_or(false) != focused;
    traits.focused = focused;
    set(widget, std::move(traits));
    if (!changed || !QAccessible::isActive())
        return;
    if (focused) {
        // The bridge tells the focus that was before that it has lost it.
        QAccessibleEvent event(&widget, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessible::State states;
        states.focused = true;
        QAccessibleStateChangeEvent event(&widget, states);
        QAccessible::updateAccessibility(&event);
    }
}

const AccessibleTraits* AccessibleTraits::of(const QWidget& widget)
{
    const TraitsHolder* holder = holderOf(widget);
    return holder ? &holder->traits : nullptr;
}

} // namespace gloamer
