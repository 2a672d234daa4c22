#pragma once

#include "panel/ClipboardPanel.h"
#include "panel/PanelEnvironment.h"
#include "app/PanelTrigger.h"
#include "app/SlidingPanelPresenter.h"
#include "app/SuiteModule.h"
#include "app/AppEnvironment.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>

namespace gloamer {

class CaptureWiring;
class StoreWriter;
class SuggestionSource;
class SuiteContext;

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

    // The gate: shows the panel for a hot key or the menu at once, for a reopen only from 1.5 s after
    // launch, never for the other triggers. `now` is the system uptime in seconds.
    void showPanel(PanelTrigger trigger, double now);
    // The animated hide (the panel slides down and fades out).
    void hidePanel();
    // The immediate hide just before a paste; posts both hide notifications even when not shown.
    void hidePanelForPaste();
    // The hot key's and the menu's toggle: hide when shown, else show for `trigger`. Inactive: nothing.
    void togglePanel(PanelTrigger trigger);

    // The panel's frame on a screen (its whole frame, so the strip may cover a dock).
    QRectF panelFrame(const std::optional<ScreenInfo>& screen) const;

    bool isPanelShown() const { return m_presenter.isShown(); }
    int panelTransition() const { return m_presenter.transition(); }
    ClipboardPanel* panel() const;
    // The capture monitor, paste engine and secret upkeep, built when the platform offers a pasteboard
    // and its companions; null otherwise (a module without capture still shows its panel).
    CaptureWiring* capture() const { return m_capture.get(); }
    SuiteContext* context() const { return m_context; }
    const AppEnvironment& environment() const { return m_environment; }

    // Stamped by the application delegate at the end of launch (system uptime in seconds).
    std::optional<double> launchFinishedAt;
    double sideMargin = 12;
    double bottomMargin = 8;

private:
    void presentPanel();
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
    std::unique_ptr<CaptureWiring> m_capture;
    // Offers nothing until the suggestion store stands behind it.
    std::unique_ptr<SuggestionSource> m_suggestions;
};

} // namespace gloamer
