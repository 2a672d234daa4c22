#pragma once

#include "model/ClipItem.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace gloamer {

class ClipStore;
class FrontmostApplication;
class Pasteboard;

// Turns every new copy into a clip in the history. A tick looks at the clipboard's change count every
// 0.5 s and, on X11, at once when the clipboard announces a new owner; a new change is checked against
// the privacy markers, the program's own pastes, paused capture and ignored applications, then stored
// as a classified, scored text clip or as an image clip with a PNG file. Main thread only.
//
// The system Passwords menu-bar popup has no Linux counterpart; copies are attributed to the frontmost
// application only.
class ClipboardMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{500};
    static constexpr std::chrono::milliseconds suppressMaxDuration{2000};

    // Records the clipboard's current change count as seen: a copy made before the monitor existed is
    // never captured.
    ClipboardMonitor(ClipStore& store, Pasteboard& pasteboard, FrontmostApplication& frontmost, Scheduler& scheduler,
        QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    // Starts the 0.5 s poll and the immediate tick on owner-change notices. A second start does nothing.
    void start();
    void stop();
    bool isStarted() const { return m_timer.isActive(); }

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
    // ends: at endCaptureSuppression(), or at the first tick after its 2 s deadline, whichever is first.
    void beginCaptureSuppression();
    void endCaptureSuppression();
    bool isCaptureSuppressionOpen() const { return m_suppressDeadline.has_value(); }
    std::optional<QDateTime> captureSuppressionDeadline() const { return m_suppressDeadline; }

    // The latest change was not captured because of a privacy marker, paused capture or an ignored
    // application.
    bool lastClipboardSuppressed() const { return m_lastClipboardSuppressed; }
    // The latest copy seen or paste made.
    std::optional<QDateTime> lastActivityAt() const { return m_lastActivityAt; }
    void setLastActivityAt(const QDateTime& at) { m_lastActivityAt = at; }

    // How the latest change looked when the monitor read it: its privacy markers, whether it came from
    // another device, and its text when it was captured as text. Nothing when the clipboard changed
    // since (or the change was the program's own), so a caller never takes an older copy for the
    // current one.
    struct SeenChange {
        qint64 changeCount = 0;
        bool hasPrivacyMarker = false;
        bool fromOtherDevice = false;
        std::optional<QString> text;
    };
    std::optional<SeenChange> currentChange() const;

    qint64 lastChangeCount() const { return m_lastChangeCount; }
    Pasteboard& pasteboard() const { return m_pasteboard; }
    Scheduler& scheduler() const { return m_scheduler; }

    // One capture tick. The timer and the owner-change notice call it; public for the benchmark.
    void poll();

signals:
    // A clip was captured (after it went to the store). For observers that measure or react.
    void captured(const QUuid& clipID);

private:
    struct Source {
        QString name;
        std::optional<QString> bundleID;
    };
    Source sourceApplication() const;
    void captureText(const QString& text, const Source& source);
    void captureImage(const Source& source);
    void pasteboardChanged();

    ClipStore& m_store;
    Pasteboard& m_pasteboard;
    FrontmostApplication& m_frontmost;
    Scheduler& m_scheduler;
    ScheduledTask m_timer;
    bool m_tickQueued = false;
    qint64 m_lastChangeCount = 0;
    bool m_lastClipboardSuppressed = false;
    std::optional<QDateTime> m_lastActivityAt;
    std::optional<QDateTime> m_suppressDeadline;
    std::optional<SeenChange> m_seen;

    std::function<bool(const std::optional<QString>&)> m_isCaptureSuppressed;
    std::function<void(const QUuid&)> m_onImageCaptured;
    std::function<bool(const QString&)> m_isMarkedNotSecret;
    std::function<bool(const QString&)> m_isMarkedSecret;
};

} // namespace gloamer
