// Making the module, activating it (the suggestion engine, the capture services, the chords, field
// following and paste learning) and letting it all go again; the menu item and the settings panes.
#include "app/ClipboardModule.h"

#include "app/CaptureWiring.h"
#include "app/FillAllDriving.h"
#include "app/NotchDriving.h"
#include "app/SuiteContext.h"
#include "capture/ClipboardMonitor.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "hotkeys/HotKeyManager.h"
#include "notch/FillAllController.h"
#include "notch/NotchSuggestionController.h"
#include "panel/SuggestionSource.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/NotificationCenter.h"
#include "settings/AutofillSettingsPane.h"
#include "settings/HistorySettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/ShortcutsSettingsPane.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "suggestions/SuggestionEngine.h"
#include "suggestions/TypedValueLearner.h"

#include <algorithm>

namespace gloamer {

namespace {

const QString kOwnBundleID = QStringLiteral("com.brackenloft.gloamer");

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
    // The panel is built on its first showing, which may come long after a save failed at login.
    m_saveFailedObservation = platform.notifications.observe(
        AppNotification::storeSaveFailed, this, [this](const Notification&) { m_saveFailed = true; });
    if (platform.pasteboard && platform.clipboardReader && platform.frontmost && platform.keys
        && platform.accessibilityTrust && platform.textRecognition) {
        m_capture = std::make_unique<CaptureWiring>(
            CapturePlatform{*platform.pasteboard, *platform.clipboardReader, *platform.frontmost, *platform.keys,
                *platform.accessibilityTrust, *platform.textRecognition, platform.scheduler, platform.notifications,
                platform.primarySelection, platform.primarySelectionReader},
            environment.dataDirectory, storeWriter);
        QPointer<ClipboardModule> self(this);
        m_capture->setHidePanel([self] {
            if (self)
                self->hidePanelForPaste();
        });
    }
    if (platform.accessibility && platform.frontmost && platform.accessibilityTrust) {
        m_chromium = std::make_unique<ChromiumAccessibility>(*platform.accessibility);
        m_fields = std::make_unique<FocusedFieldSource>(*platform.accessibility, *platform.frontmost,
            *platform.accessibilityTrust, *m_chromium, platform.scheduler);
        // Fill All's walk of a large or slow window must not hold the island, painting and the
        // clipboard's requests until it ends.
        m_fields->setYield(&FocusedFieldSource::serveEventLoop);
    }
}

// Nothing is stopped here (the module lives as long as the application and only `deactivate()`
// releases what activation installed); the presenter frees the panel window.
ClipboardModule::~ClipboardModule()
{
    // The learner watches through the field source; it goes first.
    m_typedLearner.reset();
}

std::expected<void, QString> ClipboardModule::activate(SuiteContext& context)
{
    if (m_active)
        return {};
    m_context = &context;
    installSuggestions(); // the engine and the typed-value learner, before anything can ask them
    if (m_capture)
        m_capture->install(context); // secret-value watch, monitor, store and monitor hooks, fix-ups
    else
        installStoreHooks();
    installHotKeys();
    installFieldFollowing();
    installPasteLearningMonitor();
    m_active = true;
    return {};
}

void ClipboardModule::installSuggestions()
{
    if (!m_context->suggestionStore || !m_context->roleStore)
        return;
    QPointer<ClipboardModule> self(this);
    QPointer<ClipStore> clips(&m_context->store);
    m_engine = std::make_unique<SuggestionEngine>(
        m_context->settings, *m_context->suggestionStore, *m_context->roleStore,
        [clips] { return clips ? clips->items() : QList<ClipItem>(); },
        [self](const QString& value) { return self && self->m_capture && self->m_capture->isMaskedValue(value); });
    // The prepared Smart Fill clips stand until the history or the switch changes.
    SuggestionEngine* engine = m_engine.get();
    connect(&m_context->store, &ClipStore::itemsChanged, engine, &SuggestionEngine::invalidatePreparedClips);
    connect(&m_context->settings, &SettingsStore::smartFillEnabledChanged, engine,
        &SuggestionEngine::invalidatePreparedClips);

    if (!m_fields)
        return;
    m_typedLearner.reset();
    m_typedLearner = std::make_unique<TypedValueLearner>(kOwnBundleID,
        TypedValueLearner::sourceDriver(
            *m_fields, m_platform.scheduler,
            [self](const QString& bundleID) {
                if (!self)
                    return TypedLearningGates{false, true, true, true, true};
                return self->typedGates(bundleID);
            },
            [self]() -> std::optional<QString> { return self ? self->clipboardTextForLearner() : std::nullopt; },
            [self](const QString& value, const FieldContext& field) {
                if (self && self->m_engine)
                    self->m_engine->recordLearned(value, field, LearnSource::Typed);
            }));
    installIsland();
    installFillAll();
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
    hotKeys.onMagicPaste = [self] {
        if (self)
            self->magicPasteFromHotkey();
    };
    hotKeys.onFillAll = [self] {
        if (self && self->m_active)
            self->fillAllFromHotkey();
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
    uninstallFieldFollowing();
    m_magicRetry.cancel();
    m_panelRetry.cancel();
    hideNotch();
    if (m_fillAllDriving)
        m_fillAllDriving->deactivate();
    discardTypedSession();
    if (m_fields)
        m_fields->stopObservingValue();
    if (m_pasteLearningInstalled) {
        if (GlobalKeyMonitor* monitor = m_platform.keyMonitor) {
            disconnect(monitor, &GlobalKeyMonitor::pastePressed, this, &ClipboardModule::learnFromPaste);
            monitor->stop();
        }
        m_pasteLearningInstalled = false;
    }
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
        {QStringLiteral("shortcuts"), QStringLiteral("Shortcuts"), QStringLiteral("keyboard"), false,
            [](const SettingsPaneContext& c) -> QWidget* { return new ShortcutsSettingsPane(c); }},
    };
}

QuietMoment::Snapshot ClipboardModule::activitySnapshot(const QDateTime& now) const
{
    QuietMoment::Snapshot snapshot;
    if (!m_active)
        return snapshot;
    snapshot.panelShown = isPanelShown();
    snapshot.settingsShown = m_context->settingsShown();
    snapshot.fillAllShown = isFillAllShown();
    snapshot.onboardingShown = m_context->onboardingShown();
    snapshot.notchSessionActive = m_notch && m_notch->sessionActive();
    snapshot.typedSessionActive = m_typedLearner && m_typedLearner->state() == TypedLearningState::observing;
    if (ClipboardMonitor* monitor = m_capture ? m_capture->monitor() : nullptr) {
        if (const auto last = monitor->lastActivityAt())
            snapshot.secondsSinceCopyOrPaste = std::max(0.0, double(last->msecsTo(now)) / 1000.0);
    }
    return snapshot;
}

} // namespace gloamer
