#include "app/AppDelegate.h"
#include "services/AppUpdater.h"
#include "services/BackupActions.h"
#include "services/BackupError.h"
#include "services/BugReportActions.h"
#include "services/BugReportView.h"
#include "platform/Dialogs.h"

#include "app/CaptureWiring.h"
#include "app/ClipboardModule.h"
#include "hotkeys/HotKeyManager.h"
#include "app/Migrations.h"
#include "app/ModuleRegistry.h"
#include "app/PasswordManagerWatch.h"
#include "settings/SettingsPanel.h"
#include "app/AppPanelActions.h"
#include "app/AppSettingsEnvironment.h"
#include "settings/SettingsView.h"
#include "app/SuiteContext.h"
#include "core/BuildInfo.h"
#include "core/DebugLog.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/HistoryTexts.h"
#include "stores/SetAsideFiles.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "platform/Accessibility.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"
#include "design/Layout.h"
#include "onboarding/AccessibilityTrustMonitor.h"
#include "onboarding/OnboardingController.h"
#include "platform/AccessibilityTrust.h"
#include "platform/AccessoryMode.h"
#include "platform/FrontmostApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/WindowPresenter.h"
#include "capture/ClipboardMonitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace gloamer {

namespace {

// The settings window rises 20 points as it fades in and sinks 20 as it fades out.
constexpr SlidingPanelPresenter::Motion settingsMotion{.rise = 20,
    .drop = 20,
    .showDuration = std::chrono::milliseconds(200),
    .hideDuration = std::chrono::milliseconds(260),
    .stillWhenMotionReduced = false,
    .activatesApp = true};

// The earlier preferences are carried over before any store or setting is read, so each of them sees
// the carried-over values on its first read.
bool runMigrations(const Platform& platform)
{
    Migrations::migrateLegacyDefaults(platform.defaults, platform.legacyDefaults);
    return true;
}
} // namespace

AppDelegate::AppDelegate(const AppEnvironment& environment, QObject* parent)
    : QObject(parent), m_environment(environment), m_migrations(runMigrations(environment.platform))
      // Until the clipboard module reports its activity, every moment counts as quiet, as it does
      // without the module.
      ,
      m_updater(AppUpdater::live(environment.testRun, environment.platform.scheduler,
          [this] {
              return m_clipboardModule ? m_clipboardModule->activitySnapshot(m_platform.scheduler.now())
                                       : QuietMoment::Snapshot{};
          })),
      m_storeWriter(std::make_unique<StoreWriter>()),
      m_images(std::make_unique<ClipImageStore>(dataFile(QStringLiteral("images")), m_storeWriter.get())),
      m_store(std::make_unique<ClipStore>(dataFile(QStringLiteral("history.json")), m_platform.scheduler, *m_images,
          *m_storeWriter, environment.historyPreload)),
      m_tagStore(std::make_unique<TagStore>(dataFile(QStringLiteral("tags.json")), *m_storeWriter)),
      m_folderStore(std::make_unique<FolderStore>(
          dataFile(QStringLiteral("folders.json")), m_platform.scheduler, *m_storeWriter)),
      m_suggestionStore(
          std::make_unique<SuggestionStore>(dataFile(QStringLiteral("suggestions.json")), *m_storeWriter)),
      m_roleStore(std::make_unique<SemanticRoleStore>(dataFile(QStringLiteral("roles.json")), *m_storeWriter)),
      m_settings(std::make_unique<SettingsStore>(m_platform.defaults, environment.isAppInstalled)),
      m_hotKeys(std::make_unique<HotKeyManager>(m_platform.defaults, m_platform.hotKeys, m_platform.scheduler)),
      m_settingsPresenter(m_platform.windows, m_platform.notifications, m_platform.appearance,
          {AppNotification::settingsWillShow, AppNotification::settingsWillHide, {}}, settingsMotion,
          [windows = &m_platform.windows](QWidget& window, const QRectF& frame, double alpha,
              Scheduler::Duration duration, AnimationCurve curve, std::function<void()> onComplete) {
              windows->animateSlide(window, frame, alpha, duration, curve, std::move(onComplete));
          })
{
    NotificationCenter* notifications = &m_platform.notifications;
    const auto report = [notifications] { notifications->post(AppNotification::storeSaveFailed); };
    connect(m_store.get(), &ClipStore::saveFailed, this, report);
    connect(m_tagStore.get(), &TagStore::saveFailed, this, report);
    connect(m_folderStore.get(), &FolderStore::saveFailed, this, report);
    connect(m_suggestionStore.get(), &SuggestionStore::saveFailed, this, report);
    connect(m_roleStore.get(), &SemanticRoleStore::saveFailed, this, report);
    // The last changes reach the disk while the event loop still runs to report a failed save. The
    // session's end may never come back to the event loop: its request to save is answered the same.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppDelegate::saveBeforeExit);
    // "Open at login" alone starts the program: a session manager that restores the clients of the last
    // session would start it a second time (or when the switch is off) at every login.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session may yet not end (a logout cancelled): an export under way goes on.
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& session) {
            session.setRestartHint(QSessionManager::RestartNever);
            saveWhatIsOpen();
        });
        connect(gui, &QGuiApplication::saveStateRequest, this,
            [](QSessionManager& session) { session.setRestartHint(QSessionManager::RestartNever); });
    }
}

void AppDelegate::saveBeforeExit()
{
    // An export holds the saves back while it walks the folder; the copies come first.
    if (m_backups)
        m_backups->abandonExport();
    saveWhatIsOpen();
}

void AppDelegate::saveWhatIsOpen()
{
    // An edit still open in the panel is a change like any other.
    if (m_clipboardModule)
        m_clipboardModule->endEditing();
    // A clock set right since the last copy: the copies dated by the wrong one are dated again first.
    if (m_store && m_store->isLoaded())
        m_store->followClock();
    m_storeWriter->flush();
}

QString AppDelegate::dataFile(const QString& name) const
{
    return m_environment.dataDirectory + u'/' + name;
}

AppDelegate::~AppDelegate()
{
    // The log outlives the delegate; it must not ask seams that go with it.
    if (m_exportProvidersInstalled) {
        DebugLog::shared().setTrustProvider({});
        DebugLog::shared().setFrontmostProvider({});
    }
}

void AppDelegate::installExportProviders()
{
    // The seams answer on the main thread only; an export made elsewhere prints "?" for them.
    const auto onMainThread = [] {
        const QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    };
    if (AccessibilityTrust* trust = m_platform.accessibilityTrust) {
        DebugLog::shared().setTrustProvider([trust = QPointer(trust), onMainThread]() -> std::optional<bool> {
            if (!onMainThread() || !trust || !trust->hasAnswered())
                return std::nullopt;
            return trust->isTrusted();
        });
        m_exportProvidersInstalled = true;
    }
    if (FrontmostApplication* frontmost = m_platform.frontmost) {
        DebugLog::shared().setFrontmostProvider(
            [frontmost = QPointer(frontmost), onMainThread]() -> std::optional<DebugLog::FrontmostApp> {
                if (!onMainThread() || !frontmost)
                    return std::nullopt;
                const auto app = frontmost->frontmost();
                if (!app)
                    return std::nullopt;
                return DebugLog::FrontmostApp{
                    app->bundleID, app->name.isEmpty() ? std::nullopt : std::optional<QString>(app->name)};
            });
        m_exportProvidersInstalled = true;
    }
}

SettingsPanel* AppDelegate::settingsPanel() const
{
    return static_cast<SettingsPanel*>(m_settingsPresenter.window());
}

void AppDelegate::launch()
{
    m_launched = true;
    DebugLog::shared().info(QStringLiteral("app"), [] {
        const QString commit = BuildInfo::commit();
        return QStringLiteral("launched devMode=false flavor=GLOAMER_BUILD_FLAVOR=distribution build=")
            + (commit.isEmpty() ? QStringLiteral("?") : commit);
    });
    if (m_platform.accessory)
        m_platform.accessory->enter();
    if (m_platform.accessibility)
        m_platform.accessibility->installProcessWideTimeout();
    m_updater->start();
    if (m_platform.applications)
        m_passwordManagers
            = std::make_unique<PasswordManagerWatch>(*m_platform.applications, *m_settings, m_platform.scheduler);
    Migrations::pruneSearchBoxes(*m_suggestionStore, m_platform.defaults);

    QPointer<AppDelegate> self(this);
    WindowPresenter* windows = &m_platform.windows;
    m_context.reset(new SuiteContext{
        *m_settings,
        *m_hotKeys,
        *m_store,
        *m_tagStore,
        *m_folderStore,
        [](QWidget&) {},
        [self] { return self && self->isSettingsShown(); },
        [self] {
            if (self)
                self->hideSettings();
        },
        [windows](QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
            AnimationCurve curve, std::function<void()> onComplete) {
            windows->animateSlide(window, frame, alpha, duration, curve, std::move(onComplete));
        },
        [self] { return self && self->m_onboarding && self->m_onboarding->isShown(); },
        [self] {
            OnboardingController* onboarding = self ? self->onboarding() : nullptr;
            return onboarding && onboarding->show(OnboardingTrigger::provoked);
        },
    });
    m_panelActions = std::make_unique<AppPanelActions>(this);
    m_context->panelActions = m_panelActions.get();
    m_context->suggestionStore = m_suggestionStore.get();
    m_context->roleStore = m_roleStore.get();

    m_clipboardModule = std::make_unique<ClipboardModule>(m_environment, *m_storeWriter);
    if (CaptureWiring* capture = m_clipboardModule->capture())
        capture->setRequestOnboarding(m_context->requestOnboarding);
    m_registry = std::make_unique<ModuleRegistry>(*m_context, *m_settings);
    m_registry->append(*m_clipboardModule);
    m_registry->startObserving();
    // The trust monitor and the launch's onboarding decision wait for the trust seam's first answer,
    // which comes after the first turn of the event loop: the launch does not block on the bus.
    if (AccessibilityTrust* trust = m_platform.accessibilityTrust) {
        if (trust->hasAnswered())
            startTrustWatch();
        else
            connect(
                trust, &AccessibilityTrust::answered, this, &AppDelegate::startTrustWatch, Qt::SingleShotConnection);
    }
    m_registry->reconcile();
    warnOfTakenChords();
    buildSideServices();
    // Which pictures the history still names is known once it is in.
    m_store->whenLoaded(this, [this] { sweepOrphanedImages(); });
    m_clipboardModule->launchFinishedAt = uptimeSeconds();
}

// A chord another program holds never reaches Gloamer: on KWin or a stock Openbox the window manager keeps
// Super+D for showing the desktop. The standard error and the Shortcuts pane say so, but few look there
// before wondering why the panel never opens; the launch says it where it is seen, without holding up
// the program.
void AppDelegate::warnOfTakenChords()
{
    if (!m_platform.dialogs)
        return;
    QStringList chords, uses;
    for (const HotKeyFailure& failure : m_hotKeys->registrationFailures()) {
        if (failure.error != HotKeyError::alreadyTaken)
            continue;
        const QString chord = failure.chord.displayText();
        if (!chords.contains(chord))
            chords << chord;
        switch (failure.slot) {
        case HotKeySlot::panel:
            uses << chord + QStringLiteral(" shows and hides the clipboard panel");
            break;
        case HotKeySlot::magicPaste:
            uses << chord + QStringLiteral(" is magic paste");
            break;
        case HotKeySlot::fillAll:
            uses << chord + QStringLiteral(" is Fill All");
            break;
        }
    }
    if (chords.isEmpty())
        return;
    const QString title = chords.size() == 1 ? chords.front() + QStringLiteral(" is used by another application")
                                             : QStringList(chords.mid(0, chords.size() - 1)).join(QStringLiteral(", "))
            + QStringLiteral(" and ") + chords.back() + QStringLiteral(" are used by another application");
    const QString informative = QStringLiteral("In Gloamer, %1; another program, often the window manager, "
                                               "takes the keys first, so Gloamer does nothing when they are "
                                               "pressed. Choose other keys in Settings > Shortcuts.")
                                    .arg(uses.join(QStringLiteral("; ")));
    Dialogs* dialogs = m_platform.dialogs;
    QTimer::singleShot(0, this, [dialogs, title, informative] { dialogs->notify(title, informative); });
}

void AppDelegate::startTrustWatch()
{
    if (AccessibilityTrustMonitor* monitor = trustMonitor())
        monitor->start();
    if (OnboardingController* controller = onboarding())
        controller->showAtLaunchIfNeeded();
}

AccessibilityTrustMonitor* AppDelegate::trustMonitor()
{
    if (!m_trustMonitor && m_platform.accessibilityTrust)
        m_trustMonitor = std::make_unique<AccessibilityTrustMonitor>(
            *m_platform.accessibilityTrust, m_platform.notifications, m_platform.scheduler, DebugLog::shared());
    return m_trustMonitor.get();
}

OnboardingController* AppDelegate::onboarding()
{
    if (m_onboarding)
        return m_onboarding.get();
    AccessibilityTrustMonitor* monitor = trustMonitor();
    if (!monitor || !m_platform.accessibilityGrant)
        return nullptr;
    HotKeyManager* hotKeys = m_hotKeys.get();
    OnboardingServices services{*m_settings,
        [hotKeys] { return hotKeys->chord(HotKeySlot::magicPaste).displayWords(); }, *monitor,
        *m_platform.accessibilityGrant, m_platform.scheduler, m_platform.windows, m_platform.notifications,
        DebugLog::shared()};
    services.screens = m_platform.screens;
    services.appearance = m_platform.appearance;
    services.fonts = &m_environment.fonts;
    services.announcer = m_platform.announcer;
    services.desktop = m_platform.desktop;
    m_onboarding = std::make_unique<OnboardingController>(std::move(services));
    return m_onboarding.get();
}

void AppDelegate::showOnboarding()
{
    clearStageForSettings();
    hideSettings();
    if (OnboardingController* controller = onboarding())
        controller->present();
}

void AppDelegate::allowAccessibility()
{
    clearStageForSettings();
    hideSettings();
    OnboardingController* controller = onboarding();
    if (!controller)
        return;
    controller->present();
    if (controller->state().phase().kind != OnboardingPhase::Kind::move)
        controller->allow();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    if (m_clipboardModule)
        m_clipboardModule->showPanel(PanelTrigger::reopen, uptimeSeconds());
    return true;
}

std::vector<SuiteModule*> AppDelegate::activeModules() const
{
    return m_registry ? m_registry->activeModules() : std::vector<SuiteModule*>{};
}

std::vector<SuiteMenuItem> AppDelegate::moduleMenuItems() const
{
    std::vector<SuiteMenuItem> items;
    for (SuiteModule* module : activeModules())
        for (auto& item : module->menuItems())
            items.push_back(std::move(item));
    return items;
}

void AppDelegate::hidePanelForPaste()
{
    if (m_clipboardModule)
        m_clipboardModule->hidePanelForPaste();
}

void AppDelegate::recordPaste(const QString& value, bool fromOtherDevice)
{
    if (m_clipboardModule)
        m_clipboardModule->recordPaste(value, fromOtherDevice);
}

void AppDelegate::recordAndPaste(const QString& value)
{
    if (m_clipboardModule)
        m_clipboardModule->recordPendingAndPaste(value);
}

void AppDelegate::forgetLearnedValue(const QString& value)
{
    if (m_clipboardModule)
        m_clipboardModule->forgetLearnedValue(value);
}

void AppDelegate::dismissSuggestionField()
{
    if (m_clipboardModule)
        m_clipboardModule->dismissSuggestionField();
}

void AppDelegate::clearStageForSettings()
{
    // A surface of the program takes over: what the user types next is not typed into a field.
    if (m_clipboardModule && m_clipboardModule->isActive()) {
        m_clipboardModule->discardTypedSession();
        m_clipboardModule->hideNotch();
        m_clipboardModule->hideFillAll();
    }
    if (m_clipboardModule && m_clipboardModule->isActive() && m_clipboardModule->isPanelShown())
        m_clipboardModule->hidePanel();
}

SettingsPanel& AppDelegate::ensureSettingsPanel()
{
    if (SettingsPanel* existing = settingsPanel())
        return *existing;
    auto* panel = new SettingsPanel();
    QPointer<AppDelegate> self(this);
    panel->setContent(new SettingsView(
        makeSettingsEnvironment(*this),
        [self] { return self ? settingsSections(self->activeModules()) : std::vector<SettingsPaneSection>{}; },
        [self] {
            if (self)
                self->hideSettings();
        }));
    // The sidebar follows the registry, which re-applies the module switches on the same signal.
    connect(m_settings.get(), &SettingsStore::moduleToggleRevisionChanged, panel, [panel] {
        QTimer::singleShot(0, panel, [panel] {
            if (auto* view = qobject_cast<SettingsView*>(panel->content()))
                view->refreshPanes();
        });
    });
    panel->setHasShadow(true);
    panel->onCancel = [self] {
        if (self)
            self->hideSettings();
    };
    m_settingsPresenter.adopt(panel);
    return *panel;
}

void AppDelegate::showSettings()
{
    clearStageForSettings();
    ensureSettingsPanel();
    std::optional<QRectF> area;
    if (m_platform.screens)
        if (auto screen = m_platform.screens->mainScreen())
            area = screen->visibleFrame;
    m_settingsPresenter.show(Layout::fittedFrame(QSizeF(SettingsPanel::size), area));
}

void AppDelegate::hideSettings()
{
    m_settingsPresenter.hide();
}

void AppDelegate::tagPickerDidClose(bool closedFromInside)
{
    if (!m_clipboardModule || !m_clipboardModule->isActive() || !m_clipboardModule->isPanelShown())
        return;
    if (ClipboardPanel* panel = m_clipboardModule->panel())
        panel->regainKeyAfterPickerClosed(closedFromInside);
}

void AppDelegate::sweepOrphanedImages()
{
    // A history or folder file that could not be read may still refer to every picture; its clips
    // are only set aside, so their pictures stay.
    if (m_store->lostAtLoad() || m_folderStore->lostAtLoad()) {
        DebugLog::shared().warn(QStringLiteral("image"),
            QStringLiteral("image sweep skipped: a history or folder file was set aside at load"));
        return;
    }
    QSet<QString> referenced;
    for (const ClipItem& clip : m_store->items())
        if (clip.imageFileName)
            referenced.insert(*clip.imageFileName);
    for (const Folder& folder : m_folderStore->folders())
        for (const ClipItem& clip : folder.items)
            if (clip.imageFileName)
                referenced.insert(*clip.imageFileName);
    // Without a single reference, only an empty history and folder list prove every picture unused;
    // otherwise the folder is left alone rather than risk deleting pictures for good.
    const bool picturesProvenUnused
        = !referenced.isEmpty() || (m_store->items().isEmpty() && m_folderStore->folders().isEmpty());

    QStringList unusedPictures;
    for (const QString& name : picturesProvenUnused ? m_images->ownFiles() : QStringList()) {
        // A picture saved since launch may be a copy whose clip is not in the history yet: a copy
        // taken while the history loads has its file written before the clip is added.
        if (!referenced.contains(name) && !m_images->wasSavedThisSession(name))
            unusedPictures << name;
    }
    // The texts the history read or wrote in this run are the saves' own to delete.
    QStringList unusedTexts;
    for (const QString& name : m_store->texts().ownFiles())
        if (!m_store->texts().isKnown(name))
            unusedTexts << name;
    if (unusedPictures.isEmpty() && unusedTexts.isEmpty())
        return;
    // A history or folder list set aside at an earlier launch is the user's to recover, pictures and
    // texts and all, for as long as it lies beside the data.
    const std::optional<QSet<QString>> named = SetAsideFiles::namedIn(QFileInfo(m_store->savePath()).absolutePath(),
        {QFileInfo(m_store->savePath()).fileName(), QStringLiteral("folders.json")}, unusedPictures + unusedTexts);
    if (!named) {
        DebugLog::shared().warn(QStringLiteral("image"),
            QStringLiteral("sweep skipped: the data folder or a file set aside in it could not be read"));
        return;
    }
    const QSet<QString>& setAside = *named;
    int swept = 0;
    for (const QString& name : std::as_const(unusedPictures)) {
        if (setAside.contains(name))
            continue;
        m_images->remove(name);
        ++swept;
    }
    if (swept > 0)
        DebugLog::shared().info(
            QStringLiteral("image"), [&] { return QStringLiteral("swept %1 orphaned image file(s)").arg(swept); });
    int sweptTexts = 0;
    for (const QString& name : std::as_const(unusedTexts)) {
        if (setAside.contains(name))
            continue;
        m_store->texts().removeUnknown(name);
        ++sweptTexts;
    }
    if (sweptTexts > 0)
        DebugLog::shared().info(QStringLiteral("store"),
            [&] { return QStringLiteral("swept %1 orphaned history text file(s)").arg(sweptTexts); });
}

void AppDelegate::buildSideServices()
{
    installExportProviders();
    Dialogs* dialogs = m_platform.dialogs;
    if (!dialogs)
        return;
    QPointer<AppDelegate> self(this);
    m_backups
        = std::make_unique<BackupActions>(*dialogs, m_platform.scheduler, *m_storeWriter, m_environment.dataDirectory,
            BackupActions::Hooks{
                .pauseCapture =
                    [self] {
                        if (!self)
                            return;
                        CaptureWiring* capture = self->m_clipboardModule ? self->m_clipboardModule->capture() : nullptr;
                        ClipboardMonitor* monitor = capture ? capture->monitor() : nullptr;
                        self->m_captureHeldForImport = monitor && monitor->isStarted();
                        // Held, not stopped: copies made during the swap are read ahead and taken
                        // into the new history, and a picture still being checked is kept.
                        if (self->m_captureHeldForImport)
                            monitor->hold();
                    },
                .resumeCapture =
                    [self] {
                        if (!self || !std::exchange(self->m_captureHeldForImport, false))
                            return;
                        // A module switched off meanwhile keeps its capture stopped.
                        CaptureWiring* capture = self->m_clipboardModule && self->m_clipboardModule->isActive()
                            ? self->m_clipboardModule->capture()
                            : nullptr;
                        if (ClipboardMonitor* monitor = capture ? capture->monitor() : nullptr)
                            monitor->start();
                    },
                .reload =
                    [self] {
                        if (self)
                            self->reloadDataStores();
                    },
                .presentError =
                    [self](const QString& title, const BackupError& error) {
                        if (self)
                            self->presentDataError(title, error);
                    },
            });
    if (m_platform.screenCapture && m_platform.desktop)
        m_bugReports = std::make_unique<BugReportActions>(BugReportActions::Services{
            .capture = *m_platform.screenCapture,
            .dialogs = *dialogs,
            .desktop = *m_platform.desktop,
            .scheduler = m_platform.scheduler,
            .fonts = m_environment.fonts,
            .desktopPath = m_environment.desktopDirectory,
            .temporaryDirectory = m_environment.temporaryDirectory,
            .logSnapshot =
                [self] {
                    if (self)
                        self->logSnapshot();
                },
        });
}

void AppDelegate::showBugReport()
{
    if (!m_bugReports)
        return;
    clearStageForSettings();
    m_bugReports->showBugReport();
}

void AppDelegate::captureScreenshotForBugReport(std::function<void(std::optional<QString>)> done)
{
    if (m_bugReports)
        m_bugReports->captureScreenshot(std::move(done));
    else if (done)
        done(std::nullopt);
}

void AppDelegate::submitBugReport(const QString& description, const QStringList& screenshots)
{
    if (m_bugReports)
        m_bugReports->submitBugReport(description, screenshots);
}

void AppDelegate::hideBugReport()
{
    if (m_bugReports)
        m_bugReports->hideBugReport();
}

void AppDelegate::exportDebugLogs()
{
    if (m_bugReports) {
        m_bugReports->exportDebugLogs();
        return;
    }
    // Without the report window's services the log still goes to the Desktop; nothing reveals it.
    logSnapshot();
    if (const auto path = DebugLog::shared().exportTo(m_environment.desktopDirectory); !path) {
        DebugLog::shared().warn(QStringLiteral("export"), QStringLiteral("failed to write debug export to Desktop"));
        if (m_platform.dialogs)
            m_platform.dialogs->alert(QStringLiteral("Couldn't save the debug log"),
                QStringLiteral("It could not be written to %1 (%2).")
                    .arg(m_environment.desktopDirectory, path.error()));
    }
}

void AppDelegate::exportData()
{
    if (m_backups)
        m_backups->exportData();
}

void AppDelegate::importData()
{
    if (m_backups)
        m_backups->importData();
}

BugReportView* AppDelegate::bugReportWindow() const
{
    return m_bugReports ? m_bugReports->window() : nullptr;
}

void AppDelegate::logSnapshot()
{
    DebugLog::shared().info(QStringLiteral("export"), [this] {
        const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        return QStringLiteral("snapshot history=%1 smartFill=%2 bubble=%3 devMode=false")
            .arg(m_store->items().size())
            .arg(flag(m_settings->smartFillEnabled()), flag(m_settings->suggestionBubbleEnabled()));
    });
}

void AppDelegate::presentDataError(const QString& title, const BackupError& error)
{
    if (m_platform.dialogs)
        m_platform.dialogs->alert(title, error.description());
}

void AppDelegate::reloadDataStores()
{
    m_images->purgeCache();
    m_store->reload();
    m_tagStore->reload();
    m_folderStore->reload();
    m_suggestionStore->reload();
    m_roleStore->reload();
    ClipStore* store = m_store.get();
    m_folderStore->migrateLegacyItems([store](const QUuid& id) -> std::optional<ClipItem> {
        if (const ClipItem* clip = store->find(id))
            return *clip;
        return std::nullopt;
    });
    m_store->pruneExpired(true);
    if (m_clipboardModule && m_clipboardModule->isActive())
        if (CaptureWiring* capture = m_clipboardModule->capture())
            capture->refreshSecretState();
    sweepOrphanedImages();
    m_platform.notifications.post(AppNotification::dataStoresReloaded);
}

double AppDelegate::uptimeSeconds() const
{
    return double(m_platform.scheduler.uptime().count()) / 1000.0;
}

} // namespace gloamer
