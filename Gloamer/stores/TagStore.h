#pragma once

#include "model/Tag.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace gloamer {

class StoreWriter;

// The user's tags in creation order, rewritten whole to "tags.json" by the store writer after every
// change. Clips refer
// to tags by id only; removing a tag leaves the ids in the clips, and readers ignore ids that name no
// tag. Main thread only; `tagsAboutToChange` before each change, `tagsChanged` after it.
class TagStore : public QObject {
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("tags");

    // The writer, which outlives the store, saves the file.
    TagStore(QString savePath, StoreWriter& writer, QObject* parent = nullptr);

    const QList<Tag>& tags() const { return m_tags; }
    // The first tag with that id.
    std::optional<Tag> tag(const QUuid& id) const;

    void reload();
    Tag add(const QString& name, const QString& colorHex);
    void rename(const QUuid& id, const QString& name);
    void recolor(const QUuid& id, const QString& colorHex);
    void remove(const QUuid& id);

signals:
    // A save did not reach the disk (already written to the debug log); the owner tells the user.
    void saveFailed();
    void tagsAboutToChange();
    void tagsChanged();

private:
    void assign(QList<Tag> tags);
    void load();
    void save();

    QString m_savePath;
    StoreWriter& m_writer;
    QList<Tag> m_tags;
    QHash<QUuid, qsizetype> m_byID;
};

} // namespace gloamer
