#include "platform/linux/LiveCompositor.h"

#include "platform/linux/XFixesNotice.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>
#include <xcb/xcb.h>

#include <vector>

namespace gloamer {

LiveCompositor::LiveCompositor(QObject* parent) : Compositor(parent)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    Display* display = x11->display();
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Region shapes need XFixes 2.
    if (!XFixesQueryExtension(display, &m_xfixesEventBase, &errorBase) || !XFixesQueryVersion(display, &major, &minor)
        || major < 2)
        return;
    m_display = display;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    m_selection = XInternAtom(display, name.constData(), False);
    // Qt watches the same selection on its connection for its own use; the mask is the one it sets.
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), m_selection,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
            | XFixesSelectionClientCloseNotifyMask);
    m_compositing = XGetSelectionOwner(display, m_selection) != None;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

LiveCompositor::~LiveCompositor()
{
    if (m_display && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool LiveCompositor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_xfixesEventBase + XFixesSelectionNotify)
        return false;
    const auto* notify = static_cast<const XFixesSelectionNotice*>(message);
    if (notify->selection != m_selection)
        return false;
    // A manager that quits or dies leaves the selection without owner: the notice then names none.
    const bool compositing = notify->subtype == XFixesSetSelectionOwnerNotify && notify->owner != None;
    // Outside the filter: the windows reshaping to the news talk to the server.
    QMetaObject::invokeMethod(
        this, [this, compositing] { setCompositing(compositing); }, Qt::QueuedConnection);
    return false;
}

void LiveCompositor::setCompositing(bool compositing)
{
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    emit compositingChanged(compositing);
}

void LiveCompositor::setInputShape(QWidget& window, const QRegion& region)
{
    if (!m_display || !window.testAttribute(Qt::WA_WState_Created) || !window.internalWinId())
        return;
    const qreal ratio = window.devicePixelRatioF();
    XserverRegion shape = None;
    if (!region.isEmpty()) {
        std::vector<XRectangle> rectangles;
        rectangles.reserve(std::size_t(region.rectCount()));
        for (const QRect& r : region) {
            const QRect native(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
            rectangles.push_back(XRectangle{short(native.x()), short(native.y()), (unsigned short)(native.width()),
                (unsigned short)(native.height())});
        }
        shape = XFixesCreateRegion(m_display, rectangles.data(), int(rectangles.size()));
    }
    XFixesSetWindowShapeRegion(m_display, Window(window.internalWinId()), ShapeInput, 0, 0, shape);
    if (shape != None)
        XFixesDestroyRegion(m_display, shape);
    XFlush(m_display);
}

} // namespace gloamer
