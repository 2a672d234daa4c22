#include "app/AppDelegate.h"
#include "services/AppUpdater.h"

#include "app/ClipboardModule.h"
#include "hotkeys/HotKeyManager.h"
#include "app/Migrations.h"
#include "app/ModuleRegistry.h"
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
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "design/Layout.h"
#include "platform/AccessoryMode.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/WindowPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QTimer>

namespace gloamer {

namespace {

const QSizeF settingsSize{760, 600};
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
      m_updater(AppUpdater::live(
          environment.testRun, environment.platform.scheduler, [] { return QuietMoment::Snapshot{}; })),
      m_storeWriter(std::make_unique<StoreWriter>()),
      m_images(std::make_unique<ClipImageStore>(dataFile(QStringLiteral("images")), m_storeWriter.get())),
      m_store(std::make_unique<ClipStore>(dataFile(QStringLiteral("history.json")), m_platform.scheduler, *m_images,
          *m_storeWriter, environment.historyPreload)),
      m_tagStore(std::make_unique<TagStore>(dataFile(QStringLiteral("tags.json")), *m_storeWriter)),
      m_folderStore(std::make_unique<FolderStore>(
          dataFile(QStringLiteral("folders.json")), m_platform.scheduler, *m_storeWriter)),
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
    // The last changes reach the disk while the event loop still runs to report a failed save.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_storeWriter->flush(); });
}

QString AppDelegate::dataFile(const QString& name) const
{
    return m_environment.dataDirectory + u'/' + name;
}

AppDelegate::~AppDelegate() = default;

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
    m_updater->start();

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
        {},
        {},
    });
    m_panelActions = std::make_unique<AppPanelActions>(this);
    m_context->panelActions = m_panelActions.get();

    m_clipboardModule = std::make_unique<ClipboardModule>(m_environment, *m_storeWriter);
    m_registry = std::make_unique<ModuleRegistry>(*m_context, *m_settings);
    m_registry->append(*m_clipboardModule);
    m_registry->startObserving();
    m_registry->reconcile();
    sweepOrphanedImages();
    m_clipboardModule->launchFinishedAt = uptimeSeconds();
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

void AppDelegate::clearStageForSettings()
{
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
    m_settingsPresenter.show(Layout::centeredFrame(settingsSize, area));
}

void AppDelegate::hideSettings()
{
    m_settingsPresenter.hide();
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
    if (referenced.isEmpty() && (!m_store->items().isEmpty() || !m_folderStore->folders().isEmpty()))
        return;

    QDir dir(m_images->dir());
    if (!dir.exists())
        return;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    int swept = 0;
    for (const QString& name : names) {
        if (!name.endsWith(QStringLiteral(".png")) || referenced.contains(name))
            continue;
        m_images->remove(name);
        ++swept;
    }
    if (swept > 0)
        DebugLog::shared().info(
            QStringLiteral("image"), [&] { return QStringLiteral("swept %1 orphaned image file(s)").arg(swept); });
}

double AppDelegate::uptimeSeconds() const
{
    return double(m_platform.scheduler.uptime().count()) / 1000.0;
}

} // namespace gloamer
