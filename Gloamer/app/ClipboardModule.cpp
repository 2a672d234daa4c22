#include "app/ClipboardModule.h"

#include "app/CaptureWiring.h"
#include "settings/AutofillSettingsPane.h"
#include "settings/HistorySettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/ShortcutsSettingsPane.h"
#include "panel/ClipboardPanel.h"
#include "hotkeys/HotKeyManager.h"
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
    : QObject(parent), m_environment(environment),
      m_presenter(environment.platform.windows, environment.platform.notifications, environment.platform.appearance,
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
        m_capture = std::make_unique<CaptureWiring>(
            CapturePlatform{*platform.pasteboard, *platform.frontmost, *platform.keys, *platform.accessibilityTrust,
                *platform.textRecognition, platform.scheduler, platform.notifications},
            environment.dataDirectory, storeWriter);
        QPointer<ClipboardModule> self(this);
        m_capture->setHidePanel([self] {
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
    return static_cast<ClipboardPanel*>(m_presenter.window());
}

std::expected<void, QString> ClipboardModule::activate(SuiteContext& context)
{
    if (m_active)
        return {};
    m_context = &context;
    // The suggestion engine and the typed-value learner are built here once they exist.
    if (m_capture)
        m_capture->install(context); // secret-value watch, monitor, store and monitor hooks, fix-ups
    else
        installStoreHooks();
    installHotKeys();
    // Application activation and termination observers, the island and Fill All callbacks, the
    // field focus observer and the paste-learning key monitor join here with their services.
    m_active = true;
    return {};
}

void ClipboardModule::installStoreHooks()
{
    QPointer<FolderStore> folders(&m_context->folderStore);
    m_context->store.setImageRetainedElsewhere(
        [folders](const QString& fileName) { return folders && folders->holdsImage(fileName); });
    QPointer<SettingsStore> settings(&m_context->settings);
    m_context->store.setRetentionDaysProvider([settings] { return settings ? settings->retentionDays() : 0; });
}

void ClipboardModule::installHotKeys()
{
    HotKeyManager& hotKeys = m_context->hotKeys;
    QPointer<ClipboardModule> self(this);
    hotKeys.onTrigger = [self] {
        if (self)
            self->togglePanel(PanelTrigger::hotkey);
    };
    hotKeys.install();
}

void ClipboardModule::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    m_presenter.withdraw(); // a hide still sliding out must not take the panel away or post again
    if (m_capture)
        m_capture->uninstall();
    HotKeyManager& hotKeys = m_context->hotKeys;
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
    return {
        {QStringLiteral("history"), QStringLiteral("History"), QStringLiteral("clock"), false,
            [](const SettingsPaneContext& c) -> QWidget* { return new HistorySettingsPane(c); }},
        {QStringLiteral("autofill"), QStringLiteral("Autofill"), QStringLiteral("wand.and.stars"), false,
            [](const SettingsPaneContext& c) -> QWidget* { return new AutofillSettingsPane(c); }},
        {QStringLiteral("privacy"), QStringLiteral("Privacy"), QStringLiteral("hand.raised"), false,
            [](const SettingsPaneContext& c) -> QWidget* { return new PrivacySettingsPane(c); }},
        {QStringLiteral("shortcuts"), QStringLiteral("Shortcuts"), QStringLiteral("command"), false,
            [](const SettingsPaneContext& c) -> QWidget* { return new ShortcutsSettingsPane(c); }},
    };
}

void ClipboardModule::togglePanel(PanelTrigger trigger)
{
    if (!m_active)
        return;
    if (m_presenter.isShown())
        hidePanel();
    else
        showPanel(trigger, uptimeSeconds());
}

void ClipboardModule::showPanel(PanelTrigger trigger, double now)
{
    if (!m_active)
        return;
    bool allowed = false;
    switch (trigger) {
    case PanelTrigger::hotkey:
    case PanelTrigger::menu:
        allowed = true;
        break;
    case PanelTrigger::reopen:
        allowed = launchFinishedAt && now - *launchFinishedAt >= reopenGuard;
        break;
    case PanelTrigger::launch:
    case PanelTrigger::moduleActivation:
        allowed = false;
        break;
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
    if (m_context->settingsShown() && m_context->hideSettings)
        m_context->hideSettings();
    // On X11 the panel becomes the active window when it takes the keyboard, so the application the
    // user came from is no longer active. Its window is remembered here so a paste can hand focus back.
    if (m_platform.frontmost && !m_presenter.isShown())
        m_platform.frontmost->rememberActiveWindow();

    ensurePanel();
    m_presenter.show(panelFrame(m_platform.screens ? m_platform.screens->mainScreen() : std::nullopt));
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
    const QRectF frame = panelFrame(m_platform.screens ? m_platform.screens->mainScreen() : std::nullopt);
    m_platform.windows.setFrame(*panel, frame, 0);
    m_presenter.adopt(panel);
    if (m_context->hostWindow)
        m_context->hostWindow(*panel);
    return *panel;
}

PanelEnvironment ClipboardModule::panelEnvironment()
{
    PanelEnvironment env;
    env.store = &m_context->store;
    env.tagStore = &m_context->tagStore;
    env.folderStore = &m_context->folderStore;
    env.settings = &m_context->settings;
    env.images = &m_context->store.images();
    env.icons = &m_environment.appIcons;
    env.fonts = &m_environment.fonts;
    env.scheduler = &m_platform.scheduler;
    env.notifications = &m_platform.notifications;
    env.appearance = m_platform.appearance;
    env.accessibilityTrust = m_platform.accessibilityTrust;
    env.actions = m_context->panelActions;
    if (!m_suggestions)
        m_suggestions = std::make_unique<SuggestionSource>();
    env.suggestions = m_suggestions.get();
    env.haptics = m_platform.haptics;
    env.keyboardLayouts = m_platform.keyboardLayouts;
    env.magicPasteChord = m_context->hotKeys.chord(HotKeySlot::magicPaste).displaySymbols().join(QString());
    if (m_capture) {
        env.monitor = m_capture->monitor();
        env.paster = m_capture->paster();
        env.secretChoices = &m_capture->secretChoices();
    }
    return env;
}

QRectF ClipboardModule::panelFrame(const std::optional<ScreenInfo>& screen) const
{
    std::optional<ScreenInfo> chosen = screen;
    if (!chosen && m_platform.screens) {
        const auto all = m_platform.screens->screens();
        if (!all.empty())
            chosen = all.front();
    }
    const QRectF frame = chosen ? chosen->frame : noScreenFrame;
    return QRectF(frame.x() + sideMargin, frame.y() + bottomMargin, frame.width() - 2 * sideMargin, panelHeight);
}

void ClipboardModule::hidePanel()
{
    m_presenter.hide();
}

void ClipboardModule::hidePanelForPaste()
{
    if (!m_active)
        return;
    m_presenter.hideNow();
}

double ClipboardModule::uptimeSeconds() const
{
    return double(m_platform.scheduler.uptime().count()) / 1000.0;
}

} // namespace gloamer
