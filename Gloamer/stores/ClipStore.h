#pragma once

#include "model/ClipItem.h"
#include "platform/Scheduler.h"
#include "stores/NotSecretSnapshot.h"
#include "stores/SecretRescoring.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace gloamer {

class ClipImageStore;
class ClipRecordCache;
class HistoryPreload;
class HistoryTexts;
class Scheduler;
class StoreWriter;

// The clipboard history, newest first, kept in memory and rewritten whole to "history.json" by the
// store writer after every change, the records of unchanged clips copied from the file written before
// (clips held secret stay in memory only). A large text is written once to a file of its own, which its
// record names (HistoryTexts), so that later saves do not carry it again. Main thread only; `itemsAboutToChange` is
// emitted before each change of `items`, `itemsChanged` after it.
class ClipStore : public QObject {
    Q_OBJECT
public:
    static constexpr int hardCap = 10000;
    // A change of the wall clock against the time since boot larger than this is the clock being set.
    static constexpr qint64 clockStepMs = 5 * 60 * 1000;
    static constexpr int maxUndo = 20;
    static inline const QString label = QStringLiteral("history");

    // Loads the file at once, taking what `preload` (of the same path) decoded ahead when it can; while
    // `preload` is still decoding, the store starts empty and takes its clips once it is done. The
    // scheduler gives the clock for pruning and carries background results back to the main thread;
    // `images` holds the picture files of the image clips, which go with their clips; the writer,
    // which outlives the store, saves the file.
    ClipStore(QString savePath, Scheduler& scheduler, ClipImageStore& images, StoreWriter& writer,
        HistoryPreload* preload = nullptr, QObject* parent = nullptr);
    ~ClipStore() override;

    // Whether the history is in: until then `items` is empty, and a change first waits for the decode.
    bool isLoaded() const { return m_pendingPreload == nullptr; }
    // Takes the history now if it is still decoding, waiting for the decode.
    void ensureLoaded();
    // Calls `then` once the history is in (at once when it is), unless `context` is gone by then.
    void whenLoaded(QObject* context, std::function<void()> then);

    const QList<ClipItem>& items() const { return m_items; }
    const ClipItem* find(const QUuid& id) const;
    const QString& savePath() const { return m_savePath; }
    ClipImageStore& images() const { return m_images; }
    // The files of the large texts, in the "texts" folder beside the history file.
    HistoryTexts& texts() const { return *m_texts; }

    // Days a clip stays; below 1 clips never expire by age. Default: 0.
    void setRetentionDaysProvider(std::function<int()> provider);
    // Whether an image file is still needed outside the history (a folder copy), so removing a clip
    // must not delete it. Default: never.
    void setImageRetainedElsewhere(std::function<bool(const QString&)> check);

    // Raised at every reload, so background work can tell that the history it began from is gone.
    int reloadEpoch() const { return m_reloadEpoch; }
    // The last load found a file with content it could not use (set aside or unreadable): the store is
    // empty for that reason, not because the user emptied it.
    bool lostAtLoad() const { return m_lostAtLoad; }

    // The capture path: merges with a clip of equal content (keeping its id, tags, title and
    // recognised text, merging the verdict) and moves it to the front; answers the id now holding it.
    QUuid add(const ClipItem& clip);
    void pruneExpired(bool persist);
    // Looks whether the wall clock was set since the last look (against the time since boot); set
    // forward, the copies of this run that its age rule would now take for old were dated by a wrong
    // clock, and take their true dates. Done before each copy and prune, and as the program ends (no
    // timer wakes an idle program for it).
    void followClock();
    void remove(const QUuid& id); // undoable
    void clear(); // not undoable
    void update(const QUuid& id, const std::function<void(ClipItem&)>& edit); // undoable
    void setSecretVerdict(const QUuid& id, const SecretVerdict& verdict);
    void attachRecognizedText(const QUuid& id, const QString& text);
    void applySecretVerdicts(const QHash<QUuid, SecretVerdict>& verdicts, const QHash<QUuid, ClipText>& scoredContent);
    // Scores the clips that need it off the main thread and applies the result unless the history was
    // reloaded meanwhile or the returned job was cancelled (destroying it cancels). An invalid job
    // when nothing needs scoring.
    [[nodiscard]] RescoreJob refreshSecretVerdicts(const NotSecretSnapshot& notSecret);
    // Reverts the newest undoable action; the id of a clip whose earlier value came back, if any.
    std::optional<QUuid> undo();
    int undoDepth() const { return int(m_undoStack.size()); }
    void reload();

    // Whether a clip goes into "history.json": not when the user called it secret, nor when scored
    // masked at capture or certain at any time.
    static bool isWrittenToDisk(const ClipItem& clip);
    // Equal under Unicode canonical equivalence.
    static bool sameContent(const ClipText& a, const ClipText& b);

signals:
    // A save did not reach the disk (already written to the debug log); the owner tells the user.
    void saveFailed();
    void itemsAboutToChange();
    void itemsChanged();
    // The history decoded ahead is in (after the `itemsChanged` that brought its clips).
    void loaded();

private:
    struct DeleteAction {
        ClipItem clip;
        qsizetype index;
    };
    struct SnapshotAction {
        QUuid id;
        ClipItem previous;
    };
    using UndoAction = std::variant<DeleteAction, SnapshotAction>;

    void load(HistoryPreload* preload = nullptr);
    void save();
    void pushUndo(UndoAction action);
    qsizetype indexOf(const QUuid& id) const;
    void deleteImageUnlessRetained(const ClipItem& clip);
    // Removes the clips past their age or the cap and answers them; their pictures are still on disk.
    QList<ClipItem> takeExpired();
    void dropClipOfUnwrittenImage(const QString& path);
    // The wall clock less the time since boot: steady while time passes, moved when the clock is set.
    qint64 clockMark() const;
    template <typename F> void change(F&& mutate);
    // Whether the clip's content is surely in NFC, remembered per clip while its content stays the same
    // string, so the duplicate check of a copy does not scan the whole history's text again.
    bool isKnownNFC(const ClipItem& clip);
    void forgetGoneNFCKnowledge();

    QString m_savePath;
    Scheduler& m_scheduler;
    // The clips added in this run, each with the clock's mark when it was dated (clockMark).
    QHash<QUuid, qint64> m_copiedThisRun;
    ClipImageStore& m_images;
    StoreWriter& m_writer;
    // The saves' own: a save runs on the writer's thread, and may outlast the store.
    std::shared_ptr<ClipRecordCache> m_recordCache;
    std::shared_ptr<HistoryTexts> m_texts;
    QList<ClipItem> m_items;
    std::function<int()> m_retentionDays;
    std::function<bool(const QString&)> m_imageRetainedElsewhere;
    QList<UndoAction> m_undoStack;
    // Holds the text it was found for, which therefore can neither change nor go while remembered.
    struct NFCKnowledge {
        ClipText content;
        bool nfc = false;
    };
    QHash<QUuid, NFCKnowledge> m_nfcKnown;
    // The decode still running that the history comes from.
    HistoryPreload* m_pendingPreload = nullptr;
    int m_reloadEpoch = 0;
    bool m_lostAtLoad = false;
};

} // namespace gloamer
