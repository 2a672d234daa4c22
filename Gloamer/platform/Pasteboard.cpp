#include "platform/Pasteboard.h"

namespace gloamer {

PasteboardContent PasteboardContent::fromText(const QString& text)
{
    PasteboardContent content;
    content.set(QString::fromLatin1(kPlainTextType), text.toUtf8());
    return content;
}

PasteboardContent PasteboardContent::fromImage(const QImage& image)
{
    PasteboardContent content;
    content.image = image;
    return content;
}

PasteboardContent& PasteboardContent::set(const QString& type, const QByteArray& data)
{
    for (auto& entry : entries) {
        if (entry.type == type) {
            entry.data = data;
            return *this;
        }
    }
    entries.push_back({type, data});
    return *this;
}

bool PasteboardContent::has(const QString& type) const
{
    return data(type).has_value();
}

std::optional<QByteArray> PasteboardContent::data(const QString& type) const
{
    for (const auto& entry : entries) {
        if (entry.type == type)
            return entry.data;
    }
    return std::nullopt;
}

std::optional<QString> PasteboardContent::text() const
{
    for (const char* type : {kPlainTextUtf8Type, kPlainTextType}) {
        if (auto bytes = data(QString::fromLatin1(type)))
            return QString::fromUtf8(*bytes);
    }
    return std::nullopt;
}

} // namespace gloamer
