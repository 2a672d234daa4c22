#pragma once

#include "capture/ClipboardSnapshot.h"
#include "capture/PasteReceipt.h"
#include "model/ClipItem.h"
#include "platform/ClipboardReader.h"
#include "platform/FrontmostApplication.h"
#include "platform/KeySender.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <list>
#include <optional>

namespace gloamer {

class AccessibilityTrust;
class ClipboardMonitor;
class FrontmostApplication;
class KeySender;

// Puts a value into the application the user is working in, through the clipboard and a synthetic paste
// chord (Ctrl+V; Ctrl+Shift+V into terminals; into xterm, which pastes only the primary selection,
// Shift+Insert with the value lent to the primary selection, the user's own put back). A clip paste leaves
// the clip on the clipboard as the newest copy; a magic paste stages the value with the transient marker
// and afterwards writes the user's clipboard back exactly as it was, unless the user copied something else
// meanwhile. The user's clipboard is read through the clipboard reader, so an owner slow to answer never
// holds up the main thread. Main thread only.
class Paster : public QObject {
    Q_OBJECT
public:
    // Waits of the magic-paste sequence and of the clip paste.
    static constexpr std::chrono::milliseconds magicUntrustedWait{120};
    static constexpr std::chrono::milliseconds magicBeforeKeys{80};
    static constexpr std::chrono::milliseconds magicAfterSelectAll{30};
    static constexpr std::chrono::milliseconds magicAfterPaste{120};
    // Where the clipboard tells, the user's clipboard goes back only once the receiver took the value
    // and is through asking (PasteReceipt), at most this long after the paste keys. A browser kept
    // busy (a loaded machine, a screen reader walking its pages at every key) takes two seconds and
    // more to ask; one put back before then would paste the user's own copy, or nothing where the
    // request is older than the copy.
    static constexpr std::chrono::milliseconds magicFetchWait{5000};
    // The keys wait, polling this often, for the user to let go of every key (the hot key's chord):
    // sent into the chord's grab they would never reach the field. After this long held, or once the
    // focus went to another window meanwhile, the paste is given up and the clipboard put back.
    static constexpr std::chrono::milliseconds magicReleasePoll{20};
    static constexpr std::chrono::milliseconds magicReleaseWait{10000};
    static constexpr std::chrono::milliseconds clipPasteDelay{20};
    static constexpr std::chrono::milliseconds clipPasteLearningPause{300};

    enum class MagicPasteResult { started, alreadyPasting };
    enum class ClipPasteResult { started, imageUnavailable };

    Paster(ClipboardMonitor& monitor, KeySender& keys, AccessibilityTrust& trust, FrontmostApplication& frontmost,
        Scheduler& scheduler, QObject* parent = nullptr);
    ~Paster() override;

    // Hides the clipboard panel at once (installed by the clipboard module).
    void setHidePanel(std::function<void()> hidePanel);
    // Asks for the onboarding window when a paste needs the accessibility permission.
    void setRequestOnboarding(std::function<bool()> requestOnboarding);
    // The primary selection, for the terminals that paste only it; without it they get the
    // clipboard's paste keys.
    void setPrimarySelection(Pasteboard& primary, ClipboardReader& reader);

    // Types `value` into the focused field; with `replacingSelection`, selects all first. Returns at
    // once, refusing only a second paste while one runs. The user's clipboard is read first; when it
    // cannot be restored faithfully (concealed, a type without data, an owner that did not answer)
    // nothing happens but a warning. Otherwise the panel hides and the value is staged as the
    // answer comes; keys and the restore follow about 0.2 s later, the keys once the user has let go
    // of every key, however long that takes (no keys, only the restore, when the focus moves to
    // another window meanwhile or after ten seconds held). `onPasted` runs once the paste keys
    // were sent, never for a refused paste or one that sent no keys.
    MagicPasteResult magicPaste(const QString& value, bool replacingSelection, std::function<void()> onPasted = {});

    // Pastes a history clip: it becomes the newest copy and stays. Returns at once; the paste chord
    // follows 20 ms later. When an image clip's file cannot be loaded nothing is changed and no key is
    // sent.
    ClipPasteResult activate(const ClipItem& item);

    // Raises synthesisDepth now and lowers it (not below 0) after `duration`.
    void suppressLearning(std::chrono::milliseconds duration);

    // Above 0 while the program itself produces key events or clipboard changes; the learning from the
    // user's own Ctrl+V learns nothing meanwhile.
    int synthesisDepth() const { return m_synthesisDepth; }
    void raiseSynthesisDepth() { ++m_synthesisDepth; }
    void lowerSynthesisDepth() { m_synthesisDepth = std::max(0, m_synthesisDepth - 1); }
    bool isMagicPasting() const { return m_magic.has_value(); }

signals:
    // A magic paste is over: refused, or its keys sent and the user's clipboard put back.
    void magicPasteEnded();

private:
    // The keys that paste into an application, and whether they paste the primary selection.
    struct PasteRoute {
        SyntheticChord chord;
        bool viaPrimary = false;
    };
    static bool takenSince(const Pasteboard& pasteboard, const std::optional<ClipboardSnapshot::Mark>& staged);
    struct MagicSession {
        QString value;
        PasteboardContent snapshot;
        bool trusted = false;
        bool replacingSelection = false;
        // Asked as the paste starts, while the clipboard is read, so the keys wait on nothing.
        PasteRoute route;
        // The user's primary selection, while the value is lent to it.
        std::optional<PasteboardContent> primarySnapshot;
        std::function<void()> onPasted;
        // The clipboard is read until staged.
        bool staged = false;
        // When the keys were first found held by the user, and the window that had the focus then.
        std::optional<Scheduler::Duration> keysHeldSince;
        NativeWindowId focusWhileHeld = 0;
        // Whether the receiver took the value, counted from the paste keys, and when they went.
        PasteReceipt receipt;
        Scheduler::Duration keysSentAt{0};
        // The clipboards as the value was staged on them: a copy the user makes meanwhile is theirs
        // to keep, not to be written over with the older one.
        std::optional<ClipboardSnapshot::Mark> clipboardStaged;
        std::optional<ClipboardSnapshot::Mark> primaryStaged;
    };
    void refuseMagicPaste(const QString& warning);
    void takePrimaryThenStage(PasteboardContent snapshot);
    void stageMagicPaste(PasteboardContent snapshot);
    void magicStep(int step);
    enum class Release { letGo, held, givenUp };
    Release keysLetGo();
    Pasteboard& pastedFrom() const;
    void finishMagicPaste();
    PasteRoute pasteRoute(const std::optional<RunningApplication>& target) const;
    bool sendChord(const SyntheticChord& chord);
    void pasteClipFromPrimary(const SyntheticChord& chord, const std::optional<RunningApplication>& receiver);
    void restorePrimaryOnceFetched(PasteboardContent snapshot, ClipboardSnapshot::Mark staged, PasteReceipt receipt,
        Scheduler::Duration keysSentAt);
    // The application the paste goes to: the window the panel came from, else the one in front.
    std::optional<RunningApplication> target() const;
    ScheduledTask& keep(ScheduledTask task);

    ClipboardMonitor& m_monitor;
    KeySender& m_keys;
    AccessibilityTrust& m_trust;
    FrontmostApplication& m_frontmost;
    Scheduler& m_scheduler;
    std::function<void()> m_hidePanel;
    std::function<bool()> m_requestOnboarding;
    Pasteboard* m_primary = nullptr;
    ClipboardReader* m_primaryReader = nullptr;
    int m_synthesisDepth = 0;
    std::optional<MagicSession> m_magic;
    ScheduledTask m_magicStep;
    std::list<ScheduledTask> m_pending;
};

} // namespace gloamer
