#include "app/ClipboardModule.h"

#include "app/CaptureWiring.h"
#include "panel/ClipboardPanel.h"
#include "app/HotKeyManager.h"
#include "app/SuiteContext.h"
#include "core/DebugLog.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "design/ClipboardPanelSurface.h"
#include "panel/ClipboardView.h"
#include "platform/Appearance.h"
#include "platform/FrontmostApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/WindowPresenter.h"

#include <QVBoxLayout>

namespace gloamer {

ClipboardModule::ClipboardModule(const AppEnvironment& environment, QObject* parent)
    : QObject(parent)
    , environment_(environment)
{
    const Platform& platform = environment.platform;
    if (platform.pasteboard && platform.frontmost && platform.keys && platform.accessibilityTrust
        && platform.textRecognition) {
        capture_ = std::make_unique<CaptureWiring>(
            CapturePlatform{*platform.pasteboard, *platform.frontmost, *platform.keys, *platform.accessibilityTrust,
                            *platform.textRecognition, platform.scheduler, platform.notifications},
            environment.dataDirectory);
        QPointer<ClipboardModule> self(this);
        capture_->setHidePanel([self] {
            if (self)
                self->hidePanelForPaste();
        });
    }
}

// Nothing is stopped here (the module lives as long as the application and only `deactivate()`
// releases what activation installed); only the panel window is freed.
ClipboardModule::~ClipboardModule()
{
    delete panel_.data();
}

std::expected<void, QString> ClipboardModule::activate(SuiteContext& context)
{
    if (active_)
        return {};
    context_ = &context;
    // The suggestion engine and the typed-value learner are built here once they exist.
    if (capture_)
        capture_->install(context); // secret-value watch, monitor, store and monitor hooks, fix-ups
    else
        installStoreHooks();
    installHotKeys();
    // Application activation and termination observers, the island and Fill All callbacks, the
    // field focus observer and the paste-learning key monitor join here with their services.
    active_ = true;
    return {};
}

void ClipboardModule::installStoreHooks()
{
    QPointer<FolderStore> folders(&context_->folderStore);
    context_->store.setImageRetainedElsewhere(
        [folders](const QString& fileName) { return folders && folders->holdsImage(fileName); });
    QPointer<SettingsStore> settings(&context_->settings);
    context_->store.setRetentionDaysProvider([settings] { return settings ? settings->retentionDays() : 0; });
}

void ClipboardModule::installHotKeys()
{
    HotKeyManager& hotKeys = context_->hotKeys;
    QPointer<ClipboardModule> self(this);
    hotKeys.onTrigger = [self] {
        if (self)
            self->togglePanel(PanelTrigger::hotkey);
    };
    hotKeys.install();
}

void ClipboardModule::deactivate()
{
    if (!active_)
        return;
    active_ = false;
    panelShown_ = false;
    ++panelTransition_; // a hide still sliding out must not order the panel out or post again
    if (panel_)
        platform_.windows.orderOut(*panel_);
    if (capture_)
        capture_->uninstall();
    HotKeyManager& hotKeys = context_->hotKeys;
    hotKeys.onTrigger = nullptr;
    hotKeys.onMagicPaste = nullptr;
    hotKeys.onFillAll = nullptr;
    hotKeys.uninstall();
}

std::vector<SuiteMenuItem> ClipboardModule::menuItems()
{
    QPointer<ClipboardModule> self(this);
    return {SuiteMenuItem{QUuid::createUuid(), QStringLiteral("Show / Hide Clipboard"), std::nullopt, [self] {
                              if (self)
                                  self->togglePanel(PanelTrigger::menu);
                          }}};
}

std::vector<SettingsPane> ClipboardModule::settingsPanes() const
{
    // The pane views belong to the settings window; until they exist the panes carry no content.
    return {
        {QStringLiteral("history"), QStringLiteral("History"), QStringLiteral("clock"), false, {}},
        {QStringLiteral("autofill"), QStringLiteral("Autofill"), QStringLiteral("wand.and.stars"), false, {}},
        {QStringLiteral("privacy"), QStringLiteral("Privacy"), QStringLiteral("hand.raised"), false, {}},
        {QStringLiteral("shortcuts"), QStringLiteral("Shortcuts"), QStringLiteral("command"), false, {}},
    };
}

void ClipboardModule::togglePanel(PanelTrigger trigger)
{
    if (!active_)
        return;
    if (panelShown_)
        hidePanel();
    else
        showPanel(trigger, uptimeSeconds());
}

void ClipboardModule::showPanel(PanelTrigger trigger, double now)
{
    if (!active_)
        return;
    bool allowed = false;
    switch (trigger) {
    case PanelTrigger::hotkey:
    case PanelTrigger::menu: allowed = true; break;
    case PanelTrigger::reopen: allowed = launchFinishedAt && now - *launchFinishedAt >= reopenGuard; break;
    case PanelTrigger::launch:
    case PanelTrigger::moduleActivation: allowed = false; break;
    }
    if (!allowed) {
        DebugLog::shared().info(QStringLiteral("panel"),
                                [&] { return QStringLiteral("show ignored trigger=") + panelTriggerName(trigger); });
        return;
    }
    presentPanel();
}

void ClipboardModule::presentPanel()
{
    if (context_->settingsShown() && context_->hideSettings)
        context_->hideSettings();
    // On X11 the panel becomes the active window when it takes the keyboard, unlike a macOS panel that
    // leaves the previous application frontmost. The window the user came from is remembered here so a
    // paste can hand focus back to it.
    if (platform_.frontmost && !panelShown_)
        platform_.frontmost->rememberActiveWindow();

    ClipboardPanel& panel = ensurePanel();
    platform_.notifications.post(AppNotification::panelWillShow);
    panelShown_ = true;
    ++panelTransition_;

    const QRectF target = panelFrame(platform_.screens ? platform_.screens->mainScreen() : std::nullopt);
    WindowPresenter& windows = platform_.windows;
    if (!windows.isVisible(panel)) {
        const QRectF start = reduceMotion() ? target : target.translated(0, -showRise);
        windows.setFrame(panel, start, 0);
    }
    windows.makeKeyAndOrderFront(panel);
    if (context_->animate)
        context_->animate(panel, target, 1.0, showDuration, AnimationCurve::easeOut, {});
}

ClipboardPanel& ClipboardModule::ensurePanel()
{
    if (panel_)
        return *panel_;
    auto* panel = new ClipboardPanel();
    // The strip's surface (tinted by the panel-opacity setting) carries the history view.
    auto* surface = new ClipboardPanelSurfaceWidget(platform_.appearance);
    ClipboardPanelSurfaceWidget::prepareWindow(panel);
    QPointer<SettingsStore> settings(&context_->settings);
    surface->setTransparency(settings->panelOpacity());
    connect(settings, &SettingsStore::panelOpacityChanged, surface,
            [surface](double value) { surface->setTransparency(value); });
    auto* box = new QVBoxLayout(surface);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new ClipboardView());
    panel->setContent(surface);
    panel->setHasShadow(true);
    QPointer<ClipboardModule> self(this);
    panel->onCancel = [self] {
        if (self)
            self->hidePanel();
    };
    const QRectF frame = panelFrame(platform_.screens ? platform_.screens->mainScreen() : std::nullopt);
    platform_.windows.setFrame(*panel, frame, 0);
    panel_ = panel;
    if (context_->hostWindow)
        context_->hostWindow(*panel);
    return *panel;
}

QRectF ClipboardModule::panelFrame(const std::optional<ScreenInfo>& screen) const
{
    std::optional<ScreenInfo> chosen = screen;
    if (!chosen && platform_.screens) {
        const auto all = platform_.screens->screens();
        if (!all.empty())
            chosen = all.front();
    }
    const QRectF frame = chosen ? chosen->frame : noScreenFrame;
    return QRectF(frame.x() + sideMargin, frame.y() + bottomMargin, frame.width() - 2 * sideMargin, panelHeight);
}

void ClipboardModule::hidePanel()
{
    if (!panel_ || !panelShown_)
        return;
    ClipboardPanel& panel = *panel_;
    if (QWidget* focused = panel.focusWidget())
        focused->clearFocus();
    platform_.notifications.post(AppNotification::panelWillHide);
    panelShown_ = false;
    const int generation = ++panelTransition_;

    const QRectF current = platform_.windows.frame(panel);
    const QRectF target = reduceMotion() ? current : current.translated(0, -hideDrop);
    QPointer<ClipboardModule> self(this);
    QPointer<ClipboardPanel> hiding(&panel);
    auto completion = [self, hiding, generation] {
        if (!self || !hiding || self->panelTransition_ != generation || self->panelShown_)
            return;
        self->platform_.windows.orderOut(*hiding);
        self->platform_.notifications.post(AppNotification::panelDidHide);
    };
    if (context_->animate)
        context_->animate(panel, target, 0.0, hideDuration, AnimationCurve::easeIn, completion);
    else
        completion();
}

void ClipboardModule::hidePanelForPaste()
{
    if (!active_)
        return;
    panelShown_ = false;
    ++panelTransition_;
    if (panel_)
        if (QWidget* focused = panel_->focusWidget())
            focused->clearFocus();
    platform_.notifications.post(AppNotification::panelWillHide);
    if (panel_)
        platform_.windows.orderOut(*panel_);
    platform_.notifications.post(AppNotification::panelDidHide);
}

double ClipboardModule::uptimeSeconds() const
{
    return double(platform_.scheduler.uptime().count()) / 1000.0;
}

bool ClipboardModule::reduceMotion() const
{
    return platform_.appearance && platform_.appearance->reduceMotion();
}

} // namespace gloamer
