#include "platform/linux/LiveKeyboardGrab.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace gloamer {

namespace {
xcb_connection_t* connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

LiveKeyboardGrab::~LiveKeyboardGrab()
{
    release();
}

bool LiveKeyboardGrab::grab(QWindow& window)
{
    xcb_connection_t* conn = connection();
    if (!conn)
        return false;
    release();
    const auto cookie = xcb_grab_keyboard(
        conn, 1, xcb_window_t(window.winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(conn, cookie, nullptr);
    m_grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return m_grabbed;
}

void LiveKeyboardGrab::release()
{
    if (!m_grabbed)
        return;
    m_grabbed = false;
    if (xcb_connection_t* conn = connection()) {
        xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
        xcb_flush(conn);
    }
}

} // namespace gloamer
