#include "platform/linux/LiveScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace gloamer {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit items of a window property; empty when it is missing or the window is gone.
std::vector<uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    if (property == XCB_ATOM_NONE)
        return values;
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 64), &error));
    std::free(error);
    if (!reply || reply->format != 32)
        return values;
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    values.assign(items, items + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

// The top-level window holding `window` (itself when it is one), XCB_NONE when there is none.
xcb_window_t topLevel(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
    for (int depth = 0; depth < 64 && window != XCB_NONE && window != root; ++depth) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error));
        std::free(error);
        if (!tree)
            return XCB_NONE;
        if (tree->parent == root)
            return window;
        window = tree->parent;
    }
    return XCB_NONE;
}

// The frame, in device pixels of the whole X screen, of a top-level window the user sees. Nothing
// when it is gone or not on screen, or when it is the desktop itself, which spans every monitor.
std::optional<QRect> shownFrame(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
    if (window == XCB_NONE || window == root)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &error));
    std::free(std::exchange(error, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    const xcb_atom_t desktopType = internAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
    for (uint32_t type : cardinals(connection, window, internAtom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM))
        if (desktopType != XCB_ATOM_NONE && type == desktopType)
            return std::nullopt;

    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error));
    std::free(std::exchange(error, nullptr));
    const Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), &error));
    std::free(std::exchange(error, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    QRect frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // The decorations the window manager adds around the client: left, right, top, bottom.
    if (const auto extents
        = cardinals(connection, window, internAtom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        extents.size() == 4)
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    return frame;
}

// The frame of the window that holds the keyboard: the window manager's active window, else (no
// window manager, or a property naming a window that has gone) the top-level window holding the
// input focus.
std::optional<QRect> keyboardWindowFrame()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const xcb_window_t root = screen->root;
    if (const auto active = cardinals(connection, root, internAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        !active.empty())
        if (auto frame = shownFrame(connection, root, active.front()))
            return frame;
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), &error));
    std::free(error);
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    return shownFrame(connection, root, topLevel(connection, root, focus->focus));
}

// A screen's area in device pixels. Qt keeps a scaled screen's top-left corner where the X server
// puts it and divides only its size.
QRect nativeGeometry(const QScreen& screen)
{
    const QRect logical = screen.geometry();
    const double ratio = screen.devicePixelRatio();
    return QRect(logical.topLeft(),
        QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))));
}

// The screen showing the middle of `frame` (device pixels); when the middle falls between screens,
// the one showing most of it.
QScreen* screenShowing(const QRect& frame)
{
    const QPoint centre = frame.center();
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = nativeGeometry(*screen);
        if (area.contains(centre))
            return screen;
        const QRect shared = area.intersected(frame);
        const qint64 sharedArea = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (sharedArea > bestArea) {
            best = screen;
            bestArea = sharedArea;
        }
    }
    return best;
}

} // namespace

LiveScreens::LiveScreens(QObject* parent) : Screens(parent)
{
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &Screens::screensChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &Screens::screensChanged);
}

void LiveScreens::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::screensChanged);
}

ScreenInfo LiveScreens::info(const QScreen& screen) const
{
    return ScreenInfo{
        screen.name(), fromQt(screen.geometry()), fromQt(screen.availableGeometry()), screen.devicePixelRatio()};
}

std::vector<ScreenInfo> LiveScreens::screens() const
{
    std::vector<ScreenInfo> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        result.push_back(info(*primary));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            result.push_back(info(*screen));
    return result;
}

// X11 has no "key screen": the keyboard's window stands for it. The pointer may rest on another
// monitor than the one the user types on; it only decides when no window holds the keyboard.
std::optional<ScreenInfo> LiveScreens::mainScreen() const
{
    if (const auto frame = keyboardWindowFrame())
        if (QScreen* screen = screenShowing(*frame))
            return info(*screen);
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return info(*screen);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return info(*primary);
    return std::nullopt;
}

QRect LiveScreens::primaryQtGeometry() const
{
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->geometry();
    return QRect(0, 0, 1440, 900);
}

} // namespace gloamer
