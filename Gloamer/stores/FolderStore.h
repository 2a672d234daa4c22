#pragma once

#include "model/Folder.h"
#include "stores/NotSecretSnapshot.h"
#include "stores/SecretRescoring.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace gloamer {

class Scheduler;
class StoreWriter;

// The user's folders, each holding its own copies of filed clips, in display order; rewritten whole
// to "folders.json" by the store writer after every change. A clip filed here keeps its content on disk even when it is
// judged secret: the user filed it on purpose. Main thread only; `foldersAboutToChange` is emitted
// before each change, `foldersChanged` after it.
class FolderStore : public QObject {
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("folders");
    // Taken once before the folders of ids are converted, beside the folders file, whatever its name.
    static inline const QString backupFileName = QStringLiteral("folders.json.pre-v2.bak");

    FolderStore(QString savePath, Scheduler& scheduler, StoreWriter& writer, QObject* parent = nullptr);
    ~FolderStore() override;

    const QList<Folder>& folders() const { return m_folders; }
    int reloadEpoch() const { return m_reloadEpoch; }
    // The last load found a file with content it could not use (set aside or unreadable): the store is
    // empty for that reason, not because the user emptied it.
    bool lostAtLoad() const { return m_lostAtLoad; }

    void reload();
    Folder add(const QString& name, const QString& colorHex);
    // Files a copy of the clip in the folder, taking it out of every other folder; refreshes the copy
    // in place when the folder already holds it. Nothing happens when no folder has that id.
    void addItem(const ClipItem& clip, const QUuid& folderID);
    std::optional<Folder> folder(const QUuid& clipID) const; // the first folder holding the clip
    void removeItem(const QUuid& clipID, const QUuid& folderID);
    void remove(const QUuid& folderID);
    void rename(const QUuid& folderID, const QString& name);
    void setOrder(const QList<QUuid>& folderIDs);
    // Edits the first copy of the clip in every folder; true (and saved) when any copy was edited.
    bool updateItemEverywhere(const QUuid& clipID, const std::function<void(ClipItem&)>& edit);
    void applySecretVerdicts(const QHash<QUuid, SecretVerdict>& verdicts, const QHash<QUuid, ClipText>& scoredContent);
    [[nodiscard]] RescoreJob refreshSecretVerdicts(const NotSecretSnapshot& notSecret);
    // Converts folders that hold only ids of history clips into folders of copies, once, after a
    // backup of the file. Ids that resolve to no clip stay, to be tried again later.
    void migrateLegacyItems(const std::function<std::optional<ClipItem>(const QUuid&)>& resolve);
    // Whether any folder copy names this image file.
    bool holdsImage(const QString& fileName) const;

signals:
    // A save did not reach the disk (already written to the debug log); the owner tells the user.
    void saveFailed();
    void foldersAboutToChange();
    void foldersChanged();

private:
    void load();
    void save();
    template <typename F> void change(F&& mutate);

    QString m_savePath;
    Scheduler& m_scheduler;
    StoreWriter& m_writer;
    QList<Folder> m_folders;
    int m_reloadEpoch = 0;
    bool m_lostAtLoad = false;
};

} // namespace gloamer
