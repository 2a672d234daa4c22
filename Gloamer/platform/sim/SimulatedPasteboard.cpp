#include "platform/sim/SimulatedPasteboard.h"

#include <QBuffer>

#include <utility>

namespace gloamer {

SimulatedPasteboard::SimulatedPasteboard(QObject* parent) : Pasteboard(parent) { }

QStringList SimulatedPasteboard::types() const
{
    QStringList list;
    for (const auto& entry : m_content.entries)
        list << entry.type;
    if (m_content.image && !list.contains(QLatin1String(kPngType)))
        list << QString::fromLatin1(kPngType);
    for (const auto& type : m_promised) {
        if (!list.contains(type))
            list << type;
    }
    return list;
}

std::optional<QByteArray> SimulatedPasteboard::data(const QString& type) const
{
    ++m_contentReads;
    m_readLog << type;
    if (m_promised.contains(type))
        return std::nullopt;
    if (auto bytes = m_content.data(type))
        return bytes;
    if (type == QLatin1String(kPngType) && m_content.image) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        m_content.image->save(&buffer, "PNG");
        return png;
    }
    return std::nullopt;
}

std::optional<QString> SimulatedPasteboard::text() const
{
    ++m_contentReads;
    m_readLog << QStringLiteral("text()");
    return m_content.text();
}

std::optional<QImage> SimulatedPasteboard::image() const
{
    ++m_contentReads;
    m_readLog << QStringLiteral("image()");
    if (m_content.image)
        return m_content.image;
    if (auto png = m_content.data(QString::fromLatin1(kPngType))) {
        QImage decoded;
        if (decoded.loadFromData(*png, "PNG"))
            return decoded;
    }
    return std::nullopt;
}

void SimulatedPasteboard::clear()
{
    m_content = {};
    m_promised.clear();
    m_writes << PasteboardContent{};
    m_fetchedSinceWrite.clear();
    takenBy(ownWindow);
    raise();
}

void SimulatedPasteboard::write(const PasteboardContent& content)
{
    m_content = content;
    m_promised.clear();
    m_writes << content;
    m_fetchedSinceWrite.clear();
    takenBy(ownWindow);
    raise();
}

void SimulatedPasteboard::simulateCopy(const PasteboardContent& content, const QStringList& promisedTypes)
{
    m_content = content;
    m_promised = promisedTypes;
    takenBy(m_nextOwner++);
    raise();
}

void SimulatedPasteboard::simulateCopyUnnoticed(const QString& text)
{
    m_content = PasteboardContent::fromText(text);
    m_promised.clear();
    m_owner = m_nextOwner++;
}

void SimulatedPasteboard::deliverNotice()
{
    if (m_owner != m_countedOwner) {
        m_countedOwner = m_owner;
        ++m_changeCount;
    }
    emit changed();
}

std::optional<quint64> SimulatedPasteboard::owner() const
{
    // As the window system answers: a new owner met here is a change, counted once.
    if (m_owner != m_countedOwner) {
        m_countedOwner = m_owner;
        ++m_changeCount;
    }
    return m_owner;
}

void SimulatedPasteboard::takenBy(quint64 owner)
{
    m_owner = owner;
    m_countedOwner = owner;
}

void SimulatedPasteboard::simulateFetch(quint64 window)
{
    request(window, true);
}

void SimulatedPasteboard::simulateRequest(quint64 window)
{
    request(window, false);
}

// The live clipboard's rule: the application the keys went to, over any of its connections; anyone
// but the program, the readers and the bystanders where that is not known; a field of the program's
// own (no window).
bool SimulatedPasteboard::isReceiver(quint64 window) const
{
    if (window == 0)
        return true;
    if (m_receiver != 0)
        return window == m_receiver || m_sameProgram.value(window) == m_receiver;
    return window != ownWindow && !m_readers.contains(window) && !m_bystanders.contains(window);
}

void SimulatedPasteboard::request(quint64 window, bool fetch)
{
    const bool counting = m_fetches.has_value() || fetch;
    if (fetch)
        m_fetches = m_fetches.value_or(0) + 1;
    if (fetch && window != 0 && window != ownWindow && !m_readers.contains(window))
        m_fetchedSinceWrite.insert(window);
    if (!counting || !isReceiver(window))
        return;
    ++m_receiverRequests;
    if (fetch)
        ++m_receiverFetches;
}

void SimulatedPasteboard::pasteGoesTo(quint64 window, qint64 pid)
{
    Q_UNUSED(pid);
    m_receiver = window;
    for (const quint64 fetcher : std::as_const(m_fetchedSinceWrite)) {
        if (fetcher != window && m_sameProgram.value(fetcher) != window)
            m_bystanders.insert(fetcher);
    }
}

std::optional<qint64> SimulatedPasteboard::receiverRequestCount() const
{
    if (!m_fetches)
        return std::nullopt;
    return m_receiverRequests;
}

std::optional<qint64> SimulatedPasteboard::receiverFetchCount() const
{
    if (!m_fetches)
        return m_fetches;
    return m_receiverFetches;
}

void SimulatedPasteboard::raise()
{
    ++m_changeCount;
    emit changed();
}

} // namespace gloamer
