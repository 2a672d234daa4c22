#include "platform/sim/SimulatedPasteboard.h"

#include <QBuffer>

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
    raise();
}

void SimulatedPasteboard::write(const PasteboardContent& content)
{
    m_content = content;
    m_promised.clear();
    m_writes << content;
    raise();
}

void SimulatedPasteboard::simulateCopy(const PasteboardContent& content, const QStringList& promisedTypes)
{
    m_content = content;
    m_promised = promisedTypes;
    raise();
}

void SimulatedPasteboard::raise()
{
    ++m_changeCount;
    emit changed();
}

} // namespace gloamer
