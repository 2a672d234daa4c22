#pragma once

#include "app/AppEnvironment.h"
#include "app/SlidingPanelPresenter.h"
#include "settings/SettingsPanel.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace gloamer {

class ClipImageStore;
class AppUpdater;
class ClipStore;
class ClipboardModule;
class FolderStore;
class HotKeyManager;
class ModuleRegistry;
class SettingsStore;
class StoreWriter;
class AppPanelActions;
class SuiteContext;
class SuiteModule;
class TagStore;
struct SuiteMenuItem;

// Builds, owns and wires every long-lived object of the application. The constructor carries older
// preferences over and loads the stores; `launch()` builds and starts the rest.
// It lives for the whole process and is handed (never looked up) to whatever needs the shell. Main
// thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The objects of `environment` must outlive the delegate.
    explicit AppDelegate(const AppEnvironment& environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    void launch();
    // From the start of `launch()` on; the tray menu offers only the settings
    // and quit before it.
    bool isLaunched() const { return launched_; }
    // The application was launched again while it runs; shows the panel unless launch finished less
    // than 1.5 s ago. Always answers true.
    bool applicationShouldHandleReopen();

    // The pictures of image clips, in the "images" folder of the data directory.
    ClipImageStore& images() const { return *images_; }
    AppUpdater& updater() const { return *updater_; }
    StoreWriter& storeWriter() const { return *storeWriter_; }
    ClipStore& store() const { return *store_; }
    TagStore& tagStore() const { return *tagStore_; }
    FolderStore& folderStore() const { return *folderStore_; }
    SettingsStore& settings() const { return *settings_; }
    HotKeyManager& hotKeys() const { return *hotKeys_; }
    const AppEnvironment& environment() const { return environment_; }
    const Platform& platform() const { return environment_.platform; }

    // The registry's active modules, in order; empty before launch.
    std::vector<SuiteModule*> activeModules() const;
    // The menu entries of every active module, in registry order.
    std::vector<SuiteMenuItem> moduleMenuItems() const;
    void hidePanelForPaste();

    void showSettings();
    void hideSettings();
    bool isSettingsShown() const { return settingsPresenter_.isShown(); }

    // Deletes image files that no clip of the history or of a folder refers to.
    void sweepOrphanedImages();

    // For the tests and the menu: the clipboard module once launched.
    ClipboardModule* clipboardModule() const { return clipboardModule_.get(); }
    ModuleRegistry* registry() const { return registry_.get(); }
    SettingsPanel* settingsPanel() const;

private:
    QString dataFile(const QString& name) const;
    SettingsPanel& ensureSettingsPanel();
    void clearStageForSettings();
    double uptimeSeconds() const;

    AppEnvironment environment_;
    const Platform& platform_ = environment_.platform;
    bool migrations_;
    std::unique_ptr<AppUpdater> updater_;
    bool launched_ = false;
    std::unique_ptr<StoreWriter> storeWriter_; // before the stores: it outlives them and writes their last saves
    std::unique_ptr<ClipImageStore> images_;
    std::unique_ptr<ClipStore> store_;
    std::unique_ptr<TagStore> tagStore_;
    std::unique_ptr<FolderStore> folderStore_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<HotKeyManager> hotKeys_;
    std::unique_ptr<AppPanelActions> panelActions_;
    std::unique_ptr<SuiteContext> context_;
    std::unique_ptr<ClipboardModule> clipboardModule_;
    std::unique_ptr<ModuleRegistry> registry_;
    SlidingPanelPresenter settingsPresenter_;
};

} // namespace gloamer
