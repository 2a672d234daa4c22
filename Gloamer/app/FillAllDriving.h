#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "fields/FieldContext.h"
#include "fields/FieldWalk.h"
#include "fields/FillAllModel.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "platform/FrontmostApplication.h"
#include "platform/Scheduler.h"

namespace gloamer {

class AccessibilityTrust;
class FillAllController;
class SettingsStore;
class SuggestionEngine;

// The application whose window Fill All examined and the fields found there; a confirmed choice's
// index is a position in `fields`.
struct FillAllSession {
    RunningApplication app;
    std::optional<FieldApplication> target;
    std::vector<EnumeratedField> fields;
    // What ended the listing early, if anything.
    std::optional<EnumerationLimit> limit;
};

// The clipboard module's side of Fill All: the hot key, the preview built from the front window's
// fields, and the run that fills the confirmed rows and reports each. Main thread.
class FillAllDriving : public QObject {
    Q_OBJECT
public:
    // How long a run waits for the form's window to take the keyboard back from the preview before
    // the first row (the window manager answers the hand-back in its own time), and how often it looks.
    static constexpr Scheduler::Duration focusBackLimit{500};
    static constexpr Scheduler::Duration focusBackPoll{20};
    // A window whose listing was cut short because it answered too slowly (a browser starved on a busy
    // machine lists nothing at all) is listed again after a pause, a few times at most.
    static constexpr Scheduler::Duration slowListingPause{300};
    static constexpr int slowListingRetries = 2;

    // What the module lends.
    struct Hooks {
        std::function<bool()> isActive;
        std::function<void()> discardTypedSession;
        // Shows onboarding when the program may not read other applications; true when it did.
        std::function<bool()> requestOnboarding;
        std::function<bool()> isPanelShown;
        std::function<void()> hidePanel;
        std::function<bool()> isSettingsShown;
        std::function<void()> hideSettings;
        std::function<void()> hideNotch;
        // Built at each activation; null while there is none.
        std::function<SuggestionEngine*()> engine;
        std::function<QString(const QString& value, const std::optional<FieldContext>& context)> shapedForField;
        // The filler's contact with the target; nothing when the program cannot paste.
        std::function<std::optional<FormFiller::Driver>(const FieldApplication& target)> fillDriver;
    };

    FillAllDriving(FillAllController& controller, FocusedFieldSource& fields, FrontmostApplication& frontmost,
        AccessibilityTrust* trust, const SettingsStore& settings, Scheduler& scheduler, Hooks hooks,
        QObject* parent = nullptr);
    ~FillAllDriving() override;

    // The Fill All chord: examines the front window on the next turn and shows the preview.
    void fillAllFromHotkey();
    // The preview of an application's front window; captures the session the run fills through.
    FillAllModel fillAllModel(const RunningApplication& app, const QString& bundleID);
    // The user confirmed these rows.
    void performFillAll(const std::vector<FillAllChoice>& choices);
    // The application the chord is meant for: the one the user came from while the clipboard panel or
    // the preview holds the keyboard, else the active window's.
    std::optional<RunningApplication> frontmostApplication() const;

    // A fill is running: nothing else may use the clipboard.
    bool isFilling() const;
    bool isShown() const;
    // The module is switched off: the panel goes, the session is dropped.
    void deactivate();

    const std::optional<FillAllSession>& session() const { return m_session; }

private:
    // Lists the window's fields for the preview; a browser asked for its page only now is listed again
    // once the page is there.
    void examine(const RunningApplication& target, std::function<void(FillAllModel)> done, int retries = 0);
    // The latest listing stopped at a time limit, not at a limit of the window's size.
    bool listingCutShortByTime() const;
    // The preview's rows in the order their fields stand on screen, where the listing plainly runs
    // against it; each row keeps its field's position as its id.
    void orderAsOnScreen(
        std::vector<FillAllRow>& rows, const std::vector<EnumeratedField>& fields, const QString& bundleID);
    void runFillAll(const std::vector<FillAllChoice>& choices, const FillAllSession& session);
    void startRows(std::vector<FillAllChoice> valid, FillAllSession session, Scheduler::Duration waited);
    void report(const std::vector<FillAllChoice>& choices, const FillAllSession& session, const FillReport& report);

    FillAllController& m_controller;
    FocusedFieldSource& m_fields;
    FrontmostApplication& m_frontmost;
    AccessibilityTrust* m_trust;
    const SettingsStore& m_settings;
    Scheduler& m_scheduler;
    Hooks m_hooks;
    FormFiller m_filler;
    std::optional<FillAllSession> m_session;
    ScheduledTask m_enumeration;
    QMetaObject::Connection m_pageWait;
    ScheduledTask m_focusWait;
};

} // namespace gloamer
