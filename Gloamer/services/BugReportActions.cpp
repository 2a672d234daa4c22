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
    : QObject(parent), services_(std::move(services)),
      screenshots_(std::make_unique<ScreenshotFolder>(services_.temporaryDirectory))
{
}

BugReportActions::~BugReportActions() { delete window_.data(); }

void BugReportActions::showBugReport()
{
    if (!window_) {
        QPointer<BugReportActions> self(this);
        window_ = new BugReportView({
            [self](auto done) {
                if (self)
                    self->captureScreenshot(std::move(done));
            },
            [self] { return self ? self->services_.dialogs.openImageFiles() : QStringList(); },
            [self](const QString& description, const QStringList& shots) {
                if (self)
                    self->submitBugReport(description, shots);
            },
            [self] {
                if (self)
                    self->hideBugReport();
            },
        }, services_.fonts);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void BugReportActions::hideBugReport()
{
    if (window_)
        window_->hide();
}

void BugReportActions::captureScreenshot(std::function<void(std::optional<QString>)> done)
{
    const bool hadWindow = window_ && window_->isVisible();
    if (window_)
        window_->hide();
    QPointer<BugReportActions> self(this);
    services_.capture.selectRegion([self, hadWindow, done = std::move(done)](std::optional<QImage> image) {
        if (!self)
            return;
        std::optional<QString> path;
        if (image && !image->isNull())
            path = self->screenshots_->save(*image);
        if (hadWindow && self->window_) {
            self->window_->show();
            self->window_->raise();
            self->window_->activateWindow();
        }
        if (done)
            done(path);
    });
}

void BugReportActions::submitBugReport(const QString& description, const QStringList& screenshots)
{
    if (services_.logSnapshot)
        services_.logSnapshot();
    const auto result = BugReport::create(description, screenshots,
                                          {services_.desktopPath, services_.scheduler.now().toLocalTime(),
                                           DebugLog::shared().exportText()});
    if (!result) {
        DebugLog::shared().warn(QStringLiteral("report"), QStringLiteral("bug report creation failed; leaving composer open"));
        return;
    }
    services_.desktop.revealFile(result->zip.value_or(result->folder));
    hideBugReport();
}

void BugReportActions::exportDebugLogs()
{
    if (services_.logSnapshot)
        services_.logSnapshot();
    const auto path = DebugLog::shared().exportToDesktop();
    if (!path) {
        DebugLog::shared().warn(QStringLiteral("export"), QStringLiteral("failed to write debug export to Desktop"));
        return;
    }
    services_.desktop.revealFile(*path);
}

} // namespace gloamer
