#pragma once

#include "fields/FieldWalk.h"
#include "fields/FocusContextReader.h"
#include "fields/ValueRead.h"
#include "platform/Accessibility.h"
#include "platform/FrontmostApplication.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace gloamer {

class AccessibilityTrust;
class ChromiumAccessibility;

// The frontmost application as the accessibility bus knows it.
struct FieldApplication {
    AccessibleApplication accessible; // bus name, pid on the bus, root element
    std::optional<QString> bundleID; // the desktop-entry id of the active window's application
    qint64 pid = 0; // the active window's pid (differs from the bus's in sandboxes)
    NativeWindowId nativeWindow = 0;
    std::optional<FieldNode> window; // its active window element, when an event named it
    bool operator==(const FieldApplication&) const = default;

    // The one id the program keeps per-process state under: the window's, which is also what an
    // application's termination reports; the bus's only when the window names none.
    qint64 processId() const { return pid > 0 ? pid : accessible.pid; }
};

struct RoleAndSubrole {
    std::optional<QString> role;
    std::optional<QString> subrole;
    bool operator==(const RoleAndSubrole&) const = default;
};

// The one road by which other applications' fields reach the program: which text field has focus and
// what it is, its value, role, size and place, and the debounced focus and value signals. Reads block
// the main thread, each bounded by the accessibility layer's short time-out; nothing is read while the
// program is not trusted, nor of the program's own windows (its own adaptor would answer only after
// the time-out). Main thread only.
class FocusedFieldSource : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceInterval{150};
    // The focus reports of one focus event whose read may time out before the focus is no longer
    // reported again soon, only at the next key: each held the main thread up for a whole time-out.
    static constexpr int maxTimedOutReports = 2;
    // A Chromium-family browser builds its page's tree about 0.1 s after it is first asked to. The read
    // that asked answers with what is there at once; the tree is then looked for from the event loop
    // at every poll, this long at most, and `pageTreeBuilt` says when it came.
    static constexpr std::chrono::milliseconds chromiumTreeWait{1000};
    static constexpr std::chrono::milliseconds chromiumTreePoll{40};

    FocusedFieldSource(Accessibility& accessibility, FrontmostApplication& frontmost, AccessibilityTrust& trust,
        ChromiumAccessibility& chromium, Scheduler& scheduler, QObject* parent = nullptr);
    ~FocusedFieldSource() override;

    std::optional<FieldApplication> frontmost();
    // The same for a given application's window (it need not be active: the program's own panel may
    // hold the keyboard in front of it). Nothing for the program itself.
    std::optional<FieldApplication> application(const RunningApplication& running);

    // The focused, eligible text field of the frontmost application, narrowed by the prefilter.
    std::optional<FocusedField> currentField(const std::optional<FieldPrefilter>& prefilter = std::nullopt);

    // A string is its text; no string with "no value" or success is an empty field; else failed.
    ValueReadWithFlag readValue(const FieldNode& node);
    // Nothing when the element is gone.
    std::optional<RoleAndSubrole> readRoleAndSubrole(const FieldNode& node);
    std::optional<qint64> characterCount(const FieldNode& node);
    std::optional<QRect> extents(const FieldNode& node);
    // No Linux session exposes a secure-keyboard-entry state; password fields are refused by role.
    bool isSecureInputOn() const { return false; }

    // Watches one element's value: `valueChanged` for each change, until stopped, replaced, or the
    // element loses focus.
    void observeValue(const FieldNode& node);
    void stopObservingValue();
    std::optional<FieldNode> observedValueNode() const { return m_valueNode; }

    // Follows the frontmost application and its focus: `focusChanged` once per burst, 0.15 s after
    // the last change.
    void startFollowing();
    void stopFollowing();
    bool isFollowing() const { return m_following; }
    // A focus change was seen and is not reported yet.
    bool isFocusChangePending() const { return m_debounce.isActive(); }
    // The latest `currentField` found nothing because the application did not answer in time: it
    // said nothing of where the focus is.
    bool lastReadTimedOut() const { return m_lastReadTimedOut; }
    // After such a read of a focus report: reports the focus again in a moment, while this focus event
    // has had fewer than `maxTimedOutReports` such reports. False when it will not (not following, or
    // given up on this focus: `reportAgainAtNextKey` then looks again once the user types).
    bool reportAgainSoon();
    // The field the focus is in was read with nothing to name it, which a page still being built
    // gives, or the application stopped answering: the next key typed reports the focus again, a few
    // times for each focus event.
    void reportAgainAtNextKey();
    // A key that types went down in another application. A focus change not reported yet is reported
    // at once: the field is looked at from the first key typed into it, not after a pause.
    void noteTyping();
    // Keys that type went down since the focus was last seen to arrive in `node` (or in its window,
    // when the application named no field): the text it holds is not all from before its session.
    bool typedSinceFocus(const FieldNode& node) const;

    // Every text field of the frontmost window, bounded in nodes, time, depth and count.
    FieldEnumeration enumerateFrontmostFields();
    // The same over one application's window that holds its focused element (else its active window).
    FieldEnumeration enumerateFields(const std::optional<FieldApplication>& app);
    // Lets other main-thread work run during a long walk.
    void setYield(std::function<void()> yield) { m_yield = std::move(yield); }
    // The program's yield: what the event loop has waiting (timers, painting, the clipboard's
    // requests, accessibility events); keys and clicks stay queued until the walk is done, so that
    // nothing the user does acts on a half-read window.
    static void serveEventLoop();

    // The application's active window: the one an event named, else the one it reports. Without
    // one, `timedOut` (when given) is set if the application let a question about it time out.
    std::optional<FieldNode> windowOf(const FieldApplication& app, bool* timedOut = nullptr);
    // The application's one window titled as the X window that holds the keyboard.
    std::optional<FieldNode> windowTitledAsActive(const FieldApplication& app);

    // The address of the site holding `focused` in a browser (`BrowserPages::pageURL`); nothing
    // elsewhere. `unread` is set when a read on the way timed out: no address then says nothing about
    // the page.
    std::optional<QUrl> siteURL(
        const FieldApplication& app, const std::optional<FieldNode>& focused, bool* unread = nullptr);
    // The lower-cased host of that address.
    std::optional<QString> pageHost(
        const FieldApplication& app, const std::optional<FieldNode>& focused, bool* unread = nullptr);

    // Whether the target's window (else, with no window known, its process) still holds the X focus.
    // Asks only the window system: checked before every synthetic key, it must cost no accessibility
    // round trip.
    bool isFrontmost(const FieldApplication& target) const;

    // Writes the filler needs. `focus` is false only when the application answered that it moves no
    // focus on request (GTK 4 does): no point waiting for it.
    bool focus(const FieldNode& node);
    bool isFocused(const FieldApplication& app, const FieldNode& node);
    // Whether the element says it holds the focus: one question, where reading the focused field
    // anew takes many.
    bool hasFocus(const FieldNode& node);
    bool setTextContents(const FieldNode& node, const QString& text);
    // Whether the page `node` stands in keeps it out of the user's sight, as Fill All leaves such
    // fields out: false outside a page; nullopt when the application did not answer in time.
    std::optional<bool> isHiddenByPage(const FieldNode& node);
    // A read asked this browser for its page's tree and it is still being looked for.
    bool awaitsPageTree(const FieldApplication& app) const;

signals:
    void focusChanged();
    void valueChanged();
    // A Chromium-family browser a read asked for its page's tree has built it: a read now finds the
    // page's fields. While following, a focus change is reported as well.
    void pageTreeBuilt();

private:
    bool mayRead() const;
    bool isOwnBus(const QString& busName);
    void noteEvent(const FieldNode& node, bool isWindow);
    void scheduleReport();
    void report();
    // A value change of an element other than the watched one; reported as a focus change when that
    // element turns out to hold the focus.
    void noteValueChangeElsewhere(const FieldNode& node);
    std::optional<AccessibleApplication> matchApplication(const RunningApplication& active);
    // Asks a Chromium-family browser for its page's tree; when it was asked now for the first time and
    // `built` does not hold yet, looks for the tree again from the event loop.
    void askForChromiumTree(const FieldApplication& app, const std::function<bool()>& built);
    // Whether the browser's focus is on something other than an empty document, the sign of a page
    // tree being there (or of a browser not answering, which no waiting helps).
    bool chromiumFocusShowsPage(const FieldApplication& app);
    void lookForChromiumTree(qint64 pid);

    Accessibility& m_accessibility;
    FrontmostApplication& m_frontmost;
    AccessibilityTrust& m_trust;
    ChromiumAccessibility& m_chromium;
    Scheduler& m_scheduler;
    std::function<void()> m_yield;

    bool m_following = false;
    ScheduledTask m_debounce;
    bool m_lastReadTimedOut = false;
    int m_timedOutReports = 0; // since the latest focus event
    bool m_reportAtNextKey = false;
    int m_reportsAtKeys = 0; // since the latest focus event
    QString m_latestBus;
    QHash<QString, FieldNode> m_latestWindow;
    // Keys typed so far, and the element (a field, or a window) the latest focus event named, with
    // the count of keys typed when it came.
    qint64 m_typingKeys = 0;
    std::optional<FieldNode> m_latestFocus;
    qint64 m_typingKeysAtFocus = 0;
    std::optional<FieldNode> m_valueNode;
    std::optional<FieldNode> m_changedElsewhere;
    ScheduledTask m_changedElsewhereCheck;
    // Browsers whose page tree is awaited, by process id.
    struct AwaitedTree {
        FieldApplication app;
        int polls = 0;
        ScheduledTask check;
    };
    std::map<qint64, AwaitedTree> m_awaitedTrees;
};

} // namespace gloamer
