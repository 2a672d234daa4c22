#include "fields/FormFiller.h"

#include "capture/ClipboardMonitor.h"
#include "capture/ClipboardSnapshot.h"
#include "capture/Paster.h"
#include "core/DebugLog.h"
#include "fields/BrowserPages.h"
#include "fields/FocusedFieldSource.h"
#include "platform/KeySender.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace gloamer {

FormFiller::FormFiller(QObject* parent) : QObject(parent) { }

FormFiller::~FormFiller()
{
    m_wait.cancel();
    if (m_run)
        drop(*m_run);
}

void FormFiller::drop(Run& run)
{
    if (run.began)
        run.driver.endTransaction(run.staged);
    run.began = false;
}

void FormFiller::fill(std::vector<FillRow> rows, Driver driver, Done done)
{
    m_wait.cancel();
    if (m_run) {
        // Taken out first: putting the clipboard back must not meet the new run half made.
        Run dropped = std::move(*m_run);
        m_run.reset();
        drop(dropped);
    }
    if (rows.size() > size_t(maxRows))
        rows.resize(maxRows);
    m_run.emplace();
    m_run->report.outcomes.assign(rows.size(), FillRowOutcome::NotAttempted);
    m_run->rows = std::move(rows);
    m_run->driver = std::move(driver);
    m_run->done = std::move(done);
    const quint64 generation = ++m_generation;
    QPointer<FormFiller> self(this);
    // The snapshot's reader may answer after this filler or this run is gone.
    m_run->driver.takeSnapshot([self, generation](bool preserved) {
        if (self && self->m_run && self->m_generation == generation && !self->m_run->began)
            self->snapshotTaken(preserved);
    });
}

void FormFiller::snapshotTaken(bool preserved)
{
    if (!preserved) {
        DebugLog::shared().warn(QStringLiteral("fill"), QStringLiteral("aborted: the clipboard could not be saved"));
        m_run->report.abort = FillAbort::ClipboardNotPreservable;
        Run finished = std::move(*m_run);
        m_run.reset();
        finished.done(finished.report);
        return;
    }
    m_run->began = true;
    m_run->driver.beginTransaction();
    startRow();
}

void FormFiller::startRow()
{
    Run& run = *m_run;
    const int count = int(run.rows.size());
    if (run.index >= count)
        return finish();
    if (!run.driver.targetIsFrontmost()) {
        run.report.abort = FillAbort::AppSwitched;
        return finish();
    }
    // A held hot key grabs the keyboard, and a browser then lets no field of its page take the focus.
    if (!keysLetGo(&FormFiller::startRow))
        return;
    run.rowStarted = run.driver.clock ? run.driver.clock() : std::chrono::microseconds(0);
    run.driver.onProgress(run.index, count - run.index - 1);
    run.driver.armSuppression();
    const FillRow& row = run.rows[run.index];
    issue();
    run.focusRefused = !run.driver.focus(row.field);
    // Focusing leaves the text as it was: read it while the application settles.
    run.before = run.driver.readValue(row.field);
    settle(afterFocus, &FormFiller::afterFocusing);
}

void FormFiller::issue()
{
    Run& run = *m_run;
    run.issued = run.driver.clock ? run.driver.clock() : std::chrono::microseconds(0);
}

void FormFiller::settle(std::chrono::milliseconds delay, void (FormFiller::*next)())
{
    Run& run = *m_run;
    // Rounded up: the application never gets less than the whole delay.
    if (run.driver.clock)
        delay = std::max(std::chrono::milliseconds(0),
            std::chrono::ceil<std::chrono::milliseconds>(delay - (run.driver.clock() - run.issued)));
    m_wait = run.driver.wait(delay, [this, next] { (this->*next)(); });
}

void FormFiller::afterFocusing()
{
    Run& run = *m_run;
    const FillRow& row = run.rows[run.index];
    if (!run.driver.isFocused(row.field)) {
        // The focus will not come, but the text can be replaced without it; keys would land elsewhere.
        if (run.focusRefused) {
            issue();
            if (run.driver.setText(row.field, row.value))
                return settle(afterPaste, &FormFiller::afterPasting);
        }
        // Keys pressed as the focus moved hold it back: the checks count from when they are let go.
        if (!keysLetGo(&FormFiller::afterFocusing))
            return;
        if (run.focusChecks++ < focusRechecks) {
            if (run.focusChecks == focusRechecks / 2)
                run.driver.focus(row.field);
            m_wait = run.driver.wait(recheckInterval, [this] { afterFocusing(); });
            return;
        }
        run.report.outcomes[run.index] = FillRowOutcome::FocusFailed;
        logGiveUp(QStringLiteral("never focused"));
        return nextRow();
    }
    issue();
    if (!run.driver.setText(row.field, row.value))
        return pasteAndSettle();
    settle(afterPaste, &FormFiller::afterPasting);
}

bool FormFiller::keysLetGo(void (FormFiller::*retry)())
{
    Run& run = *m_run;
    if (!run.driver.keysHeld || !run.driver.keysHeld()) {
        run.heldPolls = 0;
        run.keysForced = false;
        return true;
    }
    if (run.heldPolls++ < keysHeldPolls) {
        run.keysForced = false;
        m_wait = run.driver.wait(recheckInterval, [this, retry] { (this->*retry)(); });
        return false;
    }
    DebugLog::shared().warn(
        QStringLiteral("fill"), QStringLiteral("keys still held after ten seconds; filling anyway"));
    run.heldPolls = 0;
    run.keysForced = true;
    return true;
}

void FormFiller::pasteAndSettle()
{
    Run& run = *m_run;
    if (!keysLetGo(&FormFiller::pasteAndSettle))
        return;
    if (run.copiesWaited < copiesWaitedOut && run.driver.clipboardTaken && run.driver.clipboardTaken())
        return retakeSnapshot();
    const FillRow& row = run.rows[run.index];
    switch (paste(row)) {
    case PasteStep::sent:
        break;
    case PasteStep::stopped:
        return finish();
    case PasteStep::copyMade:
        return retakeSnapshot();
    case PasteStep::keysHeld:
        // Made anew once the hands let go: Ctrl+A may have gone already, the paste not.
        m_wait = run.driver.wait(recheckInterval, [this] { pasteAndSettle(); });
        return;
    }
    settle(afterPaste, &FormFiller::afterPasting);
}

void FormFiller::retakeSnapshot()
{
    // The user copied something during the run: that copy, not the one from before the run, is what
    // the clipboard must hold when the run ends, and no paste may go out while it is on the clipboard.
    Run& run = *m_run;
    ++run.copiesWaited;
    const quint64 generation = m_generation;
    QPointer<FormFiller> self(this);
    run.driver.takeSnapshot([self, generation](bool preserved) {
        if (self && self->m_run && self->m_generation == generation)
            self->snapshotRetaken(preserved);
    });
}

void FormFiller::snapshotRetaken(bool preserved)
{
    if (!preserved) {
        // Left where it is: the rows still to fill would have to write over it.
        DebugLog::shared().warn(
            QStringLiteral("fill"), QStringLiteral("stopped: a copy made during the fill could not be saved"));
        m_run->report.abort = FillAbort::ClipboardNotPreservable;
        return finish();
    }
    pasteAndSettle();
}

FormFiller::PasteStep FormFiller::paste(const FillRow& row)
{
    Run& run = *m_run;
    // The keys go to whichever window has focus: if the user switched away meanwhile they would land
    // in the wrong application.
    if (!run.driver.targetIsFrontmost()) {
        run.report.abort = FillAbort::AppSwitched;
        return PasteStep::stopped;
    }
    if (!run.driver.selectAll(run.keysForced))
        return PasteStep::keysHeld;
    run.driver.stage(row.value);
    run.staged = true;
    if (!run.driver.targetIsFrontmost()) {
        run.report.abort = FillAbort::AppSwitched;
        return PasteStep::stopped;
    }
    // A copy made as the value went on the clipboard would be what the application fetches.
    if (run.copiesWaited < copiesWaitedOut && run.driver.clipboardTaken && run.driver.clipboardTaken())
        return PasteStep::copyMade;
    run.receipt = PasteReceipt(run.driver.receiverFetchCount ? run.driver.receiverFetchCount() : std::nullopt);
    issue();
    if (!run.driver.paste(run.keysForced))
        return PasteStep::keysHeld;
    run.pasted = true;
    return PasteStep::sent;
}

bool FormFiller::pasteFetched() const
{
    const Run& run = *m_run;
    if (!run.pasted || !run.driver.receiverFetchCount)
        return true;
    return run.receipt.taken(run.driver.receiverFetchCount(), run.driver.clipboardTaken && run.driver.clipboardTaken());
}

bool FormFiller::pasteUnanswered(const std::optional<QString>& after) const
{
    const Run& run = *m_run;
    return run.pasted && run.driver.receiverFetchCount && run.receipt.fetched(run.driver.receiverFetchCount())
        && after == run.before;
}

bool FormFiller::pastedForeignText(const std::optional<QString>& after) const
{
    const Run& run = *m_run;
    // Only while another program owns the clipboard: a page that reformats the value (a phone number's
    // spaces) keeps what it made of it.
    return run.pasted && run.driver.undo && after && !after->contains(run.rows[run.index].value)
        && (!run.before || *after != *run.before) && run.driver.clipboardTaken && run.driver.clipboardTaken();
}

void FormFiller::takeBack()
{
    Run& run = *m_run;
    if (!keysLetGo(&FormFiller::takeBack))
        return;
    if (!run.driver.targetIsFrontmost()) {
        run.report.abort = FillAbort::AppSwitched;
        return finish();
    }
    DebugLog::shared().info(
        QStringLiteral("fill"), [] { return QStringLiteral("the paste brought other text: taking it back"); });
    issue();
    run.driver.undo();
    run.valueChecks = 0;
    settle(afterPaste, &FormFiller::afterTakingBack);
}

void FormFiller::afterTakingBack()
{
    Run& run = *m_run;
    const FillRow& row = run.rows[run.index];
    const std::optional<QString> now = run.driver.readValue(row.field);
    // A busy browser shows the undone text a moment late, as it does a paste.
    if (now != run.before && run.valueChecks++ < valueRechecks) {
        m_wait = run.driver.wait(recheckInterval, [this] { afterTakingBack(); });
        return;
    }
    if (now != run.before)
        DebugLog::shared().warn(QStringLiteral("fill"), QStringLiteral("the field did not take its paste back"));
    // The clipboard has the value again before this second paste: the other program's copy is saved first.
    if (!run.repasted && now == run.before && run.driver.isFocused(row.field)) {
        run.repasted = true;
        run.valueChecks = 0;
        run.fetchChecks = 0;
        run.answerChecks = 0;
        run.copiesWaited = 0;
        return pasteAndSettle();
    }
    run.report.outcomes[run.index] = FillRowOutcome::ValueNotTaken;
    logGiveUp(QStringLiteral("kept other text"));
    nextRow();
}

void FormFiller::afterPasting()
{
    Run& run = *m_run;
    const FillRow& row = run.rows[run.index];
    if (!pasteFetched()) {
        if (run.fetchChecks < fetchRechecks) {
            ++run.fetchChecks;
            m_wait = run.driver.wait(recheckInterval, [this] { afterPasting(); });
            return;
        }
        // Neither read the field nor paste again: the application may be waiting for the clipboard
        // right now, and a second paste would fetch whatever it holds when it comes. The paste gets
        // the second round; after that the field is read as it is.
        if (run.pasted && !run.repasted) {
            run.repasted = true;
            run.valueChecks = 0;
            run.fetchChecks = 0;
            run.answerChecks = 0;
            issue();
            settle(afterPaste, &FormFiller::afterPasting);
            return;
        }
    }
    const std::optional<QString> after = run.driver.readValue(row.field);
    if (!after || !after->contains(row.value)) {
        if (run.valueChecks++ < valueRechecks || (pasteUnanswered(after) && run.answerChecks++ < answerRechecks)) {
            m_wait = run.driver.wait(recheckInterval, [this] { afterPasting(); });
            return;
        }
        if (pastedForeignText(after))
            return takeBack();
        const bool fetched
            = run.pasted && run.driver.receiverFetchCount && run.receipt.fetched(run.driver.receiverFetchCount());
        // A browser drops a paste it is still reading when the clipboard changes hands: fetched, and then
        // another program's copy, it is lost for sure and goes once more (its copy saved first).
        const bool dropped = fetched && run.driver.clipboardTaken && run.driver.clipboardTaken();
        if (run.pasted && !run.repasted && (!fetched || dropped) && run.driver.isFocused(row.field)) {
            run.repasted = true;
            run.valueChecks = 0;
            run.fetchChecks = 0;
            run.answerChecks = 0;
            return pasteAndSettle();
        }
        run.report.outcomes[run.index] = FillRowOutcome::ValueNotTaken;
        logGiveUp(fetched ? QStringLiteral("fetched its paste and never showed it")
                : after   ? QStringLiteral("read back other text")
                          : QStringLiteral("not read back"));
        return nextRow();
    }
    run.report.outcomes[run.index]
        = run.before && *run.before == *after ? FillRowOutcome::AlreadyCorrect : FillRowOutcome::Filled;
    nextRow();
}

void FormFiller::logGiveUp(const QString& why) const
{
    const Run& run = *m_run;
    DebugLog::shared().info(QStringLiteral("fill"), [&] {
        const auto since = run.driver.clock ? run.driver.clock() - run.rowStarted : std::chrono::microseconds(0);
        return QStringLiteral(
            "row %1 %2 after %3 ms (focus checks %4, value checks %5, pasted %6, again %7, fetched %8)")
            .arg(run.index)
            .arg(why)
            .arg(since.count() / 1000)
            .arg(run.focusChecks)
            .arg(run.valueChecks)
            .arg(run.pasted)
            .arg(run.repasted)
            .arg(pasteFetched());
    });
}

void FormFiller::nextRow()
{
    ++m_run->index;
    m_run->focusChecks = 0;
    m_run->valueChecks = 0;
    m_run->fetchChecks = 0;
    m_run->answerChecks = 0;
    m_run->heldPolls = 0;
    m_run->keysForced = false;
    m_run->copiesWaited = 0;
    m_run->pasted = false;
    m_run->repasted = false;
    m_run->focusRefused = false;
    m_run->receipt = {};
    startRow();
}

void FormFiller::finish()
{
    Run run = std::move(*m_run);
    m_run.reset();
    DebugLog::shared().info(QStringLiteral("fill"), [&] {
        const auto count = [&](std::initializer_list<FillRowOutcome> kinds) {
            return std::count_if(run.report.outcomes.begin(), run.report.outcomes.end(),
                [&](FillRowOutcome o) { return std::find(kinds.begin(), kinds.end(), o) != kinds.end(); });
        };
        return QStringLiteral("filled=%1 changed=%2 skipped=%3 notAttempted=%4 abort=%5")
            .arg(count({FillRowOutcome::Filled, FillRowOutcome::AlreadyCorrect}))
            .arg(count({FillRowOutcome::Filled}))
            .arg(count({FillRowOutcome::FocusFailed, FillRowOutcome::ValueNotTaken}))
            .arg(count({FillRowOutcome::NotAttempted}))
            .arg(run.report.abort ? fillAbortName(*run.report.abort) : QStringLiteral("none"));
    });
    drop(run);
    run.done(run.report);
}

FormFiller::Driver FormFiller::liveDriver(FocusedFieldSource& source, const FieldApplication& target,
    ClipboardMonitor& monitor, Paster& paster, KeySender& keys, Scheduler& scheduler)
{
    auto snapshot = std::make_shared<PasteboardContent>();
    // The clipboard's change count and owner when the run last wrote it or saved it; any other is
    // another program's copy. The owner is asked of the clipboard itself: its notices come only as the
    // event loop turns, too late for a copy made between the value's staging and the paste keys.
    auto own = std::make_shared<ClipboardSnapshot::Mark>();
    Pasteboard& pasteboard = monitor.pasteboard();
    Driver driver;
    driver.takeSnapshot = [&pasteboard, &monitor, &paster, snapshot, own](std::function<void(bool)> ready) {
        // A copy made during the run is captured before it is saved again: the capture's read is
        // answered first, and the run writes over it only after the save.
        monitor.captureForeignChange();
        ClipboardSnapshot::take(pasteboard, monitor.reader(), &paster,
            [snapshot, own, ready = std::move(ready)](ClipboardSnapshot::Taken taken) {
                if (taken.content) {
                    *snapshot = std::move(*taken.content);
                    *own = taken.mark;
                } else {
                    DebugLog::shared().warn(QStringLiteral("fill"), ClipboardSnapshot::describe(*taken.refusal));
                }
                ready(taken.content.has_value());
            });
    };
    driver.beginTransaction = [&paster, &monitor] {
        paster.raiseSynthesisDepth();
        monitor.beginCaptureSuppression();
    };
    driver.endTransaction = [&pasteboard, &paster, &monitor, snapshot, own](bool staged) {
        // A copy another program made after the run's last write stays on the clipboard, and is
        // captured as the copy it is. The paste engine's rule: the owner is asked of the clipboard
        // itself, as the notice of a copy just made may still be on its way.
        const bool foreign = ClipboardSnapshot::takenSince(pasteboard, *own);
        if (staged && !foreign)
            ClipboardSnapshot::restore(*snapshot, pasteboard);
        monitor.endCaptureSuppression(foreign); // otherwise adopts the restore's change
        paster.lowerSynthesisDepth();
    };
    driver.armSuppression = [&monitor] { monitor.beginCaptureSuppression(); };
    driver.focus = [&source](const FieldNode& node) { return source.focus(node); };
    driver.isFocused = [&source, target](const FieldNode& node) { return source.isFocused(target, node); };
    // Web pages learn of a value only through the input events a paste raises, and Gecko's editable
    // text (Firefox's pages, Thunderbird's own forms) accepts a replacement without applying it: they
    // take the keyboard road.
    const bool keyboardOnly = target.bundleID
        && (BrowserPages::isBrowser(*target.bundleID) || BrowserPages::ignoresReplacedText(*target.bundleID));
    driver.setText = [&source, keyboardOnly](const FieldNode& node, const QString& value) {
        return !keyboardOnly && source.setTextContents(node, value);
    };
    driver.clipboardTaken = [&pasteboard, own] { return ClipboardSnapshot::takenSince(pasteboard, *own); };
    driver.stage = [&pasteboard, own](const QString& value) {
        ClipboardSnapshot::stage(value, pasteboard);
        *own = ClipboardSnapshot::mark(pasteboard);
    };
    const auto sendKeys = [&keys](const SyntheticChord& chord, bool evenIfKeysHeld) {
        return (evenIfKeysHeld ? keys.send(chord) : keys.sendUnlessKeysHeld(chord)) != KeySendResult::KeysHeld;
    };
    driver.selectAll
        = [sendKeys](bool evenIfKeysHeld) { return sendKeys(SyntheticChord::selectAll(), evenIfKeysHeld); };
    driver.paste = [sendKeys, &pasteboard, target](bool evenIfKeysHeld) {
        pasteboard.pasteGoesTo(target.nativeWindow, target.pid);
        return sendKeys(SyntheticChord::paste(), evenIfKeysHeld);
    };
    driver.undo = [&keys] { keys.send(SyntheticChord::undo()); };
    driver.keysHeld = [&keys] { return keys.isAnyKeyDown(); };
    driver.readValue = [&source](const FieldNode& node) -> std::optional<QString> {
        const ValueReadWithFlag read = source.readValue(node);
        if (read.read.isFailed() || read.noValue)
            return std::nullopt;
        return read.read.text;
    };
    // Only a receiver's fetch lets the field be read: a screen reader fetching the value as it hears
    // the paste keys would have the filler block on a browser still waiting for it.
    driver.receiverFetchCount = [&pasteboard] { return pasteboard.receiverFetchCount(); };
    driver.targetIsFrontmost = [&source, target] { return source.isFrontmost(target); };
    driver.wait = [&scheduler](std::chrono::milliseconds delay, Scheduler::Action action) {
        return scheduler.runAfter(delay, std::move(action));
    };
    // Finer than the scheduler's milliseconds, so rounding never shortens a wait.
    driver.clock = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    driver.onProgress = [](int, int) {};
    return driver;
}

} // namespace gloamer
