#pragma once

#include "model/ClipItem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <mutex>

namespace gloamer {

// The large texts of the history, each in a file of its own ("<UUID>.txt", plain UTF-8) in the "texts"
// folder beside the history file, which names it in the clip's record instead of holding the text. A
// text is written once, when its clip is first saved, synced and renamed into place (its folder synced)
// before any history naming it; a history that no longer names it is in place before it is deleted. So
// a save after a large copy costs what changed, not the large text again. Names are checked before a
// file is touched, so a name read from a store file never reaches outside the folder. The saves use it
// on the store writer's thread, the store on the main thread; every member takes a lock.
class HistoryTexts {
public:
    // A text of at least this many UTF-16 units is kept apart.
    static constexpr qsizetype minimumSize = 64 * 1024;
    static inline const QString label = QStringLiteral("history text");

    explicit HistoryTexts(QString folder);
    HistoryTexts(const HistoryTexts&) = delete;
    HistoryTexts& operator=(const HistoryTexts&) = delete;

    // The folder beside a history file at `historyPath`.
    static QString folderOf(const QString& historyPath);
    const QString& folder() const { return m_folder; }
    // The path of a file in the folder, or nothing when the name is not one this folder can hold.
    std::optional<QString> path(const QString& name) const;

    // Whether the clip's text goes to a file of its own: a large text whose display value is that text
    // trimmed, as the classifier makes it, so that the record need hold neither.
    static bool isKeptApart(const ClipItem& clip);
    // The display value of a text read back from its file: the text trimmed of white space and line
    // breaks at both ends, in the text's own memory.
    static ClipText displayValueOf(const ClipText& content);

    // For a save: the file holding the text of each clip of `clips` that `include` takes and that is
    // kept apart, by clip id, writing the texts no file holds yet. A text that could not be written
    // stays in its record (logged), until the clip's text changes.
    QHash<QUuid, QString> filesFor(const QList<ClipItem>& clips, const std::function<bool(const ClipItem&)>& include);
    // Once a history naming exactly `named` is in place: deletes the files of texts it no longer names.
    void keepOnly(const QHash<QUuid, QString>& named);

    // A history was read: forgets the texts of the one before and takes these, read from their files.
    void adopt(const QList<ClipItem>& clips, const QHash<QUuid, QString>& files);
    // Whether this run read or wrote the file: the history it belongs to may not be on disk yet.
    bool isKnown(const QString& name) const;
    // The text files a sweep may delete: regular, not hidden, named "<name>.txt", directly in the
    // folder; none when the folder is a link.
    QStringList ownFiles() const;
    // Deletes an unused file (one that is not known).
    void removeUnknown(const QString& name);

private:
    struct Entry {
        ClipText content;
        ClipText displayValue;
        QString name; // empty when the text could not be written
    };
    bool write(const QString& name, const ClipText& content) const;

    QString m_folder;
    mutable std::mutex m_lock;
    QHash<QUuid, Entry> m_entries;
    QSet<QString> m_owned; // files on disk that a history of this run named or may name
    QSet<QString> m_known;
};

} // namespace gloamer
