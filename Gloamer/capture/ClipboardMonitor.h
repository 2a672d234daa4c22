#pragma once

#include "model/ClipItem.h"
#include "platform/ClipboardReader.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace gloamer {

class ClipStore;
class FrontmostApplication;
class Pasteboard;

// Turns every new copy into a clip in the history. A tick looks at the clipboard's change count when
// the clipboard announces a change (every change is announced: on X11 each new owner), so nothing
// wakes the program while nobody copies; a new change is checked against
// the program's own pastes, paused capture and ignored applications, then read through the clipboard
// reader (privacy markers from the list of types before any content), and stored as a classified,
// scored text clip or as an image clip with a PNG file. The main thread never waits for the owner: the
// change is taken when the reader answers, unless the program opened a window of its own use meanwhile,
// or the clipboard changed again and the answer may describe the newer copy (which has a read of its
// own); an answer its own owner gave throughout is taken even so, as one the main thread was slow to
// look at (an import holding it, say) would otherwise be lost. A picture is checked on a
// worker of its own, and copies are stored in the order they were made. Main thread only.
//
// The system Passwords menu-bar popup has no Linux counterpart; copies are attributed to the frontmost
// application only.
class ClipboardMonitor : public QObject {
    Q_OBJECT
public:
    // Time enough for a copy to be captured: its tick runs at the next turn of the event loop after
    // the notice.
    static constexpr std::chrono::milliseconds pollInterval{500};
    static constexpr std::chrono::milliseconds suppressMaxDuration{2000};

    // Records the clipboard's current change count as seen: a copy made before the monitor existed is
    // never captured.
    ClipboardMonitor(ClipStore& store, Pasteboard& pasteboard, ClipboardReader& reader, FrontmostApplication& frontmost,
        Scheduler& scheduler, QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    // Starts the tick on change notices, and has the reader read ahead a copy the main thread is too
    // busy to ask for. A second start does nothing but end a hold.
    void start();
    void stop();
    // For a moment the main thread holds the stores (an import's swap and reload): nothing is taken,
    // copies are read ahead, and start() takes them, in the order they were made, nothing dropped.
    void hold();
    bool isStarted() const { return m_started; }
    bool isHeld() const { return m_held; }

    // Hooks installed by the clipboard module. Each defaults to the neutral answer.
    void setCaptureSuppressedCheck(std::function<bool(const std::optional<QString>& bundleID)> check);
    void setImageCapturedHandler(std::function<void(const QUuid& clipID)> handler);
    void setMarkedNotSecretCheck(std::function<bool(const QString& value)> check);
    void setMarkedSecretCheck(std::function<bool(const QString& value)> check);

    // Puts a history clip back on the clipboard as the newest copy (masked and certain texts carry the
    // concealed markers), adopts the change so it is not captured again, and moves the clip to the top.
    // False, with the clipboard untouched and a warning logged, when an image clip's file cannot be
    // loaded.
    bool copyToPasteboard(const ClipItem& item);
    // Puts plain text on the clipboard (no marker types) and adopts the change so it is not captured;
    // the history is left as it is.
    void copyText(const QString& text);

    // A window in which nothing is captured, for the program's own use of the clipboard. It always
    // ends: at endCaptureSuppression(), or at a tick just after its 2 s deadline, whichever is first.
    void beginCaptureSuppression();
    // `foreignCopy`: another program has taken the clipboard since the program's own last write, and
    // its copy is captured like any other; otherwise whatever is on the clipboard counts as seen.
    void endCaptureSuppression(bool foreignCopy = false);
    // Another program took the clipboard inside an open window: its copy is read and captured now,
    // before the program writes over it, and the window stays open.
    void captureForeignChange();
    bool isCaptureSuppressionOpen() const { return m_suppressDeadline.has_value(); }
    std::optional<QDateTime> captureSuppressionDeadline() const { return m_suppressDeadline; }

    // The latest change was not captured because of paused capture or an ignored application (known
    // at once), or of a privacy marker (known once its read is answered).
    bool lastClipboardSuppressed() const { return m_lastClipboardSuppressed; }
    // The latest copy seen or paste made.
    std::optional<QDateTime> lastActivityAt() const { return m_lastActivityAt; }
    void setLastActivityAt(const QDateTime& at) { m_lastActivityAt = at; }

    // How the latest change looked when the monitor read it: its privacy markers, whether it came from
    // another device, and its text when it was captured as text. Nothing while its read is under way,
    // when the clipboard changed since (or the change was the program's own), so a caller never takes
    // an older copy for the current one.
    struct SeenChange {
        qint64 changeCount = 0;
        bool hasPrivacyMarker = false;
        bool fromOtherDevice = false;
        std::optional<ClipText> text; // the captured clip's own content
    };
    std::optional<SeenChange> currentChange() const;

    qint64 lastChangeCount() const { return m_lastChangeCount; }
    Pasteboard& pasteboard() const { return m_pasteboard; }
    ClipboardReader& reader() const { return m_reader; }
    Scheduler& scheduler() const { return m_scheduler; }

    // One capture tick. The timer and the owner-change notice call it; public for the benchmark.
    void poll();

    // Waits until the pictures under way have been checked; their clips are stored at the next turn
    // of the event loop (tests, benchmarks).
    void waitForImageChecks();

signals:
    // A clip was captured (after it went to the store). For observers that measure or react.
    void captured(const QUuid& clipID);

private:
    struct Source {
        QString name;
        std::optional<QString> bundleID;
    };
    // A change seen by a tick, waiting for its read.
    struct Change {
        qint64 count = 0;
        QDateTime seenAt;
        Source source;
        bool suppressed = false;
        // The program's windows of own use opened or closed by then; any since voids the read.
        quint64 ownUses = 0;
        // Who held the clipboard at the change, where the clipboard can tell.
        std::optional<quint64> owner;
    };
    // PNG bytes and pixel size of a picture that decodes.
    struct CapturedImage {
        QByteArray png;
        QSize size;
    };
    // A copy taken, stored once it and every copy before it are ready (`commit` set).
    struct PendingCapture {
        std::function<void()> commit;
    };
    static std::optional<CapturedImage> readImage(const PasteboardEntry& entry);
    Source sourceApplication() const;
    void take(const Change& change, const std::optional<ClipboardPeek>& peek);
    void checkImage(const PasteboardEntry& entry, const Change& change);
    void commitReady();
    void captureText(const QString& text, const ClipText& content, const Change& change, bool remote);
    void captureImage(const CapturedImage& image, const Change& change);
    void pasteboardChanged();
    // Reads the clipboard's current change unless it was seen already.
    void readChange();
    // Ends an open suppression window by a tick just after its deadline.
    void armSuppressionDeadline();

    ClipStore& m_store;
    Pasteboard& m_pasteboard;
    ClipboardReader& m_reader;
    FrontmostApplication& m_frontmost;
    Scheduler& m_scheduler;
    bool m_started = false;
    bool m_held = false;
    ScheduledTask m_suppressionEnd;
    bool m_tickQueued = false;
    qint64 m_lastChangeCount = 0;
    bool m_lastClipboardSuppressed = false;
    std::optional<QDateTime> m_lastActivityAt;
    std::optional<QDateTime> m_suppressDeadline;
    quint64 m_ownUses = 0;
    std::optional<SeenChange> m_seen;

    std::function<bool(const std::optional<QString>&)> m_isCaptureSuppressed;
    std::function<void(const QUuid&)> m_onImageCaptured;
    std::function<bool(const QString&)> m_isMarkedNotSecret;
    std::function<bool(const QString&)> m_isMarkedSecret;

    std::deque<std::shared_ptr<PendingCapture>> m_pendingCaptures;
    QThreadPool m_imageChecks;
};

} // namespace gloamer
