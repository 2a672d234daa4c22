#include "platform/linux/LivePasteboard.h"

#include "platform/linux/SelectionTargets.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace gloamer {

namespace {

// Programs that read the clipboard along with a paste without being its receiver, known by their
// process's name: a screen reader reads the clipboard as it hears the paste keys, to say what is
// pasted, often before a busy application gets round to it.
bool isKnownReader(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = comm.readAll().trimmed();
    for (const char* reader : {"orca"}) {
        if (name == reader)
            return true;
    }
    return false;
}

// The process of the client that owns `resource`, where the server knows it: not for a client that
// connected over the network, nor for one gone already.
std::optional<qint64> processOf(xcb_connection_t* connection, quint64 resource)
{
    xcb_res_client_id_spec_t asked{xcb_window_t(resource), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    // Errors come back here, never to the event queue (where Qt would log them).
    xcb_generic_error_t* error = nullptr;
    xcb_res_query_client_ids_reply_t* reply
        = xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &asked), &error);
    std::free(error);
    if (!reply)
        return std::nullopt;
    std::optional<qint64> pid;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply); ids.rem; xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0
            && xcb_res_client_id_value_value_length(ids.data) >= 1)
            pid = qint64(*xcb_res_client_id_value_value(ids.data));
    }
    std::free(reply);
    return pid;
}

// Whether the server tells the process of a client (X-Resource 1.2).
bool serverKnowsProcesses(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_res_query_version_reply_t* version
        = xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), &error);
    std::free(error);
    const bool knows = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    std::free(version);
    return knows;
}

} // namespace

// Qt asks the data of the program's own clipboard for each value another application requests: each
// such answer is a fetch.
class LivePasteboard::CountedMimeData final : public QMimeData {
public:
    explicit CountedMimeData(LivePasteboard* owner) : m_owner(owner) { }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (m_owner && m_owner->m_ownReads == 0)
            m_owner->countFetch();
        return QMimeData::retrieveData(type, preferred);
    }

private:
    QPointer<LivePasteboard> m_owner;
};

struct LivePasteboard::OwnRead {
    explicit OwnRead(const LivePasteboard& pasteboard) : reads(pasteboard.m_ownReads) { ++reads; }
    ~OwnRead() { --reads; }
    OwnRead(const OwnRead&) = delete;
    OwnRead& operator=(const OwnRead&) = delete;
    int& reads;
};

LivePasteboard::LivePasteboard(QClipboard* clipboard, QObject* parent)
    : Pasteboard(parent), m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::dataChanged, this, &LivePasteboard::ownerChanged);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display() && x11->connection()) {
        m_selectionAtom = XInternAtom(x11->display(), "CLIPBOARD", False);
        m_resourceMask = xcb_get_setup(x11->connection())->resource_id_mask;
        m_ownClient = xcb_get_setup(x11->connection())->resource_id_base;
        m_knowsProcesses = serverKnowsProcesses(x11->connection());
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

LivePasteboard::~LivePasteboard()
{
    if (m_resourceMask != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Qt answers a selection request right after the filters have seen it, on this thread, fetching the
// value from the mime data as it does: the requestor noted here is the one that fetch is for.
bool LivePasteboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    m_asking.reset();
    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (request->selection == m_selectionAtom) {
            m_asking = clientOf(request->requestor);
            if (askerOf(*m_asking) == Asker::receiver)
                ++m_receiverRequests;
        }
    }
    return false;
}

const LivePasteboard::Client& LivePasteboard::clientInfo(quint64 client) const
{
    auto known = m_clients.find(client);
    if (known != m_clients.end())
        return *known;
    Client info;
    auto* x11 = m_knowsProcesses && qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    info.pid = x11 && x11->connection() ? processOf(x11->connection(), client) : std::nullopt;
    info.reader = info.pid && isKnownReader(*info.pid);
    return *m_clients.insert(client, info);
}

// The one rule of who may have fetched a paste's value: the application the keys went to, over
// whichever of its connections it reads (a process reading over a second connection, as viewers of
// remote desktops and virtual machines do, is still that application). Another program's read is not
// the paste's, however it times its read: a clipboard manager or a sync tool reading each new
// clipboard a moment late would otherwise pass for the receiver, and the user's clipboard, put back
// then, would be what a busy application pastes. Such a read ends no wait: a receiver that reads only
// through another program gets the value all the same, the clipboard coming back when the wait runs
// out. The program's own connections and the known readers never count. Where the keys' window is not
// known, anyone else counts but the bystanders (who fetched the value before any paste asked for it);
// where the server does not tell the processes, only the client that made the keys' window counts.
LivePasteboard::Asker LivePasteboard::askerOf(quint64 client) const
{
    if (client == m_ownClient)
        return Asker::program;
    if (!m_knowsProcesses)
        return m_receiverClient == 0 || client == m_receiverClient ? Asker::receiver : Asker::other;
    const Client& info = clientInfo(client);
    if (info.pid && *info.pid == qint64(::getpid()))
        return Asker::program;
    if (info.reader)
        return Asker::reader;
    if (client == m_receiverClient || (info.pid && m_receiverPids.contains(*info.pid)))
        return Asker::receiver;
    if (m_receiverClient != 0)
        return Asker::other;
    if (info.pid ? m_bystanderPids.contains(*info.pid) : m_bystanderClients.contains(client))
        return Asker::other;
    return Asker::receiver;
}

void LivePasteboard::countFetch()
{
    ++m_fetches;
    // A fetch with no request seen is a field of the program's own reading the value.
    if (!m_asking) {
        ++m_receiverFetches;
        return;
    }
    const Asker asker = askerOf(*m_asking);
    if (asker == Asker::receiver)
        ++m_receiverFetches;
    if (asker == Asker::receiver || asker == Asker::other)
        m_fetchedSinceWrite.insert(*m_asking);
}

void LivePasteboard::pasteGoesTo(quint64 window, qint64 pid)
{
    m_receiverClient = window ? clientOf(window) : 0;
    m_receiverPids.clear();
    if (window && m_knowsProcesses) {
        if (const std::optional<qint64> owner = clientInfo(m_receiverClient).pid)
            m_receiverPids.insert(*owner);
        if (pid > 0)
            m_receiverPids.insert(pid);
    }
    if (!m_knowsProcesses)
        return;
    // Who fetched the value before any paste asked for it, and is not of the application the keys
    // go to, is a bystander for pastes whose receiver is not known.
    for (const quint64 client : std::as_const(m_fetchedSinceWrite)) {
        if (client == m_receiverClient)
            continue;
        const Client& info = clientInfo(client);
        if (info.pid && m_receiverPids.contains(*info.pid))
            continue;
        if (info.pid)
            m_bystanderPids.insert(*info.pid);
        else
            m_bystanderClients.insert(client);
    }
}

std::optional<qint64> LivePasteboard::receiverRequestCount() const
{
    if (m_resourceMask == 0)
        return std::nullopt;
    return m_receiverRequests;
}

// Between writes a client's id stands for the same client; one that went away may leave its id to
// another.
void LivePasteboard::forgetClients()
{
    m_clients.clear();
    m_fetchedSinceWrite.clear();
}

std::unique_ptr<LivePasteboard> LivePasteboard::primarySelection()
{
    auto primary = std::make_unique<LivePasteboard>();
    primary->m_mode = QClipboard::Selection;
    primary->m_selectionAtom = XA_PRIMARY;
    if (primary->m_clipboard) {
        disconnect(primary->m_clipboard, nullptr, primary.get(), nullptr);
        connect(primary->m_clipboard, &QClipboard::selectionChanged, primary.get(), &LivePasteboard::ownerChanged);
    }
    return primary;
}

void LivePasteboard::ownerChanged()
{
    // Our own setMimeData() emits dataChanged synchronously; write() raises the count itself.
    if (m_writing)
        return;
    // Already counted when a query met the new owner, as long as nothing changed since.
    const bool counted = std::exchange(m_ownerAhead, false) && m_aheadCount == m_changeCount
        && queryOwner() == m_countedOwner;
    if (!counted) {
        ++m_changeCount;
        m_countedOwner = queryOwner();
    }
    emit changed();
}

std::optional<quint64> LivePasteboard::queryOwner() const
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || m_selectionAtom == 0)
        return std::nullopt;
    // This pasteboard's own selection: the primary one changes apart from the clipboard, and a new
    // clipboard owner says nothing of who holds the user's highlighted text.
    return quint64(XGetSelectionOwner(display, Atom(m_selectionAtom)));
}

std::optional<quint64> LivePasteboard::owner() const
{
    const std::optional<quint64> now = queryOwner();
    if (now && m_countedOwner && *now != *m_countedOwner) {
        m_countedOwner = now;
        m_ownerAhead = true;
        m_aheadCount = ++const_cast<LivePasteboard*>(this)->m_changeCount;
    }
    return now;
}

QStringList LivePasteboard::types() const
{
    const OwnRead own(*this);
    if (!m_clipboard)
        return {};
    const QMimeData* mime = m_clipboard->mimeData(m_mode);
    if (!mime)
        return {};
    QStringList result;
    for (const QString& type : mime->formats()) {
        if (!SelectionTargets::isProtocolTarget(type) && !result.contains(type))
            result << type;
    }
    return result;
}

std::optional<QByteArray> LivePasteboard::data(const QString& type) const
{
    const OwnRead own(*this);
    if (!m_clipboard)
        return std::nullopt;
    const QMimeData* mime = m_clipboard->mimeData(m_mode);
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return mime->data(type);
}

std::optional<QString> LivePasteboard::text() const
{
    const OwnRead own(*this);
    if (!m_clipboard)
        return std::nullopt;
    const QMimeData* mime = m_clipboard->mimeData(m_mode);
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

std::optional<QImage> LivePasteboard::image() const
{
    const OwnRead own(*this);
    if (!m_clipboard)
        return std::nullopt;
    const QMimeData* mime = m_clipboard->mimeData(m_mode);
    if (!mime)
        return std::nullopt;
    // PNG first: it is what image-producing clients offer natively, and decoding it here avoids a
    // round trip through Qt's generic image conversion.
    if (mime->hasFormat(QString::fromLatin1(kPngType))) {
        QImage image;
        if (image.loadFromData(mime->data(QString::fromLatin1(kPngType)), "PNG"))
            return image;
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

void LivePasteboard::clear()
{
    if (!m_clipboard)
        return;
    m_writing = true;
    m_clipboard->clear(m_mode);
    m_writing = false;
    forgetClients();
    ++m_changeCount;
    m_countedOwner = queryOwner();
    m_ownerAhead = false;
    emit changed();
}

void LivePasteboard::write(const PasteboardContent& content)
{
    if (!m_clipboard)
        return;
    auto* mime = new CountedMimeData(this);
    for (const auto& entry : content.entries)
        mime->setData(entry.type, entry.data);
    if (content.image)
        mime->setImageData(*content.image);
    m_writing = true;
    m_clipboard->setMimeData(mime, m_mode);
    m_writing = false;
    forgetClients();
    ++m_changeCount;
    m_countedOwner = queryOwner();
    m_ownerAhead = false;
    emit changed();
}

} // namespace gloamer
