#include "platform/linux/LiveClipboardReader.h"

#include "platform/TextUtil.h"
#include "platform/linux/SelectionTargets.h"

#include <QPointer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace gloamer {

namespace {

using Clock = std::chrono::steady_clock;

// The list of types and a marker's value are short; anything longer is not what it claims to be.
constexpr qsizetype maxTypesBytes = 1 << 20;
constexpr qsizetype maxMarkerBytes = 4096;
// The answers of one read, apart from values sent in pieces, never hold the reader longer than this.
constexpr std::chrono::milliseconds wholeReadLimit{10 * ClipboardReader::answerLimit};
// A value sent in pieces is read for as long as each piece follows the last within the answer limit,
// up to this in all: a large copy from a slow owner still arrives, a trickle never holds the reader.
constexpr std::chrono::seconds transferLimit{120};

struct Connection {
    const char* selection = "CLIPBOARD";
    const std::atomic<bool>* stopping = nullptr; // the reader going away ends a transfer in pieces
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, utf8 = 0, utf8Mime = 0, incr = 0, property = 0;
    // The owner the read under way is for, whether every request so far reached it, and whether the
    // read ends once one did not.
    Window expected = None;
    bool steady = true;
    bool endWhenMoved = false;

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
        clipboard = XInternAtom(display, selection, False);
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

    // The owner's answer for one target, whole; nothing when it refused, fell silent for the answer
    // limit, ran past the whole read's deadline (or a transfer in pieces past `transferLimit`) or sent
    // more than `maxBytes`. The time a transfer in pieces took moves the deadline on by as much.
    std::optional<Property> convert(Atom target, Clock::time_point& deadline, qsizetype maxBytes)
    {
        // The server hands a request to whoever owns the clipboard when it gets there. The owner is
        // asked just before and again right behind the request, in the same round trip, so that an
        // owner found both times is the one the request reached, however long this thread is held up
        // between requests or after the answer.
        if (!stillExpected() && endWhenMoved)
            return std::nullopt;
        XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        if (!stillExpected() && endWhenMoved)
            return std::nullopt; // what comes back is the newer copy; the connection is not reused
        XEvent event;
        if (!waitFor(SelectionNotify, answerBy(deadline), event) || event.xselection.target != target
            || event.xselection.property == None)
            return std::nullopt;
        auto first = take();
        if (!first || first->type != incr)
            return first && first->bytes.size() <= maxBytes ? first : std::nullopt;
        // Sent in pieces: each arrives as a new value of the property, until an empty one. A steady
        // owner of a large value keeps the read going; one that stops answering ends it.
        const auto began = Clock::now();
        Property whole;
        XFlush(display);
        for (;;) {
            if (!waitFor(PropertyNotify, std::min(began + transferLimit, Clock::now() + ClipboardReader::answerLimit),
                    event))
                return std::nullopt;
            auto piece = take();
            if (!piece || stopping->load())
                return std::nullopt;
            if (piece->bytes.isEmpty()) {
                deadline += Clock::now() - began;
                return whole;
            }
            whole.type = piece->type;
            whole.format = piece->format;
            whole.bytes += piece->bytes;
            if (whole.bytes.size() > maxBytes)
                return std::nullopt;
        }
    }

    // Whether an answer is text: eight-bit units under a text type.
    bool isText(const Property& answer) const
    {
        if (answer.format != 8 || answer.type == None)
            return false;
        char* name = XGetAtomName(display, answer.type);
        if (!name)
            return false;
        const bool text = SelectionTargets::isTextAnswerType(QString::fromUtf8(name));
        XFree(name);
        return text;
    }

    static Clock::time_point answerBy(Clock::time_point deadline)
    {
        return std::min(deadline, Clock::now() + ClipboardReader::answerLimit);
    }

    // The bytes of every type, named as a reader through Qt names them, so that writing them back
    // offers what the owner offered: the plain-text targets become one "text/plain" in UTF-8; the
    // protocol's own targets are left out. A type that yields nothing ends the read; a silent owner
    // holds it no longer than one answer.
    template <typename AtomOf, typename ReadText>
    std::optional<ClipboardPeek> everyType(const ClipboardQuery& query, ClipboardPeek result,
        Clock::time_point& deadline, const AtomOf& atomOf, const ReadText& readText)
    {
        bool textTaken = false;
        for (const QString& type : result.types) {
            if (SelectionTargets::isProtocolTarget(type))
                continue;
            if (SelectionTargets::isPlainTextTarget(type)) {
                if (textTaken)
                    continue;
                textTaken = true;
                const auto text = readText({"UTF8_STRING", "text/plain", "TEXT", "STRING"});
                if (!text || !*text) {
                    result.undelivered = type;
                    return result;
                }
                result.entries.push_back({QStringLiteral("text/plain"), (*text)->toUtf8()});
                continue;
            }
            auto bytes = convert(atomOf(type), deadline, query.maxBytes);
            if (!bytes) {
                result.undelivered = type;
                return result;
            }
            result.entries.push_back({type, std::move(bytes->bytes)});
        }
        return result;
    }

    // Whether the clipboard's owner is still the expected one; the question also sends what waits.
    bool stillExpected()
    {
        const bool same = XGetSelectionOwner(display, clipboard) == expected;
        steady = steady && same;
        return same;
    }

    // A read names the owner it was answered by when every request reached that one owner, so the
    // answer can be told apart from a newer copy's.
    std::optional<ClipboardPeek> peek(const ClipboardQuery& query)
    {
        const Window now = XGetSelectionOwner(display, clipboard);
        expected = query.owner ? Window(*query.owner) : now;
        steady = true;
        endWhenMoved = query.owner.has_value();
        if (endWhenMoved && now != expected)
            return std::nullopt;
        auto result = peekContent(query);
        if (result && steady && expected != None)
            result->owner = quint64(expected);
        return result;
    }

    std::optional<ClipboardPeek> peekContent(const ClipboardQuery& query)
    {
        auto deadline = Clock::now() + wholeReadLimit;
        ClipboardPeek result;
        if (XGetSelectionOwner(display, clipboard) == None)
            return result;
        auto offered = convert(targets, deadline, maxTypesBytes);
        if (!offered || offered->format != 32)
            return std::nullopt;
        std::vector<Atom> atoms(offered->items);
        std::memcpy(atoms.data(), offered->bytes.constData(), atoms.size() * sizeof(Atom));
        std::vector<std::pair<QString, Atom>> named;
        for (Atom atom : atoms) {
            if (char* name = XGetAtomName(display, atom)) {
                named.emplace_back(QString::fromUtf8(name), atom);
                if (!result.types.contains(named.back().first))
                    result.types << named.back().first;
                XFree(name);
            }
        }
        const auto atomOf = [&](const QString& type) {
            for (const auto& [name, atom] : named)
                if (name == type)
                    return atom;
            return Atom(None);
        };
        bool silent = false;
        result.marker = offeredMarker(query, result.types, [&](const QString& type) -> std::optional<QByteArray> {
            auto value = convert(atomOf(type), deadline, maxMarkerBytes);
            silent |= !value;
            return value ? std::optional(value->bytes) : std::nullopt;
        });
        if (silent && !result.marker)
            return std::nullopt; // a marker's value never came: the content is not fetched on a guess
        if (result.marker || !query.content)
            return result;

        // UTF-8 first; plain "text/plain" is taken as UTF-8, as Qt and GTK write it; "STRING" is Latin-1.
        // Nothing when the owner offered text but did not deliver it.
        const auto readText = [&](std::initializer_list<const char*> types) -> std::optional<std::optional<QString>> {
            for (const char* type : types) {
                const Atom atom = atomOf(QString::fromLatin1(type));
                if (atom == None)
                    continue;
                auto text = convert(atom, deadline, query.maxBytes);
                if (!text)
                    return std::nullopt;
                if (!isText(*text))
                    continue; // an answer of another type is no text, whatever was asked
                return std::strcmp(type, "STRING") == 0 ? QString::fromLatin1(text->bytes)
                                                        : QString::fromUtf8(text->bytes);
            }
            return std::optional<std::optional<QString>>(std::in_place, std::nullopt);
        };
        if (query.everyType)
            return everyType(query, result, deadline, atomOf, readText);

        const auto text = readText({"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"});
        if (!text)
            return std::nullopt;
        result.text = *text;
        if (result.text && !TextUtil::trimmedWhitespaceAndNewlines(*result.text).isEmpty())
            return result;
        for (const QString& type : query.imageTypes) {
            const Atom atom = atomOf(type);
            if (atom == None)
                continue;
            auto image = convert(atom, deadline, query.maxBytes);
            if (!image)
                return std::nullopt;
            result.image = PasteboardEntry{type, image->bytes};
            break;
        }
        return result;
    }
};

} // namespace

LiveClipboardReader::LiveClipboardReader(QObject* parent) : LiveClipboardReader(Selection::clipboard, parent) { }

LiveClipboardReader::LiveClipboardReader(Selection selection, QObject* parent)
    : ClipboardReader(parent), m_selection(selection)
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
    const ClipboardQuery& query, std::function<void(std::optional<ClipboardPeek>)> deliver)
{
    auto request = std::make_unique<Request>();
    request->query = query;
    request->deliver = std::move(deliver);
    auto answer = request->answer.get_future().share();
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(std::move(request));
    }
    m_wake.notify_one();
    return answer;
}

void LiveClipboardReader::read(const ClipboardQuery& query, QObject* context, Done done)
{
    // Posted by the reading thread to the reader, which is on the main thread and joins that thread
    // before it goes: an answer never reaches a reader that is gone. The caller's context is checked
    // there.
    QPointer<QObject> guarded(context);
    enqueue(query, [this, guarded, done = std::move(done)](std::optional<ClipboardPeek> peek) {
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
    const ClipboardQuery& query, std::chrono::milliseconds wait)
{
    auto answer = enqueue(query);
    if (answer.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

void LiveClipboardReader::run()
{
    Connection connection{.selection = m_selection == Selection::primary ? "PRIMARY" : "CLIPBOARD",
        .stopping = &m_stopping};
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
            peek = connection.peek(request->query);
        // An owner that answers after all would write into the next read's property: that read gets a
        // window of its own.
        if (!peek || peek->undelivered)
            connection.close();
        if (request->deliver)
            request->deliver(peek);
        request->answer.set_value(std::move(peek));
    }
    connection.close();
}

} // namespace gloamer
