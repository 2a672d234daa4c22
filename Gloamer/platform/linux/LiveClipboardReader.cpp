#include "platform/linux/LiveClipboardReader.h"

#include <QPointer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace gloamer {

namespace {

using Clock = std::chrono::steady_clock;

// Nothing longer is ever learned; a bigger answer is abandoned rather than held in memory.
constexpr std::size_t maxTextBytes = 1 << 20;

struct Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, utf8 = 0, utf8Mime = 0, incr = 0, property = 0;

    bool open()
    {
        if (display)
            return true;
        display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
            CopyFromParent, CWEventMask, &attributes);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        targets = XInternAtom(display, "TARGETS", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        utf8Mime = XInternAtom(display, "text/plain;charset=utf-8", False);
        incr = XInternAtom(display, "INCR", False);
        property = XInternAtom(display, "GLOAMER_CLIPBOARD_READ", False);
        return true;
    }
    void close()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        display = nullptr;
    }

    // The next event of `type` for our window before the deadline, dropping the others.
    bool waitFor(int type, Clock::time_point deadline, XEvent& out)
    {
        for (;;) {
            while (XPending(display) > 0) {
                XNextEvent(display, &out);
                if (out.type != type || out.xany.window != window)
                    continue;
                if (type == PropertyNotify
                    && (out.xproperty.atom != property || out.xproperty.state != PropertyNewValue))
                    continue;
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            if (poll(&fd, 1, int(left.count())) < 0 && errno != EINTR)
                return false;
        }
    }

    struct Property {
        Atom type = None;
        int format = 0;
        QByteArray bytes;
        unsigned long items = 0;
    };
    std::optional<Property> take()
    {
        Property result;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &result.type,
                &result.format, &items, &after, &data)
            != Success)
            return std::nullopt;
        const std::size_t unit = result.format == 32 ? sizeof(long) : std::size_t(result.format / 8);
        if (data) {
            result.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items * unit));
            XFree(data);
        }
        result.items = items;
        return result;
    }

    // The owner's answer for one target, whole; nothing when it refused or ran out of time.
    std::optional<Property> convert(Atom target, Clock::time_point deadline)
    {
        XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        XFlush(display);
        XEvent event;
        if (!waitFor(SelectionNotify, deadline, event) || event.xselection.property == None)
            return std::nullopt;
        auto first = take();
        if (!first || first->type != incr)
            return first;
        // Sent in pieces: each arrives as a new value of the property, until an empty one.
        Property whole;
        XFlush(display);
        for (;;) {
            if (!waitFor(PropertyNotify, deadline, event))
                return std::nullopt;
            auto piece = take();
            if (!piece)
                return std::nullopt;
            if (piece->bytes.isEmpty())
                return whole;
            whole.type = piece->type;
            whole.format = piece->format;
            whole.bytes += piece->bytes;
            if (std::size_t(whole.bytes.size()) > maxTextBytes)
                return std::nullopt;
        }
    }

    std::optional<ClipboardPeek> peek(const QStringList& markerTypes)
    {
        const auto deadline = Clock::now() + ClipboardReader::answerLimit;
        ClipboardPeek result;
        if (XGetSelectionOwner(display, clipboard) == None)
            return result;
        auto offered = convert(targets, deadline);
        if (!offered || offered->format != 32)
            return std::nullopt;
        std::vector<Atom> atoms(offered->items);
        std::memcpy(atoms.data(), offered->bytes.constData(), atoms.size() * sizeof(Atom));
        bool hasUtf8 = false, hasUtf8Mime = false;
        for (Atom atom : atoms) {
            hasUtf8 |= atom == utf8;
            hasUtf8Mime |= atom == utf8Mime;
            if (char* name = XGetAtomName(display, atom)) {
                result.types << QString::fromUtf8(name);
                XFree(name);
            }
        }
        for (const QString& type : result.types)
            if (markerTypes.contains(type))
                return result;
        if (!hasUtf8 && !hasUtf8Mime)
            return result;
        auto text = convert(hasUtf8 ? utf8 : utf8Mime, deadline);
        if (!text)
            return std::nullopt;
        result.text = QString::fromUtf8(text->bytes);
        return result;
    }
};

} // namespace

LiveClipboardReader::LiveClipboardReader(QObject* parent) : ClipboardReader(parent)
{
    m_thread = std::thread([this] { run(); });
}

LiveClipboardReader::~LiveClipboardReader()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::shared_future<std::optional<ClipboardPeek>> LiveClipboardReader::enqueue(
    const QStringList& markerTypes, std::function<void(std::optional<ClipboardPeek>)> deliver)
{
    auto request = std::make_unique<Request>();
    request->markerTypes = markerTypes;
    request->deliver = std::move(deliver);
    auto answer = request->answer.get_future().share();
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(std::move(request));
    }
    m_wake.notify_one();
    return answer;
}

void LiveClipboardReader::read(const QStringList& markerTypes, QObject* context, Done done)
{
    // Posted by the reading thread to the reader, which is on the main thread and joins that thread
    // before it goes: an answer never reaches a reader that is gone. The caller's context is checked
    // there.
    QPointer<QObject> guarded(context);
    enqueue(markerTypes, [this, guarded, done = std::move(done)](std::optional<ClipboardPeek> peek) {
        QMetaObject::invokeMethod(
            this,
            [guarded, done, peek = std::move(peek)] {
                if (guarded)
                    done(peek);
            },
            Qt::QueuedConnection);
    });
}

std::optional<ClipboardPeek> LiveClipboardReader::readWaiting(
    const QStringList& markerTypes, std::chrono::milliseconds wait)
{
    auto answer = enqueue(markerTypes);
    if (answer.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

void LiveClipboardReader::run()
{
    Connection connection;
    for (;;) {
        std::unique_ptr<Request> request;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
            if (m_stopping) {
                for (auto& pending : m_requests) {
                    if (pending->deliver)
                        pending->deliver(std::nullopt);
                    pending->answer.set_value(std::nullopt);
                }
                m_requests.clear();
                break;
            }
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        std::optional<ClipboardPeek> peek;
        if (connection.open())
            peek = connection.peek(request->markerTypes);
        if (request->deliver)
            request->deliver(peek);
        request->answer.set_value(std::move(peek));
    }
    connection.close();
}

} // namespace gloamer
