#include "design/AccessibleParts.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace gloamer {

namespace {

class PartsHolder : public QObject {
public:
    PartsHolder(QAccessible::Role role, AccessibleParts::Describe describe, QObject* parent)
        : QObject(parent), role(role), describe(std::move(describe))
    {
    }
    ~PartsHolder() override { forget({}); }

    // Drops the interfaces of parts not in `keep`.
    void forget(const QSet<QString>& keep)
    {
        for (auto it = ids.begin(); it != ids.end();) {
            if (keep.contains(it.key())) {
                ++it;
                continue;
            }
            if (QAccessible::accessibleInterface(it.value()))
                QAccessible::deleteAccessibleInterface(it.value());
            it = ids.erase(it);
        }
    }

    QAccessible::Role role;
    AccessibleParts::Describe describe;
    QHash<QString, QAccessible::Id> ids;
};

PartsHolder* holderOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    for (QObject* child : widget->children())
        if (auto* holder = dynamic_cast<PartsHolder*>(child))
            return holder;
    return nullptr;
}

std::vector<AccessiblePart> partsOf(const QWidget* widget)
{
    const PartsHolder* holder = holderOf(widget);
    return holder && holder->describe ? holder->describe() : std::vector<AccessiblePart>{};
}

class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(QWidget* owner, QString id) : m_owner(owner), m_id(std::move(id)) { }

    const QString& id() const { return m_id; }
    QWidget* owner() const { return m_owner; }

    bool isValid() const override { return part().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_owner && m_owner->window() ? m_owner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const auto found = part();
        if (!found)
            return {};
        if (kind == QAccessible::Name)
            return found->name;
        if (kind == QAccessible::Description)
            return found->description;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const auto found = part();
        if (!found || !m_owner)
            return {};
        return QRect(m_owner->mapToGlobal(found->rect.topLeft()), found->rect.size());
    }
    QAccessible::Role role() const override
    {
        const auto found = part();
        return found ? found->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto found = part();
        if (!found || !m_owner) {
            state.invalid = true;
            return state;
        }
        // A part scrolled out of its widget is not on show.
        if (!m_owner->isVisible() || !m_owner->rect().intersects(found->rect)) {
            state.invisible = true;
            state.offscreen = true;
        }
        if (found->selected) {
            state.selectable = true;
            state.selected = *found->selected;
        }
        if (found->checked) {
            state.checkable = true;
            state.checked = *found->checked;
        }
        state.focused = found->focused;
        state.disabled = !m_owner->isEnabled();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        const auto found = part();
        return found && found->press ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !m_owner || !m_owner->isEnabled())
            return;
        if (const auto found = part(); found && found->press)
            found->press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<AccessiblePart> part() const
    {
        for (AccessiblePart& each : partsOf(m_owner))
            if (each.id == m_id)
                return std::move(each);
        return std::nullopt;
    }

    QPointer<QWidget> m_owner;
    QString m_id;
};

class PartsOwnerAccessible : public QAccessibleWidget {
public:
    explicit PartsOwnerAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) { }

    QAccessible::Role role() const override
    {
        const PartsHolder* holder = holderOf(widget());
        return holder ? holder->role : QAccessibleWidget::role();
    }
    int childCount() const override { return QAccessibleWidget::childCount() + int(partsOf(widget()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const std::vector<AccessiblePart> parts = partsOf(widget());
        if (index - own >= int(parts.size()))
            return nullptr;
        return partInterface(parts[std::size_t(index - own)].id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const auto* part = dynamic_cast<const PartAccessible*>(child)) {
            const std::vector<AccessiblePart> parts = partsOf(widget());
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (parts[i].id == part->id())
                    return QAccessibleWidget::childCount() + int(i);
            return -1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* focusChild() const override
    {
        for (const AccessiblePart& part : partsOf(widget()))
            if (part.focused)
                return partInterface(part.id);
        return QAccessibleWidget::focusChild();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (const AccessiblePart& part : partsOf(widget()))
            if (part.rect.contains(local))
                return partInterface(part.id);
        return QAccessibleWidget::childAt(x, y);
    }

private:
    QAccessibleInterface* partInterface(const QString& id) const
    {
        PartsHolder* holder = holderOf(widget());
        if (!holder)
            return nullptr;
        if (const auto known = holder->ids.constFind(id); known != holder->ids.cend())
            if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*known))
                return existing;
        auto* part = new PartAccessible(widget(), id);
        holder->ids.insert(id, QAccessible::registerAccessibleInterface(part));
        return part;
    }
};

QAccessibleInterface* partsAccessible(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    return holderOf(widget) ? new PartsOwnerAccessible(widget) : nullptr;
}

} // namespace

void AccessibleParts::install(QWidget& widget, QAccessible::Role role, Describe describe)
{
    static const bool installed = [] {
        QAccessible::installFactory(partsAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    if (PartsHolder* holder = holderOf(&widget)) {
        holder->role = role;
        holder->describe = std::move(describe);
        return;
    }
    new PartsHolder(role, std::move(describe), &widget);
    // An interface made before the parts would hide them for the widget's whole life. Qt makes one as
    // soon as the widget is named, a reader listening or not, and a window built before the
    // accessibility bridge comes up (the island's, a moment after launch) is read once it is: the old
    // one is dropped, and the next question builds one that knows the parts.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&widget);
        existing && !dynamic_cast<PartsOwnerAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void AccessibleParts::focusMoved(QWidget& widget)
{
    if (!QAccessible::isActive() || !holderOf(&widget))
        return;
    QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(&widget);
    if (!owner)
        return;
    if (QAccessibleInterface* part = owner->focusChild(); part && part != owner) {
        QAccessibleEvent event(part, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleParts::focusMovedAfterFocusIn(QWidget& widget)
{
    QMetaObject::invokeMethod(
        &widget,
        [&widget] {
            if (widget.hasFocus())
                focusMoved(widget);
        },
        Qt::QueuedConnection);
}

namespace {

QAccessibleInterface* partNamed(QWidget& widget, const QString& id)
{
    if (!QAccessible::isActive() || !holderOf(&widget))
        return nullptr;
    QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(&widget);
    if (!owner)
        return nullptr;
    for (int i = 0, count = owner->childCount(); i < count; ++i)
        if (auto* part = dynamic_cast<PartAccessible*>(owner->child(i)); part && part->id() == id)
            return part;
    return nullptr;
}

} // namespace

void AccessibleParts::statesChanged(QWidget& widget, const QString& id, QAccessible::State states)
{
    if (QAccessibleInterface* part = partNamed(widget, id)) {
        QAccessibleStateChangeEvent event(part, states);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleParts::renamed(QWidget& widget, const QString& id)
{
    if (QAccessibleInterface* part = partNamed(widget, id)) {
        QAccessibleEvent event(part, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleParts::changed(QWidget& widget)
{
    PartsHolder* holder = holderOf(&widget);
    if (!holder)
        return;
    QSet<QString> present;
    for (const AccessiblePart& part : partsOf(&widget))
        present.insert(part.id);
    holder->forget(present);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(&widget, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace gloamer
