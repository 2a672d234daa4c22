#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace gloamer {

class BugReportView;
class DesktopServices;
class Dialogs;
class FontLibrary;
class ScreenCapture;
class ScreenshotFolder;
class Scheduler;

// The shell's bug-report and debug-log commands: the one "Report a Bug" window, its screenshots and
// the report it writes to the Desktop, revealed in the file manager. Main thread.
class BugReportActions : public QObject {
    Q_OBJECT
public:
    struct Services {
        ScreenCapture& capture;
        Dialogs& dialogs;
        DesktopServices& desktop;
        Scheduler& scheduler;
        FontLibrary& fonts;
        QString desktopPath; // where reports and log exports go
        QString temporaryDirectory; // holds the private screenshot folder
        // Records the state of the application in the log, before its export.
        std::function<void()> logSnapshot;
    };

    explicit BugReportActions(Services services, QObject* parent = nullptr);
    ~BugReportActions() override;

    void showBugReport();
    void hideBugReport();
    // Hides the window for the capture, brings it back after, and answers with the saved screenshot.
    void captureScreenshot(std::function<void(std::optional<QString>)> done);
    // On success reveals the zip (else the folder) and hides the window; on failure leaves it open.
    void submitBugReport(const QString& description, const QStringList& screenshots);
    void exportDebugLogs();

    BugReportView* window() const { return m_window; }

private:
    Services m_services;
    std::unique_ptr<ScreenshotFolder> m_screenshots;
    QPointer<BugReportView> m_window;
};

} // namespace gloamer
