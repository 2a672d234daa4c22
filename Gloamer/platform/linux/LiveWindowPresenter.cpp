#include "platform/linux/LiveWindowPresenter.h"

#include "platform/Screens.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace gloamer {

namespace {

constexpr const char* kRunningSlide = "gloamer.runningSlide";

QEasingCurve easing(AnimationCurve curve)
{
    // The usual named timing curves as cubic Béziers from (0,0) to (1,1).
    auto bezier = [](QPointF c1, QPointF c2) {
        QEasingCurve e(QEasingCurve::BezierSpline);
        e.addCubicBezierSegment(c1, c2, QPointF(1, 1));
        return e;
    };
    switch (curve) {
    case AnimationCurve::linear:
        return QEasingCurve(QEasingCurve::Linear);
    case AnimationCurve::easeIn:
        return bezier({0.42, 0.0}, {1.0, 1.0});
    case AnimationCurve::easeOut:
        return bezier({0.0, 0.0}, {0.58, 1.0});
    case AnimationCurve::easeInEaseOut:
        return bezier({0.42, 0.0}, {0.58, 1.0});
    }
    return QEasingCurve(QEasingCurve::Linear);
}

// The slide in flight on a window, kept as a child so it dies with the window.
class Slide : public QParallelAnimationGroup {
public:
    Slide(QWidget* window, std::function<void()> onComplete)
        : QParallelAnimationGroup(window), m_onComplete(std::move(onComplete))
    {
        connect(this, &QAbstractAnimation::finished, this, [this] { complete(); });
    }

    // Runs the completion once, whether the slide ended or a newer one replaced it.
    void complete()
    {
        if (auto done = std::exchange(m_onComplete, {}))
            done();
    }

private:
    std::function<void()> m_onComplete;
};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Asks the window manager to show the window on every desktop (sticky). A window manager drops a
// window's desktop and state when the window is withdrawn and reads them when it is mapped, so this
// runs before every show of a hidden window. Without a window manager the properties are inert.
void joinAllDesktopsBeforeMapping(QWidget& window)
{
    if (!joinsAllDesktops(window))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    static const xcb_atom_t desktopAtom = internAtom(c, "_NET_WM_DESKTOP");
    static const xcb_atom_t stateAtom = internAtom(c, "_NET_WM_STATE");
    static const xcb_atom_t stickyAtom = internAtom(c, "_NET_WM_STATE_STICKY");
    const auto id = xcb_window_t(window.winId());

    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // Qt adds its own states at the map and keeps the ones it finds, so the sticky state is added to
    // what is there rather than replacing it.
    bool sticky = false;
    if (xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
        sticky = std::find(atoms, atoms + count, stickyAtom) != atoms + count;
        std::free(reply);
    }
    if (!sticky)
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, stateAtom, XCB_ATOM_ATOM, 32, 1, &stickyAtom);
}

// The server time of the person's last input to a top-level window of the application (a key or button
// press), which Qt keeps as _NET_WM_USER_TIME on the window or on the helper window that
// _NET_WM_USER_TIME_WINDOW names. 0 when unknown.
xcb_timestamp_t lastInputTime(xcb_connection_t* c, xcb_window_t window)
{
    static const xcb_atom_t userTimeWindowAtom = internAtom(c, "_NET_WM_USER_TIME_WINDOW");
    static const xcb_atom_t userTimeAtom = internAtom(c, "_NET_WM_USER_TIME");
    const auto read = [c](xcb_window_t w, xcb_atom_t property, xcb_atom_t type) -> std::optional<uint32_t> {
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    };
    const xcb_window_t holder = read(window, userTimeWindowAtom, XCB_ATOM_WINDOW).value_or(window);
    return read(holder, userTimeAtom, XCB_ATOM_CARDINAL).value_or(0);
}

// Waits for a window to be on the screen and gives it the keyboard at a given time. The X server turns
// the request down when the keyboard has moved since that time, so a later choice of the person wins.
// A child of the window, so it goes with it; gone once the keyboard was asked for or the window hid.
class KeyboardOnceShown : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr const char* name = "gloamer.keyboardOnceShown";

    KeyboardOnceShown(QWidget& window, xcb_window_t openedFrom, xcb_connection_t* c, xcb_timestamp_t time)
        : QObject(&window), m_window(window), m_openedFrom(openedFrom), m_connection(c), m_time(time)
    {
        setObjectName(QLatin1String(name));
        for (QObject* earlier : window.findChildren<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            if (earlier != this)
                delete earlier;
        // The server stamps a change of the window's property with its time now: the moment the
        // window was asked to show, before the person could see it. The answer comes as an event.
        static const xcb_atom_t stampAtom = internAtom(c, "_GLOAMER_SHOWN_AT");
        m_stampAtom = stampAtom;
        // The event names the request it answers: one asked for at an earlier showing is not this one's.
        m_stampRequest = xcb_change_property(
            c, XCB_PROP_MODE_APPEND, xcb_window_t(window.winId()), stampAtom, XCB_ATOM_INTEGER, 32, 0, nullptr)
                             .sequence;
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_window.windowHandle()->installEventFilter(this);
        if (m_window.windowHandle()->isExposed())
            giveWhenDue();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            finish();
        else if (event->type() == QEvent::Expose)
            giveWhenDue();
        return false;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (m_shownAt || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->window == xcb_window_t(m_window.winId()) && change->atom == m_stampAtom
            && change->sequence == uint16_t(m_stampRequest)) {
            m_shownAt = change->time;
            giveWhenDue();
        }
        return false;
    }

private:
    enum class Step { waitingForScreen, waitingForStamp, done };

    void giveWhenDue()
    {
        if (m_step == Step::waitingForScreen && m_window.windowHandle()->isExposed()) {
            // Turned down while the X server cannot yet give the window the keyboard: a window manager
            // may map the window inside a frame it shows only later.
            if (!request(m_time))
                return;
            // A request older than the last focus change is turned down without a word. When the
            // keyboard is still with the window the popover opened from, it most likely moved there by
            // this program's doing (an alert closing) or the window manager's (showing the window), or
            // the popover was opened by no key or click at all (a reader's action).
            if (!withOpener()) {
                finish();
                return;
            }
            m_step = Step::waitingForStamp;
        }
        // The keyboard then passes on as of the window's showing, not as of now: a click the person
        // made on another program once the window showed is newer, and wins even when the window
        // manager handles it only after this. Turned down too, the keyboard came to the opener after
        // the window was asked to show: a window manager late to carry out this program's own request
        // (an alert closing), so it passes on as of now.
        if (m_step == Step::waitingForStamp && m_shownAt) {
            request(m_shownAt);
            if (withOpener())
                request(XCB_CURRENT_TIME);
            finish();
        }
    }

    bool withOpener() const
    {
        xcb_get_input_focus_reply_t* focus
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool with = focus && focus->focus == m_openedFrom;
        std::free(focus);
        return with;
    }

    void finish()
    {
        if (m_step == Step::done)
            return;
        m_step = Step::done;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        deleteLater();
    }

    bool request(xcb_timestamp_t time)
    {
        const xcb_void_cookie_t cookie
            = xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(m_window.winId()), time);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return !error;
    }

    QWidget& m_window;
    xcb_window_t m_openedFrom;
    xcb_connection_t* m_connection;
    xcb_timestamp_t m_time;
    xcb_atom_t m_stampAtom = XCB_ATOM_NONE;
    unsigned int m_stampRequest = 0;
    xcb_timestamp_t m_shownAt = 0;
    Step m_step = Step::waitingForScreen;
};

// Qt holds a window to the least size of its layout, over any geometry asked for, and the window
// manager is told the same: on a small or scaled screen the window would run off the work area it was
// fitted to. Below that size the content scrolls or gives up room, so the frame wins.
void allowFrameSize(QWidget& window, const QSize& size)
{
    const QSize least = window.minimumSize();
    if (least.width() > size.width() || least.height() > size.height())
        window.setMinimumSize(least.boundedTo(size));
}

} // namespace

LiveWindowPresenter::LiveWindowPresenter(const Screens& screens) : m_screens(screens) { }

void LiveWindowPresenter::activateApp()
{
    QWidget* target = QApplication::activeWindow();
    if (!target) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && !w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)
                && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) {
                target = w;
                break;
            }
        }
    }
    if (target) {
        target->raise();
        target->activateWindow();
    }
}

void LiveWindowPresenter::showActivated(QWidget& window)
{
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (!window.isVisible())
        joinAllDesktopsBeforeMapping(window);
    window.show();
    window.raise();
    window.activateWindow();
}

void LiveWindowPresenter::showWithoutFocus(QWidget& window)
{
    if (!window.isVisible()) {
        joinAllDesktopsBeforeMapping(window);
        window.setAttribute(Qt::WA_ShowWithoutActivating, true);
        window.show();
        window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    window.raise();
}

void LiveWindowPresenter::hide(QWidget& window)
{
    window.hide();
}

void LiveWindowPresenter::moveKeyboardTo(QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window.isVisible() || !x11 || !x11->connection()) {
        window.activateWindow();
        return;
    }
    xcb_connection_t* c = x11->connection();
    // The application holds the keyboard, so it may give it to a window of its own (ICCCM 4.1.7).
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window.winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
}

void LiveWindowPresenter::giveKeyboardAsOfInput(QWidget& window, const QWidget& openedFrom)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWidget* from = openedFrom.window();
    const xcb_timestamp_t time = x11 && x11->connection() && window.windowHandle() && from->windowHandle()
        ? lastInputTime(x11->connection(), xcb_window_t(from->winId()))
        : 0;
    if (time == 0) {
        window.activateWindow();
        return;
    }
    new KeyboardOnceShown(window, xcb_window_t(from->winId()), x11->connection(), time);
}

void LiveWindowPresenter::animateSlide(QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
    AnimationCurve curve, std::function<void()> onComplete)
{
    if (auto* running = window.property(kRunningSlide).value<QObject*>()) {
        auto* slide = static_cast<Slide*>(running);
        slide->stop();
        slide->complete();
        slide->deleteLater();
    }

    const QRect target = m_screens.toQt(frame);
    allowFrameSize(window, target.size());
    const double opacity = std::clamp(alpha, 0.0, 1.0);
    const int ms = std::max(0, int(duration.count()));
    if (ms == 0) {
        // Nothing to animate; the completion still comes later, as it does after a real slide.
        window.setProperty(kRunningSlide, QVariant());
        window.setGeometry(target);
        window.setWindowOpacity(opacity);
        if (onComplete)
            QMetaObject::invokeMethod(&window, std::move(onComplete), Qt::QueuedConnection);
        return;
    }
    auto* slide = new Slide(&window, std::move(onComplete));
    window.setProperty(kRunningSlide, QVariant::fromValue<QObject*>(slide));

    const QEasingCurve ease = easing(curve);
    auto* move = new QPropertyAnimation(&window, "geometry", slide);
    move->setStartValue(window.geometry());
    move->setEndValue(target);
    move->setDuration(ms);
    move->setEasingCurve(ease);
    auto* fade = new QPropertyAnimation(&window, "windowOpacity", slide);
    fade->setStartValue(window.windowOpacity());
    fade->setEndValue(opacity);
    fade->setDuration(ms);
    fade->setEasingCurve(ease);

    QPointer<QWidget> guard(&window);
    QObject::connect(slide, &QAbstractAnimation::finished, slide, [guard, slide] {
        if (guard && guard->property(kRunningSlide).value<QObject*>() == slide)
            guard->setProperty(kRunningSlide, QVariant());
        slide->deleteLater();
    });
    slide->start();
}

bool LiveWindowPresenter::isVisible(const QWidget& window) const
{
    return window.isVisible();
}

QRectF LiveWindowPresenter::frame(const QWidget& window) const
{
    return m_screens.fromQt(window.geometry());
}

void LiveWindowPresenter::setFrame(QWidget& window, const QRectF& frame, double alpha)
{
    const QRect target = m_screens.toQt(frame);
    allowFrameSize(window, target.size());
    window.setGeometry(target);
    window.setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
}

} // namespace gloamer
