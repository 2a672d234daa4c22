#include "stores/SecretRescoring.h"

#include "rules/SecretModel.h"
#include "stores/SecretChoiceStore.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QThreadPool>

namespace gloamer {

bool SecretRescoring::needsScoring(const ClipItem& clip)
{
    if (clip.renderType == RenderType::image)
        return false;
    if (!clip.secret)
        return true;
    return !clip.secret->choice && clip.secret->modelVersion <= 0;
}

bool SecretRescoring::takeScoredVerdict(ClipItem& clip, const QHash<QUuid, SecretVerdict>& verdicts,
    const QHash<QUuid, ClipText>& scoredContent, SameContent sameContent)
{
    const auto verdict = verdicts.constFind(clip.id);
    const auto scored = scoredContent.constFind(clip.id);
    if (verdict == verdicts.cend() || scored == scoredContent.cend())
        return false;
    if (clip.renderType == RenderType::image || !sameContent(*scored, clip.content))
        return false;
    const bool replace
        = !clip.secret || (!clip.secret->choice && clip.secret->modelVersion < 1 && *clip.secret != *verdict);
    if (replace)
        clip.secret = *verdict;
    return replace;
}

QHash<QUuid, SecretVerdict> SecretRescoring::scoreAll(
    const QList<ClipItem>& clips, const NotSecretSnapshot& notSecret, const std::atomic<bool>* cancelled)
{
    QHash<QUuid, SecretVerdict> verdicts;
    for (const ClipItem& clip : clips) {
        if (!needsScoring(clip))
            continue;
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        // One text at a time in UTF-16, for as long as it is scored.
        const QString text = clip.content.toString();
        std::optional<SecretChoice> choice;
        if (!notSecret.fingerprints.isEmpty()
            && notSecret.fingerprints.contains(SecretChoiceStore::fingerprint(text, notSecret.salt)))
            choice = SecretChoice::notSecret;
        const bool remote = clip.secret ? clip.secret->fromOtherDevice : false;
        SecretContext context;
        context.renderType = clip.renderType;
        context.fromOtherDevice = remote;
        context.sourceBundleID = clip.sourceBundleID;
        const SecretAssessment assessment = SecretModel::assess(text, context);
        SecretVerdict verdict;
        verdict.score = assessment.score;
        verdict.kind = assessment.kind;
        verdict.fromOtherDevice = remote;
        verdict.choice = choice;
        verdict.modelVersion = SecretVerdict::kCurrentModelVersion;
        verdict.assessedLater = true;
        verdicts.insert(clip.id, verdict);
    }
    return verdicts;
}

RescoreResult SecretRescoring::score(
    const QList<ClipItem>& clips, const NotSecretSnapshot& notSecret, const std::atomic<bool>* cancelled)
{
    RescoreResult result;
    result.verdicts = scoreAll(clips, notSecret, cancelled);
    for (const ClipItem& clip : clips) {
        if (result.verdicts.contains(clip.id))
            result.scoredContent.insert(clip.id, clip.content);
    }
    return result;
}

namespace {

// Lets the worker go without a way back: it will post nothing from now on.
void detach(RescoreJob::State& state)
{
    QObject::disconnect(state.contextGone);
    std::lock_guard locker(state.lock);
    state.scheduler = nullptr;
}

} // namespace

RescoreJob::~RescoreJob()
{
    cancel();
}

RescoreJob& RescoreJob::operator=(RescoreJob&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void RescoreJob::cancel()
{
    if (!m_state)
        return;
    m_state->cancelled.store(true);
    detach(*m_state);
}

bool RescoreJob::isRunning() const
{
    return m_state && !m_state->finished.load() && !m_state->cancelled.load();
}

RescoreJob RescoreJob::start(QList<ClipItem> clips, NotSecretSnapshot notSecret, Scheduler& scheduler, QObject* context,
    std::function<void(RescoreResult)> done)
{
    RescoreJob job;
    job.m_state = std::make_shared<State>();
    auto state = job.m_state;
    state->scheduler = &scheduler;
    // The guard is made here, on the main thread, and read only there: the worker never touches the
    // context, which may be destroyed while it scores.
    QPointer<QObject> guard(context);
    if (context) {
        state->contextGone = QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<State>(state)] {
            if (const auto gone = weak.lock()) {
                gone->cancelled.store(true);
                detach(*gone);
            }
        });
    }
    workerPool().start([state, guard, clips = std::move(clips), notSecret = std::move(notSecret),
                           done = std::move(done)]() mutable {
        RescoreResult result = SecretRescoring::score(clips, notSecret, &state->cancelled);
        clips.clear();
        std::lock_guard locker(state->lock);
        if (!state->scheduler)
            return;
        state->scheduler->post(nullptr, [state, guard, result = std::move(result), done = std::move(done)]() mutable {
            const bool dropped = state->cancelled.load() || !guard;
            state->finished.store(true);
            QObject::disconnect(state->contextGone);
            if (!dropped)
                done(std::move(result));
        });
    });
    return job;
}

void RescoreJob::waitForWorkers()
{
    workerPool().waitForDone();
}

QThreadPool& RescoreJob::workerPool()
{
    // Re-scoring runs the whole secret model over a history; it gets a thread of its own at low
    // priority so it neither competes with the interface nor queues behind other pool work.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

} // namespace gloamer
