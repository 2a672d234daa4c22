#pragma once

#include "panel/ClipboardPanel.h"
#include "panel/PanelEnvironment.h"
#include "app/PanelTrigger.h"
#include "app/SlidingPanelPresenter.h"
#include "app/SuiteModule.h"
#include "app/AppEnvironment.h"
#include "platform/NotificationCenter.h"
#include "fields/FieldContext.h"
#include "fields/FocusContextReader.h"
#include "platform/FrontmostApplication.h"
#include "platform/Screens.h"
#include "services/QuietMoment.h"
#include "suggestions/TypedValueRules.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace gloamer {

class CaptureWiring;
class ChromiumAccessibility;
class ClipboardView;
class FocusedFieldSource;
class StoreWriter;
class SuggestionEngine;
class SuggestionSource;
class FillAllController;
class FillAllDriving;
class NotchDriving;
class NotchSuggestionController;
class SuiteContext;
class TypedValueLearner;
struct FieldReadPlan;
struct PasteClipboard;
struct PasteKeyPress;

// The clipboard module: while active it wires the clipboard services to the stores and to each other,
// answers the three global chords and shows the clipboard panel, a strip sliding up along the bottom
// of the screen. Created once by the application delegate and kept for the life of the process;
// releasing it stops nothing, only `deactivate()` does. Main thread only.
class ClipboardModule : public QObject, public SuiteModule {
    Q_OBJECT
public:
    static constexpr double panelHeight = 318;
    static constexpr double showRise = 24; // the show slide starts this far below the final frame
    static constexpr double hideDrop = 12; // the hide slide ends this far below the current frame
    static constexpr Scheduler::Duration showDuration{160};
    static constexpr Scheduler::Duration hideDuration{120};
    static constexpr double reopenGuard = 1.5; // seconds after launch during which a reopen is ignored
    static inline const QRectF noScreenFrame{0, 0, 1440, 900};

    // The objects of `environment` must outlive the module.
    // `storeWriter` saves the module's own stores; it outlives the module.
    ClipboardModule(const AppEnvironment& environment, StoreWriter& storeWriter, QObject* parent = nullptr);
    ~ClipboardModule() override;

    static constexpr ModuleID moduleID = ModuleID::clipboard;
    ModuleID id() const override { return moduleID; }
    bool isActive() const override { return m_active; }
    std::expected<void, QString> activate(SuiteContext& context) override;
    void deactivate() override;
    std::vector<SuiteMenuItem> menuItems() override;
    std::vector<SettingsPane> settingsPanes() const override;

    // The gate: shows the panel for a hot key or the menu, for a reopen only from 1.5 s after launch,
    // never for the other triggers. `now` is the system uptime in seconds. At once, unless no field is
    // focused in an application on the accessibility bus: then once the field was read again after
    // the hot key's grab (0.15 s).
    void showPanel(PanelTrigger trigger, double now);
    // The animated hide (the panel slides down and fades out).
    void hidePanel();
    // The immediate hide just before a paste; posts both hide notifications even when not shown.
    void hidePanelForPaste();
    // The hot key's and the menu's toggle: hide when shown, else show for `trigger`. Inactive: nothing.
    void togglePanel(PanelTrigger trigger);

    // The panel's frame on a screen (its whole frame, so the strip may cover a dock along the bottom),
    // never taller than the visible frame nor reaching above it.
    QRectF panelFrame(const std::optional<ScreenInfo>& screen) const;

    bool isPanelShown() const { return m_presenter.isShown(); }
    // A store failed to save since the module was made; the panel's header warns of it, from its
    // first showing on, even when the failure came before the panel was built.
    bool saveFailed() const { return m_saveFailed; }
    int panelTransition() const { return m_presenter.transition(); }
    ClipboardPanel* panel() const;
    // An edit open in the panel is stored, before the application quits.
    void endEditing();
    // The capture monitor, paste engine and secret upkeep, built when the platform offers a pasteboard
    // and its companions; null otherwise (a module without capture still shows its panel).
    CaptureWiring* capture() const { return m_capture.get(); }
    SuiteContext* context() const { return m_context; }
    const AppEnvironment& environment() const { return m_environment; }

    // What the user is doing with the program right now, for the updater's quiet moment. Inactive: all
    // false and no time since a copy or paste.
    QuietMoment::Snapshot activitySnapshot(const QDateTime& now) const;

    // The frontmost application's focus settled on another element: reads the focused field as the
    // island and the typed-value learner need it and tells both.
    void handleFocusChange();
    // Whether the island could show for this application now; false while the island is not built.
    bool notchWantsFieldRead(const std::optional<QString>& frontmostBundleID) const;
    // Hides the island and lets go of the field it watched.
    void hideNotch();
    NotchSuggestionController* island() const { return m_island.get(); }
    NotchDriving* notchDriving() const { return m_notch.get(); }

    // The Fill All chord: previews a value for every field of the front window.
    void fillAllFromHotkey();
    // Closes the Fill All panel, whatever it shows.
    void hideFillAll();
    bool isFillAllShown() const;
    // Null while the platform reads no fields or has no screen.
    FillAllController* fillAll() const { return m_fillAll.get(); }
    FillAllDriving* fillAllDriving() const { return m_fillAllDriving.get(); }

    // A clip the user pastes from the panel, learned for the field focused when the panel opened.
    void recordPaste(const QString& value, bool fromOtherDevice);
    // Accepts a suggested value for `context` and pastes it, shaped for the field.
    void recordAndPaste(const QString& value, const std::optional<FieldContext>& context);
    // The suggestion card's road: the field is the one focused when the panel opened.
    void recordPendingAndPaste(const QString& value);
    void magicPasteFromHotkey();
    // The value as it will be pasted into the field: shaped for its roles when shaping is on.
    QString shapedForField(const QString& value, const std::optional<FieldContext>& context) const;
    // The values to offer for a field, most relevant first.
    QStringList candidateValues(const std::optional<FieldContext>& context);
    // Forgets a value under every field and every role.
    void forgetLearnedValue(const QString& value);
    // Stops suggesting for the field focused when the panel opened and clears the suggestion.
    void dismissSuggestionField();
    // The typed-value learner ends its session without learning (a surface of the program takes over).
    void discardTypedSession();
    // What the typed-value learner may do in an application now.
    TypedLearningGates typedGates(const QString& bundleID) const;

    // The one road of field reads and events; null when the platform reads no fields.
    FocusedFieldSource* fields() const { return m_fields.get(); }
    ChromiumAccessibility* chromium() const { return m_chromium.get(); }
    // Built at each activation; null before the first.
    SuggestionEngine* suggestionEngine() const { return m_engine.get(); }
    TypedValueLearner* typedLearner() const { return m_typedLearner.get(); }
    // The field focused when the panel was last presented.
    const std::optional<FieldContext>& pendingContext() const { return m_pendingContext; }
    bool isPasteLearningInstalled() const { return m_pasteLearningInstalled; }

    // Stamped by the application delegate at the end of launch (system uptime in seconds).
    std::optional<double> launchFinishedAt;
    double sideMargin = 12;
    double bottomMargin = 8;

private:
    void installSuggestions();
    void installFieldFollowing();
    void uninstallFieldFollowing();
    void installPasteLearningMonitor();
    void learnFromPaste(const PasteKeyPress& press);
    void learnFromPastedClipboard(
        const PasteKeyPress& press, const std::optional<FocusedField>& field, const PasteClipboard& clipboard);
    std::optional<FocusedField> readField(const FieldReadPlan& plan);
    void installIsland();
    void installFillAll();
    std::optional<FocusedField> readFocusedField();
    std::optional<QString> frontmostBundleID() const;
    void enableChromiumAccessibility(const RunningApplication& app);
    void notePasteToTypedSession();
    // Reads the focused field now, or once more after a hot key's grab let go when none is focused
    // yet; `then` gets the field. A new read through the same `retry` replaces the one waiting.
    // With `focusReturn`, a read after the grab that finds no field is tried again at each focus
    // report for that long: some applications put the focus back in their field only a moment later.
    void readFieldPastGrab(ScheduledTask& retry, std::function<void(std::optional<FocusedField>)> then,
        Scheduler::Duration focusReturn = Scheduler::Duration(0));
    // The read again: while keys are down (for at most a second after `since`) it waits for them to go
    // up, `held` when they were down at the last look.
    void readFieldOnceLetGo(ScheduledTask& retry, Scheduler::Duration since, bool held,
        Scheduler::Duration focusReturn, std::function<void(std::optional<FocusedField>)> then);
    // Reads the field at each focus report until one is found or `until` (uptime) passes, then once more.
    void readFieldAsFocusReturns(
        ScheduledTask& retry, Scheduler::Duration until, std::function<void(std::optional<FocusedField>)> then);
    // The magic chord pressed at `pressedAt` (uptime) pastes once all its keys are up.
    void pasteOnceLetGo(Scheduler::Duration pressedAt);
    // `pressedAt`: the chord's time (uptime).
    void pasteIntoField(const std::optional<FocusedField>& field, Scheduler::Duration pressedAt);
    // Whether the field a chord pressed at `pressedAt` found may be given a value (only a field read
    // has one to give); logs why not. A page's field it may be given takes the focus back.
    bool mayPasteInto(const FocusedField& field, Scheduler::Duration pressedAt);
    // The focused field as the island holds it, when nothing since says it changed.
    std::optional<FocusedField> heldField() const;
    bool fillAllOwnsClipboard() const;
    void prepareSuggestion(const std::optional<FocusedField>& field);
    std::optional<QString> clipboardTextForLearner() const;
    void presentPanel();
    void presentPanelFor(std::optional<FocusedField> field);
    ClipboardPanel& ensurePanel();
    PanelEnvironment panelEnvironment();
    void installStoreHooks();
    void installHotKeys();
    double uptimeSeconds() const;

    AppEnvironment m_environment;
    const Platform& m_platform = m_environment.platform;
    SuiteContext* m_context = nullptr;
    bool m_active = false;
    SlidingPanelPresenter m_presenter;
    QPointer<ClipboardView> m_view; // the panel's content, once the panel was built
    std::unique_ptr<CaptureWiring> m_capture;
    // The panel's view of the suggestion store's current suggestion.
    std::unique_ptr<SuggestionSource> m_suggestions;
    std::unique_ptr<ChromiumAccessibility> m_chromium;
    std::unique_ptr<FocusedFieldSource> m_fields;
    std::unique_ptr<SuggestionEngine> m_engine;
    std::unique_ptr<TypedValueLearner> m_typedLearner;
    std::unique_ptr<NotchSuggestionController> m_island;
    std::unique_ptr<NotchDriving> m_notch;
    std::unique_ptr<FillAllController> m_fillAll;
    std::unique_ptr<FillAllDriving> m_fillAllDriving;
    std::optional<FieldContext> m_pendingContext;
    bool m_pasteLearningInstalled = false;
    // A focus change came during a magic paste; it is handled when the paste ends.
    QMetaObject::Connection m_focusChangeAfterPaste;
    ScheduledTask m_magicRetry;
    // The focus reports a read waits on after a grab (see readFieldAsFocusReturns).
    QMetaObject::Connection m_focusReturn;
    // A panel show waiting for its field to be read again.
    ScheduledTask m_panelRetry;
    std::vector<QMetaObject::Connection> m_activeConnections; // dropped by deactivation
    bool m_saveFailed = false;
    NotificationObservation m_saveFailedObservation;
};

} // namespace gloamer
