#include "design/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace gloamer {

namespace {
QAccessibleInterface* scrollAreaAccessible(const QString& className, QObject* object)
{
    // Only where the class itself is Qt's plain scroll area: text editors, item views and the
    // program's own lists have interfaces of their own, found before this one.
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}
} // namespace

ScrollAreaAccessible::ScrollAreaAccessible(QWidget* scrollArea) : QAccessibleWidget(scrollArea, QAccessible::Client) { }

void ScrollAreaAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

QWidgetList ScrollAreaAccessible::children() const
{
    QWidgetList list;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget());
    if (!area)
        return list;
    if (QWidget* viewport = area->viewport())
        list.append(viewport);
    // A scroll bar is read inside the container the scroll area keeps it in.
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        if (bar && bar->isVisible() && bar->parentWidget())
            list.append(bar->parentWidget());
    if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
        list.append(corner);
    return list;
}

int ScrollAreaAccessible::childCount() const
{
    return int(children().size());
}

QAccessibleInterface* ScrollAreaAccessible::child(int index) const
{
    const QWidgetList list = children();
    return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object())
        return -1;
    return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
}

} // namespace gloamer
