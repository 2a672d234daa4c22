#include "platform/linux/LiveClipboardReader.h"

#include "platform/MemoryReturn.h"
#include "platform/TextUtil.h"
#include "platform/linux/SelectionTargets.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace gloamer {

namespace {

using Clock = std::chrono::steady_clock;

// The list of types and a marker's value are short; anything longer is not what it claims to be.
constexpr qsizetype maxTypesBytes = 1 << 20;
constexpr qsizetype maxMarkerBytes = 4096;
// The answers of one read, apart from values sent in pieces, never hold the reader longer than this
// many times the limit of one answer.
constexpr int wholeReadAnswers = 10;
// How often a patient read asks who owns the clipboard while it waits, when the server's notices of new
// owners are not heard.
constexpr std::chrono::milliseconds ownerCheckInterval{250};
// A value sent in pieces is read for as long as each piece follows the last within the answer limit,
// up to this in all: a large copy from a slow owner still arrives, a trickle never holds the reader.
constexpr std::chrono::seconds transferLimit{120};
// What reading ahead keeps for the main thread at most: copies beyond are the oldest and dropped, so a
// main thread held for long costs a bounded amount of memory. An import holds capture while it reads
// its archive, a minute or more for a large one: room for more copies than anyone makes by hand.
constexpr std::size_t keptNotices = 1024;
constexpr qsizetype keptBytes = qsizetype(256) << 20;

qsizetype sizeOf(const ClipboardPeek& peek)
{
    qsizetype bytes = peek.text ? peek.text->size() * qsizetype(sizeof(QChar)) : 0;
    if (peek.image)
        bytes += peek.image->data.size();
    for (const PasteboardEntry& entry : peek.entries)
        bytes += entry.data.size();
    return bytes;
}

// A new owner of the selection, as the server announced it.
struct Notice {
    Window owner = None;
    Time taken = CurrentTime; // when the owner took the selection, by the server's clock
    Clock::time_point at;
    QDateTime seenAt;
    // A read asked for this copy (or it was read ahead): it is not read ahead (again).
    bool claimed = false;
    bool readAhead = false;
    // The answer read ahead, with the query that read it (its owner left out), until handed over.
    std::optional<ClipboardPeek> answer;
    ClipboardQuery query;
};

struct Connection {
    const char* selection = "CLIPBOARD";
    const std::atomic<bool>* stopping = nullptr; // the reader going away ends a transfer in pieces
    int wakeFd = -1; // readable when the reader is asked for something, or is going away
    quint32 ownBase = 0, ownMask = 0;
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, utf8 = 0, utf8Mime = 0, incr = 0, property = 0;
    // Owner notices, kept across a connection closed after a failed read; reading ahead watches for them.
    int fixesEvent = -1;
    bool watching = false;
    std::deque<Notice> notices;
    // The owner the read under way is for, whether every request so far reached it, and whether the
    // read ends once one did not.
    Window expected = None;
    bool steady = true;
    bool endWhenMoved = false;
    // The read under way: how long each answer may take, whether it is patient, and whether another
    // client has taken the clipboard since it began (which ends a patient one).
    Clock::duration limit = ClipboardReader::answerLimit;
    bool patient = false;
    bool superseded = false;
    // An owner left the clipboard (its client closed or its window went) since the last look: no new
    // owner is announced then, and an owner that left never answers.
    bool ownerLeft = false;
    // When the expected owner took the selection, once a notice told: a client's window id is handed to
    // the next client once it has gone, so a newer copy can come from a window of the same id.
    std::optional<Time> expectedTaken;

    bool open()
    {
        if (display)
            return true;
        display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        window = requestor();
        clipboard = XInternAtom(display, selection, False);
        targets = XInternAtom(display, "TARGETS", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        utf8Mime = XInternAtom(display, "text/plain;charset=utf-8", False);
        incr = XInternAtom(display, "INCR", False);
        property = XInternAtom(display, "GLOAMER_CLIPBOARD_READ", False);
        return true;
    }
    Window requestor()
    {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        return XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
            CopyFromParent, CWEventMask, &attributes);
    }
    // After a read that did not end cleanly: an owner that answers after all would write into the next
    // read's property, so that read gets a window of its own. A connection that watches the owners
    // keeps going, as a new one would miss the notices of the moment it takes to open.
    void renew()
    {
        if (!watching) {
            close();
            return;
        }
        XDestroyWindow(display, window);
        window = requestor();
    }
    void close()
    {
        if (!display)
            return;
        // Notices still on their way are kept: the next connection will not hear of those owners.
        if (watching)
            collect();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        display = nullptr;
        watching = false;
    }

    // Hears of every new owner of the selection from now on.
    bool watch()
    {
        if (watching)
            return true;
        if (!open())
            return false;
        int error = 0;
        if (!XFixesQueryExtension(display, &fixesEvent, &error))
            return false;
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), clipboard,
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionClientCloseNotifyMask
                | XFixesSelectionWindowDestroyNotifyMask);
        XSync(display, False);
        watching = true;
        return true;
    }
    void stopWatching()
    {
        notices.clear();
        if (!watching || !display)
            return;
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), clipboard, 0);
        XSync(display, False);
        watching = false;
    }

    // Takes an owner notice out of the event stream; false for any other event.
    bool record(const XEvent& event)
    {
        if (!watching || event.type != fixesEvent + XFixesSelectionNotify)
            return false;
        const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notice.selection != clipboard)
            return true;
        // The notice names no owner and is no copy: only a read waiting on the owner that left cares.
        if (notice.subtype != XFixesSetSelectionOwnerNotify) {
            ownerLeft = true;
            return true;
        }
        // Until this copy is read, this thread must not wait on the allocator.
        MemoryReturn::clipboardBusy();
        if (notice.owner != expected || (expectedTaken && *expectedTaken != notice.selection_timestamp))
            superseded = true;
        else
            expectedTaken = notice.selection_timestamp;
        notices.push_back(Notice{.owner = notice.owner,
            .taken = notice.selection_timestamp,
            .at = Clock::now(),
            .seenAt = QDateTime::currentDateTimeUtc()});
        // A program that never asks: the oldest copies go first.
        while (notices.size() > keptNotices)
            notices.pop_front();
        return true;
    }
    // The notices that have arrived, the queue's other events dropped.
    void drain()
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            record(event);
        }
    }
    // Every notice the server sent by now (a round trip).
    void collect()
    {
        if (!display)
            return;
        XSync(display, False);
        drain();
    }

    bool isOwn(Window owner) const { return ownMask != 0 && (quint32(owner) & ~ownMask) == ownBase; }

    // The newest notice of `owner`, or the end.
    std::deque<Notice>::iterator latestOf(std::optional<quint64> owner)
    {
        if (owner)
            for (auto it = notices.end(); it != notices.begin();) {
                --it;
                if (it->owner == Window(*owner))
                    return it;
            }
        return notices.end();
    }

    // A read asks for the latest copy of `owner`: it is the read's (with its answer, when read ahead
    // for the same query). The notices before it go, apart from answers read ahead: a client's next
    // copy but one can come from a window of the same id, and the read may be meant for that earlier
    // copy; its answer waits for the next `takeMissed`.
    std::optional<ClipboardPeek> claim(quint64 owner, ClipboardQuery query)
    {
        const auto it = latestOf(owner);
        if (it == notices.end())
            return std::nullopt;
        std::optional<ClipboardPeek> answer;
        query.owner.reset();
        if (it->readAhead && it->answer && it->query == query)
            answer = std::move(it->answer);
        it->claimed = true;
        it->answer.reset();
        const auto kept = std::remove_if(
            notices.begin(), it, [](const Notice& notice) { return notice.claimed || !notice.answer; });
        notices.erase(kept, it);
        return answer;
    }

    // The answers read ahead for copies made before the latest one of `owner` (or for all), oldest
    // first; those notices go.
    std::vector<ClipboardPeek> takeMissed(std::optional<quint64> owner)
    {
        auto end = latestOf(owner);
        std::vector<ClipboardPeek> missed;
        for (auto it = notices.begin(); it != end; ++it)
            if (it->answer && !it->claimed)
                missed.push_back(std::move(*it->answer));
        notices.erase(notices.begin(), end);
        return missed;
    }

    // The copy to read ahead now: only the newest can still be read, once its grace has passed. Else
    // how long until that is due (or nothing to wait for).
    Notice* due(std::optional<Clock::duration>& wait)
    {
        wait.reset();
        if (notices.empty())
            return nullptr;
        Notice& latest = notices.back();
        if (latest.claimed || latest.readAhead || latest.owner == None || isOwn(latest.owner))
            return nullptr;
        const auto ready = latest.at + LiveClipboardReader::readAheadGrace;
        if (Clock::now() >= ready)
            return &latest;
        wait = ready - Clock::now();
        return nullptr;
    }

    // Memory kept for answers nobody has taken yet stays bounded: the oldest are dropped.
    void trim()
    {
        qsizetype total = 0;
        for (auto it = notices.rbegin(); it != notices.rend(); ++it) {
            if (!it->answer)
                continue;
            total += sizeOf(*it->answer);
            if (total > keptBytes)
                it->answer.reset();
        }
    }

    // The next event of `type` for our window before the deadline, dropping the others. A patient read
    // stops waiting once the owner it asked is no longer the clipboard's, or the reader is going away.
    bool waitFor(int type, Clock::time_point deadline, XEvent& out)
    {
        auto nextOwnerCheck = Clock::now() + ownerCheckInterval;
        for (;;) {
            while (XPending(display) > 0) {
                XNextEvent(display, &out);
                if (record(out)) {
                    // The notice of an owner that left may be one queued before the read began, of an
                    // earlier owner: the server says whether the one asked has gone.
                    const bool left = std::exchange(ownerLeft, false);
                    if (patient && (superseded || (left && !stillExpected())))
                        return false;
                    continue;
                }
                if (out.type != type || out.xany.window != window)
                    continue;
                if (type == PropertyNotify
                    && (out.xproperty.atom != property || out.xproperty.state != PropertyNewValue))
                    continue;
                return true;
            }
            if (patient && stopping->load())
                return false;
            // Without the server's notices, a newer copy is found by asking.
            if (patient && !watching && Clock::now() >= nextOwnerCheck) {
                if (!stillExpected())
                    return false;
                nextOwnerCheck = Clock::now() + ownerCheckInterval;
                continue; // the question's round trip may have brought the answer
            }
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (patient && !watching)
                left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(nextOwnerCheck - Clock::now()));
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (poll(fds, patient && wakeFd >= 0 ? 2 : 1, int(std::max<qint64>(left.count(), 0))) < 0 && errno != EINTR)
                return false;
            // The request that woke the reader waits in its queue, which the reader looks at before it
            // sleeps again.
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(wakeFd, &count, sizeof(count));
            }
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

    // The owner's answer for one target, whole; nothing when it refused, fell silent for the read's
    // answer limit, lost the clipboard during a patient read, ran past the whole read's deadline (or a
    // transfer in pieces past `transferLimit`) or sent more than `maxBytes`. The time a transfer in
    // pieces took moves the deadline on by as much.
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
            if (!waitFor(PropertyNotify, std::min(began + transferLimit, Clock::now() + limit), event))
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

    Clock::time_point answerBy(Clock::time_point deadline) const { return std::min(deadline, Clock::now() + limit); }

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
        MemoryReturn::clipboardBusy();
        // Marked again at the end: a read that took long was busy all that time.
        const auto busyUntilDone = qScopeGuard([] { MemoryReturn::clipboardBusy(); });
        const Window now = XGetSelectionOwner(display, clipboard);
        expected = query.owner ? Window(*query.owner) : now;
        steady = true;
        endWhenMoved = query.owner.has_value();
        patient = query.patient;
        limit = patient ? ClipboardReader::patientAnswerLimit : ClipboardReader::answerLimit;
        superseded = false;
        ownerLeft = false;
        expectedTaken.reset();
        if (const auto it = latestOf(quint64(expected)); it != notices.end())
            expectedTaken = it->taken;
        if (endWhenMoved && now != expected)
            return std::nullopt;
        auto result = peekContent(query);
        if (result && steady && expected != None)
            result->owner = quint64(expected);
        return result;
    }

    std::optional<ClipboardPeek> peekContent(const ClipboardQuery& query)
    {
        auto deadline = Clock::now() + wholeReadAnswers * limit;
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
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (xcb_connection_t* connection = x11->connection()) {
            const xcb_setup_t* setup = xcb_get_setup(connection);
            m_ownBase = setup->resource_id_base;
            m_ownMask = setup->resource_id_mask;
        }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

LiveClipboardReader::~LiveClipboardReader()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    wake();
    m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void LiveClipboardReader::wake()
{
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0) [[maybe_unused]]
        const auto written = ::write(m_wakeFd, &one, sizeof(one));
}

std::shared_future<std::optional<ClipboardPeek>> LiveClipboardReader::enqueue(
    const ClipboardQuery& query, std::function<void(std::optional<ClipboardPeek>)> deliver)
{
    auto request = std::make_unique<Request>();
    request->query = query;
    request->deliver = std::move(deliver);
    auto answer = request->answer.get_future().share();
    submit(std::move(request));
    return answer;
}

void LiveClipboardReader::submit(std::unique_ptr<Request> request)
{
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(std::move(request));
    }
    wake();
}

LiveClipboardReader& LiveClipboardReader::laneFor(const ClipboardQuery& query)
{
    if (query.patient || m_impatientLane)
        return *this;
    if (!m_impatient) {
        m_impatient.reset(new LiveClipboardReader(m_selection, nullptr));
        m_impatient->m_impatientLane = true;
    }
    return *m_impatient;
}

void LiveClipboardReader::read(const ClipboardQuery& query, QObject* context, Done done)
{
    if (LiveClipboardReader& lane = laneFor(query); &lane != this) {
        lane.read(query, context, std::move(done));
        return;
    }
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
    if (LiveClipboardReader& lane = laneFor(query); &lane != this)
        return lane.readWaiting(query, wait);
    auto answer = enqueue(query);
    if (answer.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

void LiveClipboardReader::readAhead(const std::optional<ClipboardQuery>& query)
{
    {
        std::lock_guard lock(m_lock);
        if (m_readAhead == query)
            return;
        m_readAhead = query;
        if (m_readAhead)
            m_readAhead->owner.reset();
        ++m_readAheadChanges;
    }
    wake();
}

void LiveClipboardReader::takeMissed(std::optional<quint64> owner, QObject* context, MissedDone done)
{
    auto request = std::make_unique<Request>();
    request->missed = true;
    request->missedOwner = owner;
    QPointer<QObject> guarded(context);
    request->deliverMissed = [this, guarded, done = std::move(done)](std::vector<ClipboardPeek> missed) {
        QMetaObject::invokeMethod(
            this,
            [guarded, done, missed = std::move(missed)] {
                if (guarded && done)
                    done(missed);
            },
            Qt::QueuedConnection);
    };
    submit(std::move(request));
}

void LiveClipboardReader::run()
{
    pthread_setname_np(pthread_self(), "clip-reader");
    Connection connection{.selection = m_selection == Selection::primary ? "PRIMARY" : "CLIPBOARD",
        .stopping = &m_stopping,
        .wakeFd = m_wakeFd,
        .ownBase = m_ownBase,
        .ownMask = m_ownMask};
    // Out of its wait, this thread may need the allocator at any moment: no return meanwhile.
    MemoryReturn::readerAway();
    const auto gone = qScopeGuard([] { MemoryReturn::readerParked(); });
    std::optional<ClipboardQuery> ahead;
    quint64 aheadChanges = 0;
    for (;;) {
        std::unique_ptr<Request> request;
        {
            std::lock_guard lock(m_lock);
            if (m_stopping) {
                for (auto& pending : m_requests) {
                    if (pending->deliverMissed)
                        pending->deliverMissed({});
                    if (pending->deliver)
                        pending->deliver(std::nullopt);
                    pending->answer.set_value(std::nullopt);
                }
                m_requests.clear();
                break;
            }
            if (!m_requests.empty()) {
                request = std::move(m_requests.front());
                m_requests.pop_front();
            }
            if (aheadChanges != m_readAheadChanges) {
                aheadChanges = m_readAheadChanges;
                ahead = m_readAhead;
            }
        }
        if (!ahead)
            connection.stopWatching();
        else if (!connection.watching)
            connection.watch();

        if (request && request->missed) {
            std::vector<ClipboardPeek> missed;
            if (connection.watching) {
                connection.collect();
                missed = connection.takeMissed(request->missedOwner);
            }
            if (request->deliverMissed)
                request->deliverMissed(std::move(missed));
            request->answer.set_value(std::nullopt);
            continue;
        }
        if (request) {
            std::optional<ClipboardPeek> peek;
            bool kept = false;
            if (connection.open()) {
                if (connection.watching && request->query.owner) {
                    // The copy may have been read ahead; its notice is here by the round trip.
                    connection.collect();
                    peek = connection.claim(*request->query.owner, request->query);
                    kept = peek.has_value();
                }
                if (!kept)
                    peek = connection.peek(request->query);
            }
            if (!kept && (!peek || peek->undelivered))
                connection.renew();
            if (request->deliver)
                request->deliver(peek);
            request->answer.set_value(std::move(peek));
            continue;
        }

        // Nothing asked: a copy nobody asked for in time is read now, while its owner still has it.
        std::optional<Clock::duration> wait;
        if (connection.watching) {
            connection.drain();
            if (Notice* notice = connection.due(wait)) {
                ClipboardQuery query = *ahead;
                query.owner = quint64(notice->owner);
                notice->readAhead = true;
                const QDateTime seenAt = notice->seenAt;
                const Window owner = notice->owner;
                std::optional<ClipboardPeek> peek = connection.peek(query);
                if (!peek || peek->undelivered)
                    connection.renew();
                // The read may have heard of newer owners; its own notice is found again by owner.
                for (auto it = connection.notices.rbegin(); it != connection.notices.rend(); ++it) {
                    if (it->owner != owner || !it->readAhead)
                        continue;
                    if (peek && !it->claimed) {
                        peek->seenAt = seenAt;
                        it->query = *ahead;
                        it->answer = std::move(peek);
                    }
                    break;
                }
                connection.trim();
                continue;
            }
        }
        pollfd fds[2]
            = {{m_wakeFd, POLLIN, 0}, {connection.watching ? ConnectionNumber(connection.display) : -1, POLLIN, 0}};
        const int timeout = wait ? int(std::chrono::ceil<std::chrono::milliseconds>(*wait).count()) : -1;
        MemoryReturn::readerParked();
        const int woken = ::poll(fds, 2, timeout);
        MemoryReturn::readerAway();
        if (woken > 0 && (fds[0].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(m_wakeFd, &count, sizeof(count));
        }
    }
    connection.close();
}

} // namespace gloamer
