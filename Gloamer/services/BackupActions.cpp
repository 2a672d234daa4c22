#include "services/BackupActions.h"

#include "platform/Dialogs.h"
#include "platform/Scheduler.h"
#include "services/BackupService.h"
#include "services/ImportSwap.h"
#include "stores/StoreWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gloamer {

BackupActions::BackupActions(Dialogs& dialogs, Scheduler& scheduler, StoreWriter& writer, QString dataDirectory,
                             Hooks hooks, QObject* parent)
    : QObject(parent), dialogs_(dialogs), scheduler_(scheduler), writer_(writer),
      dataDirectory_(std::move(dataDirectory)), hooks_(std::move(hooks))
{
}

BackupActions::~BackupActions()
{
    cancelled_->store(true);
    if (busy_)
        dialogs_.hideProgress();
}

// `work` runs on the worker and answers what the main thread does with its result.
void BackupActions::runOnWorker(std::function<std::function<void()>()> work)
{
    busy_ = true;
    QThreadPool::globalInstance()->start([this, work = std::move(work), cancelled = cancelled_, self = QPointer(this),
                                          scheduler = &scheduler_] {
        auto done = work();
        if (cancelled->load())
            return;
        // The context drops the hand-over when the actions are gone by then.
        scheduler->post(self.data(), [this, done = std::move(done)] {
            dialogs_.hideProgress();
            busy_ = false;
            done();
        });
    });
}

void BackupActions::exportData()
{
    if (busy_)
        return;
    const auto destination = dialogs_.saveZipFile(QStringLiteral("Gloamer-Backup.zip"));
    if (!destination)
        return;
    // The new archive is complete beside the destination before it replaces anything there.
    const QString temporary = QFileInfo(*destination).absolutePath() + QStringLiteral("/.gloamer-export-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".zip");
    writer_.flush();
    dialogs_.showProgress(QStringLiteral("Exporting..."));
    runOnWorker([this, data = dataDirectory_, destination = *destination, temporary, cancelled = cancelled_] {
        const auto exported =
            BackupService::exportData(data, temporary, [cancelled] { return cancelled->load(); });
        return std::function<void()>([this, exported, destination, temporary] {
            std::optional<BackupError> failure;
            if (!exported)
                failure = exported.error();
            else if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0)
                failure = BackupError::fileSystemError(QStringLiteral("Couldn't put the archive at %1: %2")
                                                           .arg(destination, QString::fromLocal8Bit(std::strerror(errno))));
            if (failure) {
                QFile::remove(temporary);
                dialogs_.alert(QStringLiteral("Export failed"), failure->description());
            }
            emit exportFinished(!failure);
        });
    });
}

void BackupActions::importData()
{
    if (busy_)
        return;
    const auto archive = dialogs_.openZipFile();
    if (!archive)
        return;
    if (!dialogs_.confirm(QStringLiteral("Replace all current data with this backup?"),
                          QStringLiteral("Your current clips, tags, folders, and suggestions will be replaced. "
                                         "This can't be undone - export a backup first if you're unsure."),
                          QStringLiteral("Replace"), QStringLiteral("Cancel")))
        return;
    dialogs_.showProgress(QStringLiteral("Importing..."));
    runOnWorker([this, data = dataDirectory_, archive = *archive, cancelled = cancelled_] {
        const auto staged = BackupService::stageImport(archive, data, BackupService::Limits::forDataFolder(data),
                                                       [cancelled] { return cancelled->load(); });
        return std::function<void()>([this, staged] {
            if (!staged) {
                dialogs_.alert(QStringLiteral("Import failed"), staged.error().description());
                emit importFinished(false);
                return;
            }
            if (hooks_.pauseCapture)
                hooks_.pauseCapture();
            const auto replaced = ImportSwap::replaceLiveData(*staged, dataDirectory_, writer_, hooks_.reload);
            if (hooks_.resumeCapture)
                hooks_.resumeCapture();
            if (replaced)
                QThreadPool::globalInstance()->start([staged = *staged] { ImportSwap::discardStaging(staged); });
            else
                dialogs_.alert(QStringLiteral("Import failed"), replaced.error().description());
            emit importFinished(bool(replaced));
        });
    });
}

} // namespace gloamer
