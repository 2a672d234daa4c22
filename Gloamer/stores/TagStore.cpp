#include "stores/TagStore.h"

#include "core/StoreFile.h"
#include "stores/RecordCodec.h"
#include "stores/StoreWriter.h"

namespace gloamer {

TagStore::TagStore(QString savePath, StoreWriter& writer, QObject* parent)
    : QObject(parent), m_savePath(std::move(savePath)), m_writer(writer)
{
    connect(&m_writer, &StoreWriter::saveFailed, this, [this](const QString& path) {
        if (path == m_savePath)
            emit saveFailed();
    });
    load();
}

std::optional<Tag> TagStore::tag(const QUuid& id) const
{
    const auto it = m_byID.constFind(id);
    if (it == m_byID.cend())
        return std::nullopt;
    return m_tags.at(*it);
}

void TagStore::assign(QList<Tag> tags)
{
    emit tagsAboutToChange();
    m_tags = std::move(tags);
    m_byID.clear();
    for (qsizetype i = 0; i < m_tags.size(); ++i) {
        if (!m_byID.contains(m_tags.at(i).id))
            m_byID.insert(m_tags.at(i).id, i);
    }
    emit tagsChanged();
}

void TagStore::load()
{
    if (auto tags = RecordCodec::readStoreFile(m_savePath, label, &RecordCodec::decodeTags))
        assign(std::move(*tags));
}

void TagStore::save()
{
    m_writer.save(m_savePath, label, [tags = m_tags] { return RecordCodec::encodeTags(tags); });
}

void TagStore::reload()
{
    m_writer.flush(); // the file must hold the tags before it is read back
    assign({});
    load();
}

Tag TagStore::add(const QString& name, const QString& colorHex)
{
    Tag tag{QUuid::createUuid(), name, colorHex};
    QList<Tag> list = m_tags;
    list.append(tag);
    assign(std::move(list));
    save();
    return tag;
}

void TagStore::rename(const QUuid& id, const QString& name)
{
    const auto it = m_byID.constFind(id);
    if (it == m_byID.cend())
        return;
    QList<Tag> list = m_tags;
    list[*it].name = name;
    assign(std::move(list));
    save();
}

void TagStore::recolor(const QUuid& id, const QString& colorHex)
{
    const auto it = m_byID.constFind(id);
    if (it == m_byID.cend())
        return;
    QList<Tag> list = m_tags;
    list[*it].colorHex = colorHex;
    assign(std::move(list));
    save();
}

void TagStore::remove(const QUuid& id)
{
    QList<Tag> list = m_tags;
    list.removeIf([&](const Tag& t) { return t.id == id; });
    assign(std::move(list));
    save();
}

} // namespace gloamer
