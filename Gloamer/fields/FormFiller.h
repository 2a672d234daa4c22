#pragma once

#include "capture/PasteReceipt.h"
#include "fields/FormFillerTypes.h"
#include "platform/Scheduler.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

class ClipboardMonitor;
class FocusedFieldSource;
class KeySender;
class Paster;
struct FieldApplication;

// Writes values into another application's fields one after the other, as a user would: focus the
// field, replace its text, read it back. A field whose application moves no focus on request (GTK 4)
// is written where it is, through its editable text. The user's clipboard is saved before and put
// back after, also when a run is replaced by another or its filler destroyed.
// Every contact with the world goes through a driver, so the procedure runs without a display.
class FormFiller : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRows = 40;
    static constexpr std::chrono::milliseconds afterFocus{80};
    static constexpr std::chrono::milliseconds afterPaste{120};
    // After the first wait, a field not focused yet is looked at again every `recheckInterval` until
    // `focusPatience` has passed since it was asked: a browser moves the focus between its processes,
    // and on a busy machine the one showing the page may get its turn a second later. Halfway the
    // focus is asked for once more, in case the first request went nowhere (a keyboard grab held it).
    static constexpr std::chrono::milliseconds recheckInterval{20};
    static constexpr std::chrono::milliseconds focusPatience{1500};
    static constexpr int focusRechecks = int((focusPatience - afterFocus) / recheckInterval);
    // Likewise a value not read back yet, for up to `valuePatience` more; a paste still not applied
    // then is sent once more (select all first, so it replaces and never doubles).
    static constexpr std::chrono::milliseconds valuePatience{1000};
    static constexpr int valueRechecks = int(valuePatience / recheckInterval);
    // A paste the application fetched but does not show yet is still under way: a page whose script
    // runs long on each input event shows the value only once the script is through, seconds later
    // on a loaded machine. Its field is read on for this long in all, then given up, never pasted
    // again: however late, the first paste may still arrive, and a second would reach the page's
    // handlers twice. Only a paste the clipboard cannot tell was fetched is sent once more, and one
    // another program's copy cut short (a browser then drops what it was reading).
    static constexpr std::chrono::milliseconds answerPatience{6000};
    static constexpr int answerRechecks = int((answerPatience - valuePatience) / recheckInterval);
    // Where the clipboard tells when a paste fetched its value, the field is read only once the paste
    // did: an application waiting for the clipboard answers no reads, and this thread, which serves
    // the clipboard, could not answer it while a read blocks. A paste not fetched within
    // `fetchPatience` is not sent again but given a second round as long, without reads: two pastes
    // under way would each take whatever the clipboard holds when it comes, the next row's value or
    // the user's own copy. A starved browser may take seconds to fetch.
    static constexpr std::chrono::milliseconds fetchPatience{1500};
    static constexpr int fetchRechecks = int((fetchPatience - afterPaste) / recheckInterval);
    // Keys the user holds would join the filler's own (a Shift turns Ctrl+V into another chord), and a
    // held hot key keeps the keyboard grabbed by the program, so the filler's keys wait for the hands to
    // let go, looking every `recheckInterval`, for this long at most. A key pressed after the last
    // look holds back the keys about to go: the row's paste waits for the hands again and is made anew.
    static constexpr std::chrono::milliseconds keysHeldLimit{10000};
    static constexpr int keysHeldPolls = int(keysHeldLimit / recheckInterval);
    // How often a row's paste is held back for another program's copy before it is sent regardless (a
    // clipboard manager may take every copy over as it is made).
    static constexpr int copiesWaitedOut = 3;

    struct Driver {
        // Saves the user's clipboard, then `ready` (false when it cannot be put back faithfully). It
        // may answer later; the rows start once it did.
        std::function<void(std::function<void(bool preserved)> ready)> takeSnapshot;
        std::function<void()> beginTransaction;
        // `staged`: some row put a value on the clipboard, which then gets the user's back.
        std::function<void(bool staged)> endTransaction;
        std::function<void()> armSuppression;
        // Asks for the focus; false when the application answered that it moves no focus on request.
        std::function<bool(const FieldNode&)> focus;
        std::function<bool(const FieldNode&)> isFocused;
        // Replaces the text without the clipboard where the element offers editing; false otherwise.
        std::function<bool(const FieldNode&, const QString&)> setText;
        // Another program has taken the clipboard since the run's last own write (or since the
        // snapshot): staging now would throw its copy away. No function: never.
        std::function<bool()> clipboardTaken;
        std::function<void(const QString&)> stage;
        // Ctrl+A and Ctrl+V. Unless `evenIfKeysHeld`, they go only while the user holds no key, which
        // is looked at as they go: false when one was down and nothing was sent.
        std::function<bool(bool evenIfKeysHeld)> selectAll;
        std::function<bool(bool evenIfKeysHeld)> paste;
        // Takes back the field's latest edit (Ctrl+Z).
        std::function<void()> undo;
        // The user holds a key down now. No function: never.
        std::function<bool()> keysHeld;
        std::function<std::optional<QString>(const FieldNode&)> readValue;
        // How many times the application the paste keys went to has fetched values staged on the
        // clipboard, over time (Pasteboard::receiverFetchCount); nullopt (or no function) where the
        // clipboard cannot tell.
        std::function<std::optional<qint64>()> receiverFetchCount;
        std::function<bool()> targetIsFrontmost;
        std::function<ScheduledTask(std::chrono::milliseconds, Scheduler::Action)> wait;
        // A monotonic clock. The waits after focusing and after pasting are counted from the moment the
        // focus or the paste was asked for, so the time the call itself blocks is part of them; without
        // a clock each wait starts when the call has returned.
        std::function<std::chrono::microseconds()> clock;
        std::function<void(int index, int remaining)> onProgress;
    };

    using Done = std::function<void(const FillReport&)>;

    explicit FormFiller(QObject* parent = nullptr);
    ~FormFiller() override;

    // Starts a run over the first 40 rows once the clipboard is saved; `done` gets the report. A run
    // already going is dropped without a report, its clipboard put back.
    void fill(std::vector<FillRow> rows, Driver driver, Done done);
    bool isFilling() const { return m_run.has_value(); }

    static Driver liveDriver(FocusedFieldSource& source, const FieldApplication& target, ClipboardMonitor& monitor,
        Paster& paster, KeySender& keys, Scheduler& scheduler);

private:
    struct Run {
        std::vector<FillRow> rows;
        Driver driver;
        Done done;
        FillReport report;
        int index = 0;
        int focusChecks = 0;
        int valueChecks = 0;
        int fetchChecks = 0; // looks at the clipboard for the latest paste's fetch
        int answerChecks = 0; // reads of a field whose application fetched its paste and shows nothing yet
        int heldPolls = 0;
        bool keysForced = false; // the latest wait for the hands ran out: the keys go regardless
        int copiesWaited = 0; // times this row's paste waited for another program's copy to be saved
        bool pasted = false; // this row went by the keyboard
        bool repasted = false;
        bool focusRefused = false; // the application answered this row's focus request with a no
        PasteReceipt receipt; // whether the latest Ctrl+V took its value, counted from its keys
        std::optional<QString> before;
        std::chrono::microseconds issued{0}; // when the action being waited on was asked for
        std::chrono::microseconds rowStarted{0};
        bool began = false; // the transaction is open
        bool staged = false;
    };
    void snapshotTaken(bool preserved);
    // Closes a run's transaction when it was open; the run reports nothing.
    static void drop(Run& run);
    void startRow();
    void afterFocusing();
    void afterPasting();
    // Ctrl+A, the value on the clipboard, Ctrl+V.
    enum class PasteStep {
        sent,
        stopped, // the user switched away: the run ends
        copyMade, // another program took the clipboard as the value was put on it
        keysHeld, // the user pressed a key as the filler's were about to go: none of them went
    };
    PasteStep paste(const FillRow& row);
    // Pastes the row's value and waits for it to arrive. A copy another program made meanwhile is
    // saved first, in place of the one the run puts back at its end.
    void pasteAndSettle();
    void snapshotRetaken(bool preserved);
    // Saves the copy another program made during the run, then pastes the row again.
    void retakeSnapshot();
    // Whether the user's hands are off the keyboard; otherwise `retry` runs again a moment later.
    bool keysLetGo(void (FormFiller::*retry)());
    // Another program's text arrived instead of the row's value: the field gets back what it held.
    bool pastedForeignText(const std::optional<QString>& after) const;
    void takeBack();
    void afterTakingBack();
    // The latest paste fetched from the clipboard, or the clipboard cannot tell.
    bool pasteFetched() const;
    // The application fetched the latest paste, and the field reads `after` as it did before: the paste
    // is still under way there.
    bool pasteUnanswered(const std::optional<QString>& after) const;
    // Says in the debug log why the current row was given up, with how long it was tried.
    void logGiveUp(const QString& why) const;
    void nextRow();
    void finish();
    // Marks the action about to be asked for as the one the next `settle` waits on.
    void issue();
    // Waits `delay` from the moment of the last `issue`, at once when that has passed already.
    void settle(std::chrono::milliseconds delay, void (FormFiller::*next)());

    std::optional<Run> m_run;
    // Which run a snapshot's answer belongs to.
    quint64 m_generation = 0;
    ScheduledTask m_wait;
};

} // namespace gloamer
