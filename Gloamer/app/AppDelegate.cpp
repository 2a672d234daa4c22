#include "app/AppDelegate.h"
#include "services/AppUpdater.h"

#include "app/ClipboardModule.h"
#include "app/HotKeyManager.h"
#include "app/Migrations.h"
#include "app/ModuleRegistry.h"
#include "settings/SettingsPanel.h"
#include "app/AppPanelActions.h"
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
    : QObject(parent)
    , environment_(environment)
    , migrations_(runMigrations(environment.platform))
    // Until the clipboard module reports its activity, every moment counts as quiet, as it does
    // without the module.
    , updater_(AppUpdater::live(environment.testRun, environment.platform.scheduler, [] { return QuietMoment::Snapshot{}; }))
    , storeWriter_(std::make_unique<StoreWriter>())
    , images_(std::make_unique<ClipImageStore>(dataFile(QStringLiteral("images"))))
    , store_(std::make_unique<ClipStore>(dataFile(QStringLiteral("history.json")), platform_.scheduler, *images_,
                                         *storeWriter_))
    , tagStore_(std::make_unique<TagStore>(dataFile(QStringLiteral("tags.json")), *storeWriter_))
    , folderStore_(std::make_unique<FolderStore>(dataFile(QStringLiteral("folders.json")), platform_.scheduler,
                                                 *storeWriter_))
    , settings_(std::make_unique<SettingsStore>(platform_.defaults, environment.isAppInstalled))
    , hotKeys_(std::make_unique<HotKeyManager>(platform_.defaults, platform_.hotKeys, platform_.scheduler))
    , settingsPresenter_(platform_.windows, platform_.notifications, platform_.appearance,
                         {AppNotification::settingsWillShow, AppNotification::settingsWillHide, {}}, settingsMotion,
                         [windows = &platform_.windows](QWidget& window, const QRectF& frame, double alpha,
                                                        Scheduler::Duration duration, AnimationCurve curve,
                                                        std::function<void()> onComplete) {
                             windows->animateSlide(window, frame, alpha, duration, curve, std::move(onComplete));
                         })
{
    NotificationCenter* notifications = &platform_.notifications;
    const auto report = [notifications] { notifications->post(AppNotification::storeSaveFailed); };
    connect(store_.get(), &ClipStore::saveFailed, this, report);
    connect(tagStore_.get(), &TagStore::saveFailed, this, report);
    connect(folderStore_.get(), &FolderStore::saveFailed, this, report);
    // The last changes reach the disk while the event loop still runs to report a failed save.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { storeWriter_->flush(); });
}

QString AppDelegate::dataFile(const QString& name) const
{
    return environment_.dataDirectory + u'/' + name;
}

AppDelegate::~AppDelegate() = default;

SettingsPanel* AppDelegate::settingsPanel() const
{
    return static_cast<SettingsPanel*>(settingsPresenter_.window());
}

void AppDelegate::launch()
{
    launched_ = true;
    DebugLog::shared().info(QStringLiteral("app"), [] {
        const QString commit = BuildInfo::commit();
        return QStringLiteral("launched devMode=false flavor=GLOAMER_BUILD_FLAVOR=distribution build=")
            + (commit.isEmpty() ? QStringLiteral("?") : commit);
    });
    if (platform_.accessory)
        platform_.accessory->enter();
    updater_->start();

    QPointer<AppDelegate> self(this);
    WindowPresenter* windows = &platform_.windows;
    context_.reset(new SuiteContext{
        *settings_, *hotKeys_, *store_, *tagStore_, *folderStore_,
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
    panelActions_ = std::make_unique<AppPanelActions>(this);
    context_->panelActions = panelActions_.get();

    clipboardModule_ = std::make_unique<ClipboardModule>(environment_, *storeWriter_);
    registry_ = std::make_unique<ModuleRegistry>(*context_, *settings_);
    registry_->append(*clipboardModule_);
    registry_->startObserving();
    registry_->reconcile();
    sweepOrphanedImages();
    clipboardModule_->launchFinishedAt = uptimeSeconds();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    if (clipboardModule_)
        clipboardModule_->showPanel(PanelTrigger::reopen, uptimeSeconds());
    return true;
}

std::vector<SuiteModule*> AppDelegate::activeModules() const
{
    return registry_ ? registry_->activeModules() : std::vector<SuiteModule*>{};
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
    if (clipboardModule_)
        clipboardModule_->hidePanelForPaste();
}

void AppDelegate::clearStageForSettings()
{
    if (clipboardModule_ && clipboardModule_->isActive() && clipboardModule_->isPanelShown())
        clipboardModule_->hidePanel();
}

SettingsPanel& AppDelegate::ensureSettingsPanel()
{
    if (SettingsPanel* existing = settingsPanel())
        return *existing;
    auto* panel = new SettingsPanel();
    // The settings view itself comes with the settings window; until then the panel hosts an empty
    // content view so the window, its placement and its Escape behave as they will.
    panel->setContent(new QWidget());
    panel->setHasShadow(true);
    QPointer<AppDelegate> self(this);
    panel->onCancel = [self] {
        if (self)
            self->hideSettings();
    };
    settingsPresenter_.adopt(panel);
    return *panel;
}

void AppDelegate::showSettings()
{
    clearStageForSettings();
    ensureSettingsPanel();
    std::optional<QRectF> area;
    if (platform_.screens)
        if (auto screen = platform_.screens->mainScreen())
            area = screen->visibleFrame;
    settingsPresenter_.show(Layout::centeredFrame(settingsSize, area));
}

void AppDelegate::hideSettings()
{
    settingsPresenter_.hide();
}

void AppDelegate::sweepOrphanedImages()
{
    // A history or folder file that could not be read may still refer to every picture; its clips
    // are only set aside, so their pictures stay.
    if (store_->lostAtLoad() || folderStore_->lostAtLoad()) {
        DebugLog::shared().warn(QStringLiteral("image"),
                                QStringLiteral("image sweep skipped: a history or folder file was set aside at load"));
        return;
    }
    QSet<QString> referenced;
    for (const ClipItem& clip : store_->items())
        if (clip.imageFileName)
            referenced.insert(*clip.imageFileName);
    for (const Folder& folder : folderStore_->folders())
        for (const ClipItem& clip : folder.items)
            if (clip.imageFileName)
                referenced.insert(*clip.imageFileName);
    // Without a single reference, only an empty history and folder list prove every picture unused;
    // otherwise the folder is left alone rather than risk deleting pictures for good.
    if (referenced.isEmpty() && (!store_->items().isEmpty() || !folderStore_->folders().isEmpty()))
        return;

    QDir dir(images_->dir());
    if (!dir.exists())
        return;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    int swept = 0;
    for (const QString& name : names) {
        if (!name.endsWith(QStringLiteral(".png")) || referenced.contains(name))
            continue;
        images_->remove(name);
        ++swept;
    }
    if (swept > 0)
        DebugLog::shared().info(QStringLiteral("image"),
                                [&] { return QStringLiteral("swept %1 orphaned image file(s)").arg(swept); });
}

double AppDelegate::uptimeSeconds() const
{
    return double(platform_.scheduler.uptime().count()) / 1000.0;
}

} // namespace gloamer
