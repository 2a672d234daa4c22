#include "panel/ClipboardPanel.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>

namespace gloamer {

ClipboardPanel::ClipboardPanel(QWidget* parent) : PanelWindow(Qt::WindowStaysOnTopHint, parent)
{
    setObjectName(QStringLiteral("ClipboardPanel"));
    setWindowTitle(QStringLiteral("Gloamer"));
    // A monitor taken away (or made smaller) while the panel shows would leave it where no monitor is,
    // out of the pointer's reach until Escape: it goes, as when the user turns to another window.
    connect(qApp, &QGuiApplication::screenRemoved, this, &ClipboardPanel::checkOnScreenLater);
    const auto follow = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &ClipboardPanel::checkOnScreenLater);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, follow);
}

void ClipboardPanel::checkOnScreenLater()
{
    // The toolkit moves the windows of a removed screen only once its signal is out.
    QPointer<ClipboardPanel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->isVisible())
                return;
            const QRect frame = self->geometry();
            for (QScreen* screen : QGuiApplication::screens())
                if (screen->geometry().intersects(frame))
                    return;
            self->cancel();
        },
        Qt::QueuedConnection);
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
