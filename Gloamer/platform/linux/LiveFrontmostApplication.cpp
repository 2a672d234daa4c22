#include "platform/linux/LiveFrontmostApplication.h"

#include "platform/TerminalRecognition.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace gloamer {

namespace {

// The desktop entry found for a window: its id, its name, and its Categories as written; no id when
// none was found.
struct DesktopEntry {
    std::optional<QString> id;
    QString name;
    QString categories;
};

} // namespace

struct LiveFrontmostApplication::X11 {
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr; // the same connection, for questions asked together
    Window root = 0;
    // A display of several X screens (:0.0, :0.1), each with its own root and window manager.
    bool severalScreens = false;
    Atom netActiveWindow = 0;
    Atom netWmPid = 0;
    Atom gtkApplicationId = 0;
    Atom kdeDesktopFile = 0;
    Atom utf8String = 0;
    Atom netWmName = 0;
    mutable QHash<QString, DesktopEntry> desktopEntries; // by WM_CLASS
    // Whether a process draws with VTE, by process id and X class (a reused id is another program).
    mutable QHash<QString, bool> vteProcesses;
};

namespace {

// X errors on a window that vanished between two requests must not abort the process.
int (*g_previousHandler)(Display*, XErrorEvent*) = nullptr;
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

struct ErrorTrap {
    explicit ErrorTrap(Display* display) : display(display)
    {
        XSync(display, False);
        g_previousHandler = XSetErrorHandler(ignoreErrors);
    }
    ~ErrorTrap()
    {
        XSync(display, False);
        XSetErrorHandler(g_previousHandler);
    }
    Display* display;
};

std::optional<QByteArray> windowProperty(Display* display, Window window, Atom name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &actualType, &format, &count, &after, &bytes)
            != Success
        || !bytes) {
        return std::nullopt;
    }
    QByteArray result;
    if (actualType != None) {
        const int unit = format == 32 ? int(sizeof(long)) : format / 8;
        result = QByteArray(reinterpret_cast<const char*>(bytes), int(count) * unit);
    }
    XFree(bytes);
    if (actualType == None)
        return std::nullopt;
    return result;
}

std::optional<unsigned long> cardinal(Display* display, Window window, Atom name, Atom type)
{
    const auto bytes = windowProperty(display, window, name, type);
    if (!bytes || bytes->size() < int(sizeof(long)))
        return std::nullopt;
    return *reinterpret_cast<const unsigned long*>(bytes->constData());
}

// The top-level window (a child of the root) holding `window`.
// A window manager frames clients: the properties live on the client window inside the frame.
Window clientWithClass(Display* display, Window window, int depth = 0)
{
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return window;
    }
    if (depth > 3)
        return 0;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = clientWithClass(display, children[i], depth + 1);
    if (children)
        XFree(children);
    return found;
}

DesktopEntry desktopEntryFor(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const QByteArray file = (candidate + QStringLiteral(".desktop")).toUtf8();
        GDesktopAppInfo* info = g_desktop_app_info_new(file.constData());
        if (!info)
            continue;
        const char* name = g_app_info_get_name(G_APP_INFO(info));
        const char* categories = g_desktop_app_info_get_categories(info);
        DesktopEntry entry{candidate, name ? QString::fromUtf8(name) : QString(),
            categories ? QString::fromUtf8(categories) : QString()};
        g_object_unref(info);
        return entry;
    }
    return {};
}

// A process of another user (or one gone meanwhile) keeps its map to itself: it then counts as not
// drawing with VTE.
bool drawsWithVte(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && TerminalRecognition::mapsVte(maps.readAll());
}

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// A descriptor that becomes readable when the process ends; -1 with errno set when there is none.
int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

LiveFrontmostApplication::LiveFrontmostApplication(Scheduler& scheduler, QObject* parent)
    : FrontmostApplication(parent), m_x(std::make_unique<X11>()), m_scheduler(scheduler)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    Display* display = x11->display();
    m_x->display = display;
    m_x->connection = x11->connection();
    m_x->root = DefaultRootWindow(display);
    m_x->severalScreens = ScreenCount(display) > 1;
    m_x->netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    m_x->netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    m_x->gtkApplicationId = XInternAtom(display, "_GTK_APPLICATION_ID", False);
    m_x->kdeDesktopFile = XInternAtom(display, "_KDE_NET_WM_DESKTOP_FILE", False);
    m_x->utf8String = XInternAtom(display, "UTF8_STRING", False);
    m_x->netWmName = XInternAtom(display, "_NET_WM_NAME", False);

    // Add PropertyChangeMask to the mask Qt already selected on the root window, without dropping it.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, m_x->root, &attributes))
        XSelectInput(display, m_x->root, attributes.your_event_mask | PropertyChangeMask);
    XFlush(display);
    QCoreApplication::instance()->installNativeEventFilter(this);
    const NativeWindowId active = activeWindow();
    const std::optional<RunningApplication> app = applicationOf(active);
    m_lastActive = {active, app ? app->pid : 0};
}

LiveFrontmostApplication::~LiveFrontmostApplication()
{
    if (m_x->display && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool LiveFrontmostApplication::isAvailable() const
{
    return m_x->display != nullptr;
}

qint64 LiveFrontmostApplication::ownPid() const
{
    return qint64(::getpid());
}

bool LiveFrontmostApplication::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
        const xcb_window_t window = type == XCB_UNMAP_NOTIFY
            ? static_cast<const xcb_unmap_notify_event_t*>(message)->window
            : static_cast<const xcb_destroy_notify_event_t*>(message)->window;
        if (m_watchedWindow != 0 && window == xcb_window_t(m_watchedWindow)) {
            m_watchedWindow = 0;
            // The next client often gets the same id, and the window manager announces it under the
            // value the property already holds: that is a window of its own, not the one that went.
            if (m_lastActive.window == NativeWindowId(window))
                m_lastActive = {};
            m_scheduler.post(this, [this] { emit activeWindowGone(); });
        }
        return false;
    }
    if (type != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->window == m_x->root && notify->atom == m_x->netActiveWindow) {
        // Reading properties inside the filter would re-enter the connection; do it at the next turn.
        m_scheduler.post(this, [this] { activeWindowChanged(); });
    }
    return false;
}

NativeWindowId LiveFrontmostApplication::activeWindow() const
{
    xcb_connection_t* connection = m_x->connection;
    if (!m_x->display || !connection)
        return 0;
    // Checked before every synthetic key of a fill: both questions go out together, and xcb hands a
    // window that vanished back as an error of its own reply, with no error handler to swap around.
    const xcb_get_property_cookie_t activeAsked = xcb_get_property(
        connection, 0, xcb_window_t(m_x->root), xcb_atom_t(m_x->netActiveWindow), XCB_ATOM_WINDOW, 0, 1);
    const xcb_get_input_focus_cookie_t focusAsked = xcb_get_input_focus(connection);
    // Errors come back here, never to the event queue (where Qt would log them).
    xcb_generic_error_t* error = nullptr;
    const auto noError = [&error] { free(std::exchange(error, nullptr)); };
    xcb_window_t active = XCB_NONE;
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, activeAsked, &error)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        free(reply);
    }
    noError();
    xcb_window_t focus = XCB_NONE;
    if (xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, focusAsked, &error)) {
        focus = reply->focus;
        free(reply);
    }
    noError();
    // Each X screen's window manager keeps an active window of its own, so while the keyboard is on
    // another screen this one's still names the window last used here: a paste would go back there,
    // to a screen the user is not looking at. The input focus, one for the whole display, says which
    // screen is in use.
    if (m_x->severalScreens && focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT)
        if (const std::optional<NativeWindowId> elsewhere = topLevelOnAnotherScreen(focus))
            return *elsewhere;
    if (active != XCB_NONE)
        return windowExists(active) ? NativeWindowId(active) : 0;
    // No window manager: whoever holds the input focus is the active window.
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    xcb_window_t current = focus;
    for (int depth = 0; depth < 64 && current != XCB_NONE && current != xcb_window_t(m_x->root); ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), &error);
        noError();
        if (!tree)
            return 0;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == xcb_window_t(m_x->root))
            return NativeWindowId(current);
        current = parent;
    }
    return 0;
}

std::optional<NativeWindowId> LiveFrontmostApplication::topLevelOnAnotherScreen(std::uint32_t window) const
{
    xcb_connection_t* connection = m_x->connection;
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error);
    free(error);
    if (!tree)
        return std::nullopt;
    const xcb_window_t root = tree->root;
    free(tree);
    if (root == xcb_window_t(m_x->root))
        return std::nullopt;
    // That screen's window manager names its application's window, as this screen's does.
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, root, xcb_atom_t(m_x->netActiveWindow), XCB_ATOM_WINDOW, 0, 1), &error)) {
        xcb_window_t active = XCB_NONE;
        if (reply->format == 32 && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        free(reply);
        if (active != XCB_NONE)
            return windowExists(active) ? NativeWindowId(active) : 0;
    }
    free(std::exchange(error, nullptr));
    // No window manager there: whoever holds the input focus is the active window, as on this screen.
    xcb_window_t current = window;
    for (int depth = 0; depth < 64 && current != root; ++depth) {
        tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), &error);
        free(std::exchange(error, nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root)
            return NativeWindowId(current);
        current = parent;
    }
    // The keyboard on that screen's bare desktop: no window there is active.
    return NativeWindowId(0);
}

// A window manager may leave the property naming a window that has closed, with the keyboard on the
// bare desktop: that is no active window.
bool LiveFrontmostApplication::windowExists(NativeWindowId window) const
{
    xcb_connection_t* connection = m_x->connection;
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window)), &error);
    free(error);
    const bool exists = reply != nullptr;
    free(reply);
    return exists;
}

std::optional<RunningApplication> LiveFrontmostApplication::applicationOf(NativeWindowId windowId) const
{
    Display* display = m_x->display;
    if (!display || windowId == 0)
        return std::nullopt;
    ErrorTrap trap(display);
    const Window client = clientWithClass(display, Window(windowId));
    const Window window = client ? client : Window(windowId);

    RunningApplication app;
    app.window = windowId;
    if (auto pid = cardinal(display, window, m_x->netWmPid, XA_CARDINAL))
        app.pid = qint64(*pid);

    QString className, instanceName;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        instanceName = QString::fromLocal8Bit(hint.res_name);
        className = QString::fromLocal8Bit(hint.res_class);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }

    std::optional<QString> id;
    if (auto gtk = windowProperty(display, window, m_x->gtkApplicationId, m_x->utf8String); gtk && !gtk->isEmpty())
        id = QString::fromUtf8(*gtk).trimmed();
    else if (auto kde = windowProperty(display, window, m_x->kdeDesktopFile, AnyPropertyType); kde && !kde->isEmpty())
        id = QString::fromUtf8(*kde).trimmed().remove(QStringLiteral(".desktop"));

    DesktopEntry entry;
    if (!className.isEmpty() || !instanceName.isEmpty() || id) {
        const QString key = id.value_or(className + QLatin1Char('\n') + instanceName);
        auto cached = m_x->desktopEntries.find(key);
        if (cached == m_x->desktopEntries.end()) {
            QStringList candidates;
            if (id)
                candidates << *id;
            candidates << className << instanceName << className.toLower() << instanceName.toLower();
            cached = m_x->desktopEntries.insert(key, desktopEntryFor(candidates));
        }
        entry = *cached;
        if (!id)
            id = entry.id;
    }
    if (!id && !className.isEmpty())
        id = className.toLower();
    app.bundleID = id;
    app.name = !entry.name.isEmpty() ? entry.name : className;
    TerminalRecognition::Traits traits{className, entry.id ? std::optional(entry.categories) : std::nullopt, false, id};
    if (!entry.id && !TerminalRecognition::isTerminal(traits) && app.pid > 0) {
        const QString process = QString::number(app.pid) + QLatin1Char('\n') + className;
        auto vte = m_x->vteProcesses.find(process);
        if (vte == m_x->vteProcesses.end()) {
            if (m_x->vteProcesses.size() > 256)
                m_x->vteProcesses.clear();
            vte = m_x->vteProcesses.insert(process, drawsWithVte(app.pid));
        }
        traits.drawsWithVte = *vte;
    }
    app.terminal = TerminalRecognition::isTerminal(traits);
    if (app.terminal && app.bundleID)
        TerminalRecognition::noteTerminal(*app.bundleID);
    return app;
}

std::optional<WindowFacts> LiveFrontmostApplication::windowFacts(NativeWindowId windowId) const
{
    Display* display = m_x->display;
    if (!display || windowId == 0)
        return std::nullopt;
    ErrorTrap trap(display);
    const Window client = clientWithClass(display, Window(windowId));
    const Window window = client ? client : Window(windowId);
    std::optional<QByteArray> title = windowProperty(display, window, m_x->netWmName, m_x->utf8String);
    if (!title)
        title = windowProperty(display, window, XA_WM_NAME, AnyPropertyType);
    if (!title)
        return std::nullopt;
    // Where the window stands on the screen, as an accessibility bus places its application's window.
    QRect frame;
    Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth)
        && XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child))
        frame = QRect(rootX, rootY, int(width), int(height));
    return WindowFacts{QString::fromUtf8(*title), frame};
}

std::vector<RunningApplication> LiveFrontmostApplication::runningApplications() const
{
    std::vector<RunningApplication> apps;
    Display* display = m_x->display;
    if (!display)
        return apps;
    ErrorTrap trap(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    std::vector<Window> windows;
    if (const auto list = windowProperty(display, m_x->root, clientList, XA_WINDOW)) {
        const auto* ids = reinterpret_cast<const unsigned long*>(list->constData());
        for (qsizetype i = 0; i < list->size() / qsizetype(sizeof(long)); ++i)
            windows.push_back(Window(ids[i]));
    } else {
        // No window manager keeps a list: the mapped children of the root are the windows.
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, m_x->root, &rootReturn, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
                    && !attributes.override_redirect)
                    windows.push_back(children[i]);
            }
            if (children)
                XFree(children);
        }
    }
    for (Window window : windows) {
        const Window client = clientWithClass(display, window);
        if (const auto states = windowProperty(display, client ? client : window, state, XA_ATOM)) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(states->constData());
            const qsizetype n = states->size() / qsizetype(sizeof(long));
            if (std::find(atoms, atoms + n, skipTaskbar) != atoms + n)
                continue;
        }
        auto app = applicationOf(NativeWindowId(window));
        if (!app || app->pid == ownPid())
            continue;
        apps.push_back(*app);
    }
    return apps;
}

std::optional<RunningApplication> LiveFrontmostApplication::frontmost() const
{
    return applicationOf(activeWindow());
}

void LiveFrontmostApplication::rememberActiveWindow()
{
    const NativeWindowId window = activeWindow();
    if (window == 0)
        return;
    const auto app = applicationOf(window);
    if (app && app->pid == ownPid())
        return;
    m_remembered = window;
}

bool LiveFrontmostApplication::restoreFocusToRememberedWindow()
{
    Display* display = m_x->display;
    if (!display || m_remembered == 0)
        return false;
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, Window(m_remembered), &attributes) || attributes.map_state != IsViewable)
        return false;
    // Ask the window manager first (source 2: a pager-like tool acting for the user); set the input
    // focus as well, which is all there is when no window manager runs.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(m_remembered);
    event.xclient.message_type = m_x->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // To the window manager of the window's own X screen.
    XSendEvent(display, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    const Window client = clientWithClass(display, Window(m_remembered));
    XSetInputFocus(display, client ? client : Window(m_remembered), RevertToParent, CurrentTime);
    XFlush(display);
    return true;
}

void LiveFrontmostApplication::watchWindowClosing(NativeWindowId window)
{
    xcb_connection_t* connection = m_x->connection;
    if (!connection)
        return;
    // Selecting on one of Qt's own windows would replace the events Qt chose for it.
    for (QWindow* own : QGuiApplication::allWindows()) {
        if (own->handle() && NativeWindowId(own->winId()) == window)
            window = 0;
    }
    // The window may be gone already: the answer to each request is its error, kept off Qt's queue.
    const auto select = [connection](NativeWindowId target, std::uint32_t mask) {
        xcb_generic_error_t* error = xcb_request_check(connection,
            xcb_change_window_attributes_checked(connection, xcb_window_t(target), XCB_CW_EVENT_MASK, &mask));
        free(error);
        return error == nullptr;
    };
    if (m_watchedWindow != 0 && m_watchedWindow != window)
        select(m_watchedWindow, XCB_EVENT_MASK_NO_EVENT);
    // Selected again for the id already watched: a window closed since may have handed its id to a
    // new one, which nothing watches yet. A window that is gone is not watched: the report that asks
    // finds it gone.
    m_watchedWindow = window != 0 && select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY) ? window : 0;
}

void LiveFrontmostApplication::activeWindowChanged()
{
    const NativeWindowId window = activeWindow();
    const std::optional<RunningApplication> app = applicationOf(window);
    // The same id under another process is another window: ids of a client that went are handed out
    // again, and the window manager may announce the new window under the value it already held.
    const ActiveWindow active{window, app ? app->pid : 0};
    if (active == m_lastActive)
        return;
    m_lastActive = active;
    checkTerminations();
    if (window == 0)
        emit activeWindowGone();
    if (app) {
        if (app->pid > 0) {
            m_seen.insert(app->pid, *app);
            watchTermination(*app);
        }
        emit applicationActivated(*app);
    }
}

void LiveFrontmostApplication::watchTermination(const RunningApplication& app)
{
    if (m_watches.contains(app.pid))
        return;
    const int fd = openPidfd(app.pid);
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
        const qint64 pid = app.pid;
        connect(notifier, &QSocketNotifier::activated, this, [this, pid] { terminated(pid); });
        m_watches.insert(pid, notifier);
        return;
    }
    if (errno == ESRCH) {
        terminated(app.pid);
        return;
    }
    if (!m_terminationCheck.isActive())
        m_terminationCheck = m_scheduler.repeatEvery(std::chrono::seconds(2), this, [this] { checkTerminations(); });
}

void LiveFrontmostApplication::terminated(qint64 pid)
{
    // The notifier may be the caller: it goes at the next turn, not inside its own signal.
    if (QSocketNotifier* notifier = m_watches.take(pid)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    const auto seen = m_seen.constFind(pid);
    if (seen == m_seen.constEnd())
        return;
    const RunningApplication gone = seen.value();
    m_seen.erase(seen);
    if (m_remembered == gone.window)
        m_remembered = 0;
    emit applicationTerminated(gone);
}

void LiveFrontmostApplication::checkTerminations()
{
    QList<qint64> ended;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
        if (!processAlive(it.key()))
            ended << it.key();
    }
    for (qint64 pid : ended)
        terminated(pid);
    // The fallback look runs only while some application has no pidfd watching it.
    const bool unwatched
        = std::any_of(m_seen.keyBegin(), m_seen.keyEnd(), [this](qint64 pid) { return !m_watches.contains(pid); });
    if (!unwatched && m_terminationCheck.isActive()) {
        m_terminationCheck.cancel();
        m_terminationCheck = {};
    }
}

} // namespace gloamer
