#include "platform/linux/LivePasteboard.h"

#include "platform/linux/SelectionTargets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <utility>

namespace gloamer {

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
    m_requestor = 0;
    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (request->selection == m_selectionAtom) {
            m_requestor = request->requestor;
            ++m_requests;
            ++m_requestsByClient[clientOf(m_requestor)];
        }
    }
    return false;
}

void LivePasteboard::countFetch()
{
    ++m_fetches;
    ++m_fetchesByClient[m_requestor == 0 ? 0 : clientOf(m_requestor)];
}

std::optional<qint64> LivePasteboard::fetchCountBy(quint64 window) const
{
    if (window == 0 || m_resourceMask == 0)
        return m_fetches;
    // A fetch whose requestor went unseen may have been the application's.
    return m_fetchesByClient.value(clientOf(window)) + m_fetchesByClient.value(0);
}

std::optional<qint64> LivePasteboard::requestCountBy(quint64 window) const
{
    if (m_resourceMask == 0)
        return std::nullopt;
    return window == 0 ? m_requests : m_requestsByClient.value(clientOf(window));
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
    ++m_changeCount;
    m_countedOwner = queryOwner();
    m_ownerAhead = false;
    emit changed();
}

} // namespace gloamer
