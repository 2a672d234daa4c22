#include "design/AccessiblePopups.h"

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QList>
#include <QWindow>

namespace gloamer {

namespace {

bool standsAlone(QAccessibleInterface& root)
{
    switch (root.role()) {
    case QAccessible::PopupMenu:
    case QAccessible::Dialog:
    case QAccessible::Window:
    case QAccessible::AlertMessage:
        break;
    default:
        return false;
    }
    QAccessibleInterface* parent = root.parent();
    return !parent || (parent->role() != QAccessible::PopupMenu && parent->role() != QAccessible::MenuBar);
}

QList<QAccessibleInterface*> shownPopups()
{
    QList<QAccessibleInterface*> popups;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() != Qt::Popup || !window->isVisible())
            continue;
        QAccessibleInterface* root = window->accessibleRoot();
        if (root && root->isValid() && root->object() && standsAlone(*root))
            popups.append(root);
    }
    return popups;
}

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(shownPopups().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        return shownPopups().value(index - windows);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const int window = QAccessibleApplication::indexOfChild(child); window >= 0)
            return window;
        const int popup = int(shownPopups().indexOf(child));
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + popup;
    }
};

QAccessibleInterface* applicationAccessible(const QString&, QObject* object)
{
    return object && object == QCoreApplication::instance() ? new ApplicationAccessible : nullptr;
}

} // namespace

void AccessiblePopups::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(applicationAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace gloamer
