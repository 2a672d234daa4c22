#pragma once

#include "app/AppEnvironment.h"
#include "app/SlidingPanelPresenter.h"
#include "settings/SettingsPanel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gloamer {

class AccessibilityTrustMonitor;
class BackupActions;
class BugReportActions;
class BugReportView;
struct BackupError;
class ClipImageStore;
class AppUpdater;
class ClipStore;
class ClipboardModule;
class FolderStore;
class HotKeyManager;
class ModuleRegistry;
class OnboardingController;
class PasswordManagerWatch;
class SettingsStore;
class StoreWriter;
class AppPanelActions;
class SemanticRoleStore;
class SuggestionStore;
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
    bool isLaunched() const { return m_launched; }
    // The application was launched again while it runs; shows the panel unless launch finished less
    // than 1.5 s ago. Always answers true.
    bool applicationShouldHandleReopen();
    // Everything still open or queued reaches the disk: the application is about to end, by its own
    // quit or without returning to the event loop (the display gone).
    void saveBeforeExit();

    // The pictures of image clips, in the "images" folder of the data directory.
    ClipImageStore& images() const { return *m_images; }
    AppUpdater& updater() const { return *m_updater; }
    StoreWriter& storeWriter() const { return *m_storeWriter; }
    ClipStore& store() const { return *m_store; }
    TagStore& tagStore() const { return *m_tagStore; }
    FolderStore& folderStore() const { return *m_folderStore; }
    SuggestionStore& suggestionStore() const { return *m_suggestionStore; }
    SemanticRoleStore& roleStore() const { return *m_roleStore; }
    SettingsStore& settings() const { return *m_settings; }
    HotKeyManager& hotKeys() const { return *m_hotKeys; }
    const AppEnvironment& environment() const { return m_environment; }
    const Platform& platform() const { return m_environment.platform; }

    // The registry's active modules, in order; empty before launch.
    std::vector<SuiteModule*> activeModules() const;
    // The menu entries of every active module, in registry order.
    std::vector<SuiteMenuItem> moduleMenuItems() const;
    void hidePanelForPaste();
    // The panel's roads into the clipboard module; each does nothing before launch.
    void recordPaste(const QString& value, bool fromOtherDevice);
    void recordAndPaste(const QString& value);
    void forgetLearnedValue(const QString& value);
    void dismissSuggestionField();

    void showSettings();
    void hideSettings();

    // Opens the onboarding window (or brings it forward) on a clear stage.
    void showOnboarding();
    // The same, then starts the grant unless the window asks to move the program first.
    void allowAccessibility();
    // Built on first use when the platform has a trust seam and a grant system; null otherwise.
    OnboardingController* onboarding();
    AccessibilityTrustMonitor* trustMonitor();
    // The panel's tag picker closed, by a click or key inside the application or not: while the panel
    // is shown it takes the keyboard back, or hides (unless another window of the application holds
    // the keyboard).
    void tagPickerDidClose(bool closedFromInside);
    bool isSettingsShown() const { return m_settingsPresenter.isShown(); }

    // Deletes image files that no clip of the history or of a folder refers to.
    void sweepOrphanedImages();

    // The one "Report a Bug" window, built on first use, on a clear stage. These and the backup
    // commands do nothing before launch or when the platform offers no dialogs (bug reports also need
    // the screen capture and the desktop's file manager).
    void showBugReport();
    // Hides the window for the capture and brings it back after; `done` gets the saved screenshot, or
    // nothing when the user cancelled or the capture failed.
    void captureScreenshotForBugReport(std::function<void(std::optional<QString>)> done);
    // Writes the report to the Desktop and reveals it; on failure the window stays open as it is.
    void submitBugReport(const QString& description, const QStringList& screenshots);
    void hideBugReport();
    void exportDebugLogs();
    // Everything Gloamer keeps, to one zip chosen by the user / back from one, replacing the data after
    // a confirmation and reloading every store.
    void exportData();
    void importData();
    // Null until the first showBugReport().
    BugReportView* bugReportWindow() const;
    BackupActions* backups() const { return m_backups.get(); }

    // For the tests and the menu: the clipboard module once launched.
    ClipboardModule* clipboardModule() const { return m_clipboardModule.get(); }
    ModuleRegistry* registry() const { return m_registry.get(); }
    SettingsPanel* settingsPanel() const;

private:
    // The open edit ended, the clock's correction made, and the queued saves (those not held back)
    // written: for an end, and for a session asking whether it may end.
    void saveWhatIsOpen();
    QString dataFile(const QString& name) const;
    SettingsPanel& ensureSettingsPanel();
    void clearStageForSettings();
    // Launch steps that need the trust seam's first answer: they run when it arrives.
    void startTrustWatch();
    double uptimeSeconds() const;
    // Records the history's size and the switches that shape it, ahead of an exported log.
    void logSnapshot();
    void presentDataError(const QString& title, const BackupError& error);
    // The stores read their files again after an import replaced them; the writer is still held.
    void reloadDataStores();
    void buildSideServices();
    // Says at the launch which chords another program holds.
    void warnOfTakenChords();
    // Lets the debug export say whether the program is trusted and which application is in front.
    void installExportProviders();

    AppEnvironment m_environment;
    const Platform& m_platform = m_environment.platform;
    bool m_migrations;
    std::unique_ptr<AppUpdater> m_updater;
    bool m_launched = false;
    std::unique_ptr<StoreWriter> m_storeWriter; // before the stores: it outlives them and writes their last saves
    std::unique_ptr<ClipImageStore> m_images;
    std::unique_ptr<ClipStore> m_store;
    std::unique_ptr<TagStore> m_tagStore;
    std::unique_ptr<FolderStore> m_folderStore;
    std::unique_ptr<SuggestionStore> m_suggestionStore;
    std::unique_ptr<SemanticRoleStore> m_roleStore;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PasswordManagerWatch> m_passwordManagers;
    std::unique_ptr<HotKeyManager> m_hotKeys;
    std::unique_ptr<AppPanelActions> m_panelActions;
    std::unique_ptr<SuiteContext> m_context;
    std::unique_ptr<ClipboardModule> m_clipboardModule;
    std::unique_ptr<ModuleRegistry> m_registry;
    SlidingPanelPresenter m_settingsPresenter;
    std::unique_ptr<AccessibilityTrustMonitor> m_trustMonitor;
    std::unique_ptr<OnboardingController> m_onboarding;
    std::unique_ptr<BackupActions> m_backups;
    std::unique_ptr<BugReportActions> m_bugReports;
    bool m_captureHeldForImport = false;
    bool m_exportProvidersInstalled = false;
};

} // namespace gloamer
