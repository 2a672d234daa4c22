#include "panel/ClipboardPanel.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace gloamer {

ClipboardPanel::ClipboardPanel(QWidget* parent) : PanelWindow(Qt::WindowStaysOnTopHint, parent)
{
    setObjectName(QStringLiteral("ClipboardPanel"));
    setWindowTitle(QStringLiteral("Gloamer"));
}

bool ClipboardPanel::appHoldsKey() const
{
    return isActiveWindow() || QApplication::activeWindow() != nullptr;
}

void ClipboardPanel::changeEvent(QEvent* event)
{
    PanelWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        checkFocusLater();
}

void ClipboardPanel::checkFocusLater()
{
    QPointer<ClipboardPanel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || self->appHoldsKey())
                return;
            self->cancel();
        },
        Qt::QueuedConnection);
}

void ClipboardPanel::regainKeyAfterPickerClosed(bool closedFromInside)
{
    QPointer<ClipboardPanel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, closedFromInside] {
            if (!self || self->appHoldsKey())
                return;
            if (closedFromInside) {
                self->raise();
                self->activateWindow();
            } else {
                self->cancel();
            }
        },
        Qt::QueuedConnection);
}

} // namespace gloamer
