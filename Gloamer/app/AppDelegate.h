#pragma once

#include "settings/SettingsPanel.h"
#include "platform/Platform.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace gloamer {

class ClipStore;
class ClipboardModule;
class FolderStore;
class HotKeyManager;
class ModuleRegistry;
class SettingsStore;
class SuiteContext;
class SuiteModule;
class TagStore;
struct SuiteMenuItem;

// Builds, owns and wires every long-lived object of the application. The constructor carries older
// preferences over and loads the stores; `applicationDidFinishLaunching()` builds and starts the rest.
// It lives for the whole process. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `platform` must outlive the delegate.
    explicit AppDelegate(const Platform& platform, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The process's delegate: empty until launching has begun, then the one delegate (and empty again
    // only if it is destroyed, which the application never does).
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    // The application was launched again while it runs; shows the panel unless launch finished less
    // than 1.5 s ago. Always answers true.
    bool applicationShouldHandleReopen();

    ClipStore& store() const { return *store_; }
    TagStore& tagStore() const { return *tagStore_; }
    FolderStore& folderStore() const { return *folderStore_; }
    SettingsStore& settings() const { return *settings_; }
    HotKeyManager& hotKeys() const { return *hotKeys_; }
    const Platform& platform() const { return platform_; }

    // The registry's active modules, in order; empty before launch.
    std::vector<SuiteModule*> activeModules() const;
    // The menu entries of every active module, in registry order.
    std::vector<SuiteMenuItem> moduleMenuItems() const;
    void hidePanelForPaste();

    void showSettings();
    void hideSettings();
    bool isSettingsShown() const { return settingsShown_; }

    // Deletes image files that no clip of the history or of a folder refers to.
    void sweepOrphanedImages();

    // For the tests and the menu: the clipboard module once launched.
    ClipboardModule* clipboardModule() const { return clipboardModule_.get(); }
    ModuleRegistry* registry() const { return registry_.get(); }
    SettingsPanel* settingsPanel() const { return settingsPanel_; }

private:
    SettingsPanel& ensureSettingsPanel();
    void clearStageForSettings();
    double uptimeSeconds() const;

    Platform platform_;
    bool migrations_;
    std::unique_ptr<ClipStore> store_;
    std::unique_ptr<TagStore> tagStore_;
    std::unique_ptr<FolderStore> folderStore_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<HotKeyManager> hotKeys_;
    std::unique_ptr<SuiteContext> context_;
    std::unique_ptr<ClipboardModule> clipboardModule_;
    std::unique_ptr<ModuleRegistry> registry_;
    QPointer<SettingsPanel> settingsPanel_;
    bool settingsShown_ = false;
};

} // namespace gloamer
