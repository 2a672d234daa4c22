#include "capture/Paster.h"

#include "capture/ClipboardMonitor.h"
#include "capture/ClipboardSnapshot.h"
#include "rules/CommandDetector.h"
#include "core/DebugLog.h"
#include "platform/AccessibilityTrust.h"
#include "platform/FrontmostApplication.h"
#include "platform/KeySender.h"
#include "platform/TextUtil.h"

#include <QLoggingCategory>

namespace gloamer {

namespace {
Q_LOGGING_CATEGORY(lcPaste, "gloamer.paste")

const QString kCategory = QStringLiteral("paste");
} // namespace

Paster::Paster(ClipboardMonitor& monitor, KeySender& keys, AccessibilityTrust& trust, FrontmostApplication& frontmost,
    Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_monitor(monitor), m_keys(keys), m_trust(trust), m_frontmost(frontmost), m_scheduler(scheduler)
{
}

Paster::~Paster()
{
    // A magic paste cut short still gives the user their clipboard back; nobody is told, as the
    // program is going.
    blockSignals(true);
    if (m_magic && m_magic->staged)
        finishMagicPaste();
}

void Paster::setHidePanel(std::function<void()> hidePanel)
{
    m_hidePanel = std::move(hidePanel);
}

void Paster::setRequestOnboarding(std::function<bool()> requestOnboarding)
{
    m_requestOnboarding = std::move(requestOnboarding);
}

void Paster::setPrimarySelection(Pasteboard& primary, ClipboardReader& reader)
{
    m_primary = &primary;
    m_primaryReader = &reader;
}

ScheduledTask& Paster::keep(ScheduledTask task)
{
    m_pending.remove_if([](const ScheduledTask& pending) { return !pending.isActive(); });
    m_pending.push_back(std::move(task));
    return m_pending.back();
}

void Paster::suppressLearning(std::chrono::milliseconds duration)
{
    ++m_synthesisDepth;
    keep(m_scheduler.runAfter(duration, this, [this] { lowerSynthesisDepth(); }));
}

Paster::MagicPasteResult Paster::magicPaste(
    const QString& value, bool replacingSelection, std::function<void()> onPasted)
{
    m_monitor.setLastActivityAt(m_scheduler.now());
    if (m_magic) {
        DebugLog::shared().debug(
            kCategory, [] { return QStringLiteral("skip: already magic-pasting (re-entrancy guard)"); });
        return MagicPasteResult::alreadyPasting;
    }
    MagicSession session;
    session.value = value;
    session.replacingSelection = replacingSelection;
    session.onPasted = std::move(onPasted);
    session.route = pasteRoute(target());
    m_magic = std::move(session);
    ClipboardSnapshot::take(m_monitor.pasteboard(), m_monitor.reader(), this, [this](ClipboardSnapshot::Taken taken) {
        if (!m_magic || m_magic->staged)
            return;
        if (!taken.content)
            refuseMagicPaste(QStringLiteral("skip: ") + ClipboardSnapshot::describe(*taken.refusal));
        else if (m_magic->route.viaPrimary)
            takePrimaryThenStage(std::move(*taken.content));
        else
            stageMagicPaste(std::move(*taken.content));
    });
    return MagicPasteResult::started;
}

void Paster::refuseMagicPaste(const QString& warning)
{
    // Nothing was touched yet: the user's clipboard stays as it is.
    m_magic.reset();
    DebugLog::shared().warn(kCategory, warning);
    emit magicPasteEnded();
}

// The user's primary selection is kept like their clipboard: read first, refused as it is, put back.
void Paster::takePrimaryThenStage(PasteboardContent snapshot)
{
    ClipboardSnapshot::take(*m_primary, *m_primaryReader, this,
        [this, snapshot = std::move(snapshot)](ClipboardSnapshot::Taken taken) mutable {
            if (!m_magic || m_magic->staged)
                return;
            if (!taken.content) {
                refuseMagicPaste(
                    QStringLiteral("skip: primary selection: ") + ClipboardSnapshot::describe(*taken.refusal));
                return;
            }
            m_magic->primarySnapshot = std::move(*taken.content);
            stageMagicPaste(std::move(snapshot));
        });
}

void Paster::stageMagicPaste(PasteboardContent snapshot)
{
    const bool trusted = m_trust.isTrusted();
    DebugLog::shared().debug(kCategory, [&] {
        return QStringLiteral("magicPaste len=%1 trusted=%2")
            .arg(TextUtil::characterCount(m_magic->value))
            .arg(trusted ? QStringLiteral("true") : QStringLiteral("false"));
    });

    ++m_synthesisDepth;
    m_magic->staged = true;
    m_magic->trusted = trusted;
    m_magic->snapshot = std::move(snapshot);
    const QString value = std::exchange(m_magic->value, QString());
    if (m_hidePanel)
        m_hidePanel();
    m_monitor.beginCaptureSuppression();
    Pasteboard& pasteboard = m_monitor.pasteboard();
    ClipboardSnapshot::stage(value, pasteboard);
    m_magic->clipboardStaged = ClipboardSnapshot::mark(pasteboard);
    if (m_magic->primarySnapshot) {
        ClipboardSnapshot::stage(value, *m_primary);
        m_magic->primaryStaged = ClipboardSnapshot::mark(*m_primary);
    }

    if (trusted)
        m_magicStep = m_scheduler.runAfter(magicBeforeKeys, this, [this] { magicStep(1); });
    else
        m_magicStep = m_scheduler.runAfter(magicUntrustedWait, this, [this] { magicStep(3); });
}

// 1: keys (select-all first when replacing), 2: the paste chord, 3: restore.
void Paster::magicStep(int step)
{
    if (!m_magic || !m_magic->staged)
        return;
    if (step == 1) {
        switch (keysLetGo()) {
        case Release::letGo:
            break;
        case Release::held:
            m_magicStep = m_scheduler.runAfter(magicReleasePoll, this, [this] { magicStep(1); });
            return;
        case Release::givenUp:
            finishMagicPaste();
            return;
        }
    }
    if (step == 1 && m_magic->replacingSelection) {
        sendChord(SyntheticChord::selectAll());
        m_magicStep = m_scheduler.runAfter(magicAfterSelectAll, this, [this] { magicStep(2); });
        return;
    }
    if (step <= 2) {
        // The keys go to the window that has the keyboard now. The program's own window (the panel
        // handing the keyboard back) names no receiver.
        NativeWindowId receiver = m_frontmost.activeWindow();
        const auto app = receiver ? m_frontmost.applicationOfWindow(receiver) : std::nullopt;
        if (app && app->pid == m_frontmost.ownPid())
            receiver = 0;
        pastedFrom().pasteGoesTo(receiver, receiver && app ? app->pid : 0);
        PasteReceipt receipt(pastedFrom());
        const bool sent = sendChord(m_magic->route.chord);
        if (sent) {
            m_magic->receipt = receipt;
            m_magic->keysSentAt = m_scheduler.uptime();
        }
        if (sent && m_magic->onPasted) {
            // Taken out first: what it runs may start another paste.
            auto onPasted = std::exchange(m_magic->onPasted, nullptr);
            onPasted();
        }
        if (!m_magic)
            return;
        m_magicStep = m_scheduler.runAfter(magicAfterPaste, this, [this] { magicStep(3); });
        return;
    }
    // An application busy when the keys came (taking the focus back from the chord's grab, say) asks
    // for the value later: the user's clipboard put back first would be pasted in its place.
    // The paste reads the selection the value was lent to: a selection the user makes meanwhile
    // ends it, a copy onto the other one does not.
    const bool replaced = m_magic->primarySnapshot ? takenSince(*m_primary, m_magic->primaryStaged)
                                                   : takenSince(m_monitor.pasteboard(), m_magic->clipboardStaged);
    const Scheduler::Duration now = m_scheduler.uptime();
    if (now - m_magic->keysSentAt < magicFetchWait && !m_magic->receipt.through(pastedFrom(), replaced, now)) {
        // The staged value must not be taken for a copy however long the wait.
        m_monitor.beginCaptureSuppression();
        m_magicStep = m_scheduler.runAfter(magicReleasePoll, this, [this] { magicStep(3); });
        return;
    }
    finishMagicPaste();
}

// A hot key still held keeps the keyboard grabbed by the program until its key goes up: the paste
// keys would come back here instead of reaching the field. They wait for the user's hands however long
// they stay; only a move of the focus to another window (the value would land elsewhere) or a hold far
// longer than anyone's gives the paste up.
Paster::Release Paster::keysLetGo()
{
    if (!m_keys.isAnyKeyDown())
        return Release::letGo;
    const Scheduler::Duration now = m_scheduler.uptime();
    const NativeWindowId focus = m_frontmost.activeWindow();
    if (!m_magic->keysHeldSince) {
        m_magic->keysHeldSince = now;
        m_magic->focusWhileHeld = focus;
    }
    if (focus != m_magic->focusWhileHeld) {
        DebugLog::shared().warn(kCategory, QStringLiteral("the focus moved while the keys were held; nothing pasted"));
        return Release::givenUp;
    }
    if (now - *m_magic->keysHeldSince >= magicReleaseWait) {
        DebugLog::shared().warn(kCategory, QStringLiteral("keys still held after ten seconds; nothing pasted"));
        return Release::givenUp;
    }
    // The staged value must not be taken for a copy however long the wait.
    m_monitor.beginCaptureSuppression();
    return Release::held;
}

Pasteboard& Paster::pastedFrom() const
{
    return m_magic && m_magic->primarySnapshot ? *m_primary : m_monitor.pasteboard();
}

void Paster::finishMagicPaste()
{
    if (!m_magic || !m_magic->staged)
        return;
    // What another program put on the clipboard meanwhile is a copy of the user's: it stays there and
    // is captured, rather than be written over with the one it replaced.
    const bool copiedMeanwhile = takenSince(m_monitor.pasteboard(), m_magic->clipboardStaged);
    if (!copiedMeanwhile)
        ClipboardSnapshot::restore(m_magic->snapshot, m_monitor.pasteboard());
    if (m_magic->primarySnapshot && !takenSince(*m_primary, m_magic->primaryStaged))
        ClipboardSnapshot::restore(*m_magic->primarySnapshot, *m_primary);
    m_monitor.endCaptureSuppression(copiedMeanwhile);
    m_magic.reset();
    m_magicStep = {};
    lowerSynthesisDepth();
    emit magicPasteEnded();
}

bool Paster::takenSince(const Pasteboard& pasteboard, const std::optional<ClipboardSnapshot::Mark>& staged)
{
    return staged && ClipboardSnapshot::takenSince(pasteboard, *staged);
}

std::optional<RunningApplication> Paster::target() const
{
    if (const NativeWindowId window = m_frontmost.rememberedWindow(); window != 0) {
        if (auto app = m_frontmost.applicationOfWindow(window))
            return app;
    }
    return m_frontmost.frontmost();
}

// Stock xterm binds no key to the clipboard (its Ctrl+V is a literal next); the other terminals take
// Ctrl+Shift+V, as Ctrl+V is theirs.
Paster::PasteRoute Paster::pasteRoute(const std::optional<RunningApplication>& target) const
{
    const std::optional<QString> id = target ? target->bundleID : std::nullopt;
    if (m_primary && m_primaryReader && TerminalApps::pastesPrimarySelection(id))
        return {SyntheticChord::insertSelection(), true};
    return {SyntheticChord::paste((target && target->terminal) || TerminalApps::contains(id)), false};
}

bool Paster::sendChord(const SyntheticChord& chord)
{
    const KeySendResult result = m_keys.send(chord);
    if (result != KeySendResult::Sent) {
        const QString failure
            = QStringLiteral("the %1 key could not be sent (%2)")
                  .arg(describe(chord),
                      result == KeySendResult::Unavailable ? QStringLiteral("no XTest") : QStringLiteral("refused"));
        DebugLog::shared().warn(kCategory, failure);
        // Nothing lands in the window and the user would not know why.
        qCWarning(lcPaste).noquote() << failure + QStringLiteral(": nothing was typed into the window in front");
    }
    return result == KeySendResult::Sent;
}

Paster::ClipPasteResult Paster::activate(const ClipItem& item)
{
    m_monitor.setLastActivityAt(m_scheduler.now());
    if (!m_monitor.copyToPasteboard(item))
        return ClipPasteResult::imageUnavailable;
    if (m_hidePanel)
        m_hidePanel();
    suppressLearning(clipPasteLearningPause);
    keep(m_scheduler.runAfter(clipPasteDelay, this, [this] {
        const std::optional<RunningApplication> receiver = target();
        const PasteRoute route = pasteRoute(receiver);
        // The panel took the focus; the paste belongs to the window the user came from. Handing it
        // back needs no accessibility, and without it the user pastes there by hand: on X11 nobody
        // would hold the focus once the panel is gone when no window manager gives it to anyone.
        if (m_frontmost.rememberedWindow() != 0) {
            m_frontmost.restoreFocusToRememberedWindow();
            m_frontmost.forgetRememberedWindow();
        }
        if (!m_trust.isTrusted()) {
            if (m_requestOnboarding)
                m_requestOnboarding();
            return;
        }
        if (route.viaPrimary)
            pasteClipFromPrimary(route.chord, receiver);
        else if (!sendChord(route.chord))
            qCWarning(lcPaste) << "the clip is on the clipboard: paste it there with the application's own keys";
    }));
    return ClipPasteResult::started;
}

// The clip stays the newest copy on the clipboard; the primary selection only carries it for the
// paste and then holds the user's selection again.
void Paster::pasteClipFromPrimary(const SyntheticChord& chord, const std::optional<RunningApplication>& receiver)
{
    const std::optional<QString> text = m_monitor.pasteboard().text();
    if (!text) {
        DebugLog::shared().warn(kCategory, QStringLiteral("a clip without text cannot be pasted into this terminal"));
        return;
    }
    const bool named = receiver && receiver->pid != m_frontmost.ownPid();
    const NativeWindowId window = named ? receiver->window : 0;
    const qint64 pid = named ? receiver->pid : 0;
    ClipboardSnapshot::take(
        *m_primary, *m_primaryReader, this, [this, chord, text, window, pid](ClipboardSnapshot::Taken taken) {
            if (!taken.content) {
                DebugLog::shared().warn(kCategory,
                    QStringLiteral("clip not pasted: primary selection: ")
                        + ClipboardSnapshot::describe(*taken.refusal));
                return;
            }
            ClipboardSnapshot::stage(*text, *m_primary);
            const ClipboardSnapshot::Mark staged = ClipboardSnapshot::mark(*m_primary);
            m_primary->pasteGoesTo(window, pid);
            const PasteReceipt receipt(*m_primary);
            if (!sendChord(chord)) {
                ClipboardSnapshot::restore(*taken.content, *m_primary);
                return;
            }
            const Scheduler::Duration sentAt = m_scheduler.uptime();
            keep(m_scheduler.runAfter(magicAfterPaste, this,
                [this, snapshot = std::move(*taken.content), staged, receipt, sentAt] {
                    restorePrimaryOnceFetched(snapshot, staged, receipt, sentAt);
                }));
        });
}

// A selection the user makes while the terminal is still to fetch the value is theirs: the paste
// reads it, and it stays.
void Paster::restorePrimaryOnceFetched(
    PasteboardContent snapshot, ClipboardSnapshot::Mark staged, PasteReceipt receipt, Scheduler::Duration keysSentAt)
{
    const bool replaced = ClipboardSnapshot::takenSince(*m_primary, staged);
    if (!receipt.taken(*m_primary, replaced) && m_scheduler.uptime() - keysSentAt < magicFetchWait) {
        keep(m_scheduler.runAfter(
            magicReleasePoll, this, [this, snapshot = std::move(snapshot), staged, receipt, keysSentAt] {
                restorePrimaryOnceFetched(snapshot, staged, receipt, keysSentAt);
            }));
        return;
    }
    if (!replaced)
        ClipboardSnapshot::restore(snapshot, *m_primary);
}

} // namespace gloamer
