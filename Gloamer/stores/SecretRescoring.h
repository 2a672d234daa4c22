#pragma once

#include "model/ClipItem.h"
#include "stores/NotSecretSnapshot.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace gloamer {

class Scheduler;

// What a background re-scoring found: the new verdict of each clip it scored, and the content it
// scored, so the result is applied only to clips that still hold that content.
struct RescoreResult {
    QHash<QUuid, SecretVerdict> verdicts;
    QHash<QUuid, ClipText> scoredContent;
};

namespace SecretRescoring {

// Clips that are not images and have no verdict, or one without a user choice from a scoring older
// than the current model (model version 0 or below).
bool needsScoring(const ClipItem& clip);

// How a store tells that a clip still holds the text that was scored: the history by its own test of
// equal content (canonical equivalence), a folder copy, which is only ever filed by id, exactly.
using SameContent = bool (*)(const ClipText& scored, const ClipText& current);

// The one rule by which a background result reaches a clip of the history or of a folder: the clip
// takes the verdict found for its id when the text scored for that id is still its content and it is
// not an image, and when it has no verdict yet or one without a user choice from an older model
// (version below 1) that differs. True when the clip's verdict changed.
bool takeScoredVerdict(ClipItem& clip, const QHash<QUuid, SecretVerdict>& verdicts,
    const QHash<QUuid, ClipText>& scoredContent, SameContent sameContent);

// Scores every clip that needs it, in order, with model version 1 and marked as assessed later;
// a clip whose content's fingerprint is in the snapshot gets the choice notSecret. Checks `cancelled`
// before each clip and returns what it has when it is set. Pure otherwise; any thread.
QHash<QUuid, SecretVerdict> scoreAll(
    const QList<ClipItem>& clips, const NotSecretSnapshot& notSecret, const std::atomic<bool>* cancelled = nullptr);
// scoreAll plus the content each verdict was computed from.
RescoreResult score(
    const QList<ClipItem>& clips, const NotSecretSnapshot& notSecret, const std::atomic<bool>* cancelled = nullptr);

} // namespace SecretRescoring

// One re-scoring running on the utility worker pool. Destroying or replacing the handle cancels it:
// the worker stops before its next clip and its result is dropped. Once the handle or the context is
// gone (on the main thread), the worker no longer reaches the scheduler, so neither needs to wait for
// the worker before it goes, nor does the scheduler's owner after them.
class RescoreJob {
public:
    RescoreJob() = default;
    ~RescoreJob();
    RescoreJob(RescoreJob&& other) noexcept = default;
    RescoreJob& operator=(RescoreJob&& other) noexcept;
    RescoreJob(const RescoreJob&) = delete;
    RescoreJob& operator=(const RescoreJob&) = delete;

    // Scores `clips` off the main thread and hands the result to `done` on the main thread (through
    // the scheduler), unless the job was cancelled or `context` is gone by then.
    static RescoreJob start(QList<ClipItem> clips, NotSecretSnapshot notSecret, Scheduler& scheduler, QObject* context,
        std::function<void(RescoreResult)> done);

    void cancel();
    // True from start until the result was handed over or dropped.
    bool isRunning() const;
    // True when the job began (not a default-constructed handle).
    bool isValid() const { return m_state != nullptr; }

    // Blocks until every running re-scoring finished its worker part (tests and shutdown).
    static void waitForWorkers();
    // The pool the workers run on (one thread at low priority).
    static QThreadPool& workerPool();

    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        // Where the worker hands its result over; cleared, under the lock, when the handle or the
        // context goes, and the worker posts under that lock.
        std::mutex lock;
        Scheduler* scheduler = nullptr;
        // Main thread only.
        QMetaObject::Connection contextGone;
    };

private:
    std::shared_ptr<State> m_state;
};

} // namespace gloamer
