#include "stores/TagStore.h"

#include "core/StoreFile.h"
#include "stores/RecordCodec.h"
#include "stores/StoreWriter.h"

namespace gloamer {

TagStore::TagStore(QString savePath, StoreWriter &writer, QObject *parent)
    : QObject(parent), savePath_(std::move(savePath)), writer_(writer)
{
    connect(&writer_, &StoreWriter::saveFailed, this, [this](const QString &path) {
        if (path == savePath_)
            emit saveFailed();
    });
    load();
}

std::optional<Tag> TagStore::tag(const QUuid &id) const
{
    const auto it = byID_.constFind(id);
    if (it == byID_.cend())
        return std::nullopt;
    return tags_.at(*it);
}

void TagStore::assign(QList<Tag> tags)
{
    emit tagsAboutToChange();
    tags_ = std::move(tags);
    byID_.clear();
    for (qsizetype i = 0; i < tags_.size(); ++i) {
        if (!byID_.contains(tags_.at(i).id))
            byID_.insert(tags_.at(i).id, i);
    }
    emit tagsChanged();
}

void TagStore::load()
{
    if (auto tags = RecordCodec::readStoreFile(savePath_, label, &RecordCodec::decodeTags))
        assign(std::move(*tags));
}

void TagStore::save()
{
    writer_.save(savePath_, label, [tags = tags_] { return RecordCodec::encodeTags(tags); });
}

void TagStore::reload()
{
    writer_.flush();  // the file must hold the tags before it is read back
    assign({});
    load();
}

Tag TagStore::add(const QString &name, const QString &colorHex)
{
    Tag tag{QUuid::createUuid(), name, colorHex};
    QList<Tag> list = tags_;
    list.append(tag);
    assign(std::move(list));
    save();
    return tag;
}

void TagStore::rename(const QUuid &id, const QString &name)
{
    const auto it = byID_.constFind(id);
    if (it == byID_.cend())
        return;
    QList<Tag> list = tags_;
    list[*it].name = name;
    assign(std::move(list));
    save();
}

void TagStore::recolor(const QUuid &id, const QString &colorHex)
{
    const auto it = byID_.constFind(id);
    if (it == byID_.cend())
        return;
    QList<Tag> list = tags_;
    list[*it].colorHex = colorHex;
    assign(std::move(list));
    save();
}

void TagStore::remove(const QUuid &id)
{
    QList<Tag> list = tags_;
    list.removeIf([&](const Tag &t) { return t.id == id; });
    assign(std::move(list));
    save();
}

}  // namespace gloamer
