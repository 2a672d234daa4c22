#include "notch/FillAllPanel.h"

#include <QEvent>
#include <QKeyEvent>

#include "core/DebugLog.h"

namespace gloamer {

FillAllPanel::FillAllPanel(QWidget* parent) : PanelWindow(Qt::WindowStaysOnTopHint, parent)
{
    setObjectName(QStringLiteral("FillAllPanel"));
    setWindowTitle(QStringLiteral("Fill All"));
}

void FillAllPanel::setAcceptsKey(bool accepts)
{
    if (accepts == m_acceptsKey)
        return;
    m_acceptsKey = accepts;
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    setAttribute(Qt::WA_ShowWithoutActivating, !accepts);
}

void FillAllPanel::keyPressEvent(QKeyEvent* event)
{
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    const quint32 keyCode = event->nativeScanCode();
    DebugLog::shared().debug(u"fill",
        [keyCode] { return QStringLiteral("panel keyDown reached the responder chain: keyCode=%1").arg(keyCode); });
    PanelWindow::keyPressEvent(event);
}

void FillAllPanel::changeEvent(QEvent* event)
{
    PanelWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && onFocusLost)
        onFocusLost();
}

} // namespace gloamer
