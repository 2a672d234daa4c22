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
#include "panel/SuggestionSource.h"
#include "core/AppIconProvider.h"
#include "stores/ClipImageStore.h"
#include "platform/Appearance.h"
#include "platform/FrontmostApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/WindowPresenter.h"

#include <QVBoxLayout>

namespace gloamer {

namespace {

// The clipboard panel's slides run through the context's `animate` while the module is active.
SlidingPanelPresenter::Animate contextAnimation(QPointer<ClipboardModule> module)
{
    return [module](QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
                    AnimationCurve curve, std::function<void()> onComplete) {
        SuiteContext* context = module ? module->context() : nullptr;
        if (context && context->animate)
            context->animate(window, frame, alpha, duration, curve, std::move(onComplete));
        else if (onComplete)
            onComplete();
    };
}

} // namespace

ClipboardModule::ClipboardModule(const AppEnvironment& environment, StoreWriter& storeWriter, QObject* parent)
    : QObject(parent)
    , environment_(environment)
    , presenter_(environment.platform.windows, environment.platform.notifications, environment.platform.appearance,
                 {AppNotification::panelWillShow, AppNotification::panelWillHide, AppNotification::panelDidHide},
                 {.rise = showRise,
                  .drop = hideDrop,
                  .showDuration = showDuration,
                  .hideDuration = hideDuration,
                  .stillWhenMotionReduced = true,
                  .activatesApp = false},
                 contextAnimation(this))
{
    const Platform& platform = environment.platform;
    if (platform.pasteboard && platform.frontmost && platform.keys && platform.accessibilityTrust
        && platform.textRecognition) {
        capture_ = std::make_unique<CaptureWiring>(
            CapturePlatform{*platform.pasteboard, *platform.frontmost, *platform.keys, *platform.accessibilityTrust,
                            *platform.textRecognition, platform.scheduler, platform.notifications},
            environment.dataDirectory, storeWriter);
        QPointer<ClipboardModule> self(this);
        capture_->setHidePanel([self] {
            if (self)
                self->hidePanelForPaste();
        });
    }
}

// Nothing is stopped here (the module lives as long as the application and only `deactivate()`
// releases what activation installed); the presenter frees the panel window.
ClipboardModule::~ClipboardModule() = default;

ClipboardPanel* ClipboardModule::panel() const
{
    return static_cast<ClipboardPanel*>(presenter_.window());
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
    presenter_.withdraw(); // a hide still sliding out must not take the panel away or post again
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
    if (presenter_.isShown())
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
    // On X11 the panel becomes the active window when it takes the keyboard, so the application the
    // user came from is no longer active. Its window is remembered here so a paste can hand focus back.
    if (platform_.frontmost && !presenter_.isShown())
        platform_.frontmost->rememberActiveWindow();

    ensurePanel();
    presenter_.show(panelFrame(platform_.screens ? platform_.screens->mainScreen() : std::nullopt));
}

ClipboardPanel& ClipboardModule::ensurePanel()
{
    if (ClipboardPanel* existing = panel())
        return *existing;
    auto* panel = new ClipboardPanel();
    // The view draws the panel surface (tinted by the panel-opacity setting) under its content.
    ClipboardPanelSurfaceWidget::prepareWindow(panel);
    panel->setContent(new ClipboardView(panelEnvironment()));
    panel->setHasShadow(true);
    QPointer<ClipboardModule> self(this);
    panel->onCancel = [self] {
        if (self)
            self->hidePanel();
    };
    const QRectF frame = panelFrame(platform_.screens ? platform_.screens->mainScreen() : std::nullopt);
    platform_.windows.setFrame(*panel, frame, 0);
    presenter_.adopt(panel);
    if (context_->hostWindow)
        context_->hostWindow(*panel);
    return *panel;
}

PanelEnvironment ClipboardModule::panelEnvironment()
{
    PanelEnvironment env;
    env.store = &context_->store;
    env.tagStore = &context_->tagStore;
    env.folderStore = &context_->folderStore;
    env.settings = &context_->settings;
    env.images = &context_->store.images();
    env.icons = &environment_.appIcons;
    env.fonts = &environment_.fonts;
    env.scheduler = &platform_.scheduler;
    env.notifications = &platform_.notifications;
    env.appearance = platform_.appearance;
    env.accessibilityTrust = platform_.accessibilityTrust;
    env.actions = context_->panelActions;
    if (!suggestions_)
        suggestions_ = std::make_unique<SuggestionSource>();
    env.suggestions = suggestions_.get();
    env.haptics = platform_.haptics;
    env.magicPasteChord = context_->hotKeys.chord(HotKeySlot::magicPaste).displaySymbols().join(QString());
    if (capture_) {
        env.monitor = capture_->monitor();
        env.paster = capture_->paster();
        env.secretChoices = &capture_->secretChoices();
    }
    return env;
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
    presenter_.hide();
}

void ClipboardModule::hidePanelForPaste()
{
    if (!active_)
        return;
    presenter_.hideNow();
}

double ClipboardModule::uptimeSeconds() const
{
    return double(platform_.scheduler.uptime().count()) / 1000.0;
}

} // namespace gloamer
