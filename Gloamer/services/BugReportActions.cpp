#include "services/BugReportActions.h"

#include "core/DebugLog.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/Scheduler.h"
#include "platform/ScreenCapture.h"
#include "services/BugReport.h"
#include "services/BugReportView.h"
#include "services/ScreenshotFolder.h"

#include <QGuiApplication>
#include <QScreen>

namespace gloamer {

BugReportActions::BugReportActions(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_screenshots(std::make_unique<ScreenshotFolder>(m_services.temporaryDirectory))
{
}

BugReportActions::~BugReportActions()
{
    delete m_window.data();
}

void BugReportActions::showBugReport()
{
    if (!m_window) {
        QPointer<BugReportActions> self(this);
        m_window
            = new BugReportView({
                                    [self](auto done) {
                                        if (self)
                                            self->captureScreenshot(std::move(done));
                                    },
                                    [self] { return self ? self->m_services.dialogs.openImageFiles() : QStringList(); },
                                    [self](const QString& description, const QStringList& shots) {
                                        if (self)
                                            self->submitBugReport(description, shots);
                                    },
                                    [self] {
                                        if (self)
                                            self->hideBugReport();
                                    },
                                },
                m_services.fonts);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void BugReportActions::hideBugReport()
{
    if (m_window)
        m_window->hide();
}

void BugReportActions::captureScreenshot(std::function<void(std::optional<QString>)> done)
{
    const bool hadWindow = m_window && m_window->isVisible();
    if (m_window)
        m_window->hide();
    QPointer<BugReportActions> self(this);
    m_services.capture.selectRegion([self, hadWindow, done = std::move(done)](std::optional<QImage> image) {
        if (!self)
            return;
        std::optional<QString> path;
        if (image && !image->isNull())
            path = self->m_screenshots->save(*image);
        if (hadWindow && self->m_window) {
            self->m_window->show();
            self->m_window->raise();
            self->m_window->activateWindow();
        }
        if (done)
            done(path);
    });
}

void BugReportActions::submitBugReport(const QString& description, const QStringList& screenshots)
{
    if (m_services.logSnapshot)
        m_services.logSnapshot();
    const auto result = BugReport::create(description, screenshots,
        {m_services.desktopPath, m_services.scheduler.now().toLocalTime(), DebugLog::shared().exportText()});
    if (!result) {
        DebugLog::shared().warn(
            QStringLiteral("report"), QStringLiteral("bug report creation failed; leaving composer open"));
        m_services.dialogs.alert(QStringLiteral("Couldn't create the bug report"),
            QStringLiteral("It could not be written to %1 (%2). Your description and screenshots are kept.")
                .arg(m_services.desktopPath, result.error()));
        return;
    }
    m_services.desktop.revealFile(result->zip.value_or(result->folder));
    hideBugReport();
}

void BugReportActions::exportDebugLogs()
{
    if (m_services.logSnapshot)
        m_services.logSnapshot();
    const auto path = DebugLog::shared().exportTo(m_services.desktopPath);
    if (!path) {
        DebugLog::shared().warn(QStringLiteral("export"), QStringLiteral("failed to write debug export to Desktop"));
        m_services.dialogs.alert(QStringLiteral("Couldn't save the debug log"),
            QStringLiteral("It could not be written to %1 (%2).").arg(m_services.desktopPath, path.error()));
        return;
    }
    m_services.desktop.revealFile(*path);
}

} // namespace gloamer
