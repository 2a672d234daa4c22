#include "platform/linux/LiveAccessoryMode.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

namespace gloamer {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    auto cookie = xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

bool wantsNoTaskbarEntry(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

} // namespace

class LiveAccessoryMode::ShowFilter : public QObject {
public:
    ShowFilter()
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 ? x11->connection() : nullptr;
        if (!m_connection)
            return;
        m_state = internAtom(m_connection, "_NET_WM_STATE");
        m_skipTaskbar = internAtom(m_connection, "_NET_WM_STATE_SKIP_TASKBAR");
        m_skipPager = internAtom(m_connection, "_NET_WM_STATE_SKIP_PAGER");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (wantsNoTaskbarEntry(w))
                markUnmapped(*w);
        }
        return false;
    }

    // The show event comes before Qt maps the window; Qt merges its own states into the property.
    void markUnmapped(QWidget& w)
    {
        if (!m_connection || !m_state)
            return;
        const xcb_window_t window = xcb_window_t(w.winId());
        std::vector<xcb_atom_t> atoms;
        auto cookie = xcb_get_property(m_connection, 0, window, m_state, XCB_ATOM_ATOM, 0, 64);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr)) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
            }
            free(reply);
        }
        for (xcb_atom_t a : {m_skipTaskbar, m_skipPager})
            if (a && std::ranges::find(atoms, a) == atoms.end())
                atoms.push_back(a);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_state, XCB_ATOM_ATOM, 32,
            std::uint32_t(atoms.size()), atoms.data());
        xcb_flush(m_connection);
    }

    // A window already on screen is changed through the window manager.
    void markMapped(QWidget& w)
    {
        if (!m_connection || !m_state)
            return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(w.winId());
        message.type = m_state;
        message.data.data32[0] = 1; // _NET_WM_STATE_ADD
        message.data.data32[1] = m_skipTaskbar;
        message.data.data32[2] = m_skipPager;
        message.data.data32[3] = 1; // normal application
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t m_skipPager = XCB_ATOM_NONE;
    xcb_window_t m_root = 0;
};

LiveAccessoryMode::LiveAccessoryMode() = default;

LiveAccessoryMode::~LiveAccessoryMode()
{
    if (m_filter && qApp)
        qApp->removeEventFilter(m_filter.get());
}

void LiveAccessoryMode::enter()
{
    if (m_filter)
        return;
    QApplication::setQuitOnLastWindowClosed(false);
    m_filter = std::make_unique<ShowFilter>();
    qApp->installEventFilter(m_filter.get());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && wantsNoTaskbarEntry(w))
            m_filter->markMapped(*w);
}

} // namespace gloamer
