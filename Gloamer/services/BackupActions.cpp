#include "services/BackupActions.h"

#include "platform/Dialogs.h"
#include "platform/Scheduler.h"
#include "services/BackupContents.h"
#include "services/BackupError.h"
#include "services/BackupService.h"
#include "services/ImportSwap.h"
#include "stores/StoreWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gloamer {

namespace {

// The backup unpacked beside the data, once every store file in it reads as its store will read it:
// what the stores could not read would only be set aside, and the import would empty them.
std::expected<BackupService::StagedImport, BackupError> stageReadable(const QString& archive, const QString& data,
    const BackupService::Cancelled& cancelled, const BackupService::Progress& progress)
{
    auto staged
        = BackupService::stageImport(archive, data, BackupService::Limits::forDataFolder(data), cancelled, progress);
    if (!staged)
        return staged;
    if (auto readable = BackupContents::checkStoreFiles(staged->data); !readable) {
        ImportSwap::discardStaging(*staged);
        return std::unexpected(readable.error());
    }
    return staged;
}

} // namespace

BackupActions::BackupActions(
    Dialogs& dialogs, Scheduler& scheduler, StoreWriter& writer, QString dataDirectory, Hooks hooks, QObject* parent)
    : QObject(parent), m_dialogs(dialogs), m_scheduler(scheduler), m_writer(writer),
      m_dataDirectory(std::move(dataDirectory)), m_hooks(std::move(hooks))
{
}

BackupActions::~BackupActions()
{
    m_cancelled->store(true);
    if (m_busy)
        m_dialogs.hideProgress();
}

// `work` runs on the worker and answers what the main thread does with its result.
void BackupActions::runOnWorker(std::function<std::function<void()>()> work)
{
    m_busy = true;
    QThreadPool::globalInstance()->start(
        [this, work = std::move(work), cancelled = m_cancelled, self = QPointer(this), scheduler = &m_scheduler] {
            auto done = work();
            if (cancelled->load())
                return;
            // The context drops the hand-over when the actions are gone by then.
            scheduler->post(self.data(), [this, cancelled, done = std::move(done)] {
                // Given up after the work was through: what comes after it is not this one's to end.
                if (cancelled->load())
                    return;
                m_dialogs.hideProgress();
                m_busy = false;
                done();
            });
        });
}

void BackupActions::present(const QString& title, const BackupError& error)
{
    if (m_hooks.presentError)
        m_hooks.presentError(title, error);
    else
        m_dialogs.alert(title, error.description());
}

void BackupActions::exportData()
{
    if (m_busy)
        return;
    auto destination = m_dialogs.saveZipFile(QStringLiteral("Gloamer-Backup.zip"));
    if (!destination)
        return;
    // The import lists zip files only: a name given without the extension gets it.
    if (!destination->endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        destination->append(QStringLiteral(".zip"));
    // The new archive is complete beside the destination before it replaces anything there.
    const QString temporary = QFileInfo(*destination).absolutePath() + QStringLiteral("/.gloamer-export-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".zip");
    m_exportHold = m_writer.hold();
    m_exportTemporary = temporary;
    m_dialogs.showProgress(QStringLiteral("Exporting..."));
    runOnWorker([this, data = m_dataDirectory, destination = *destination, temporary, cancelled = m_cancelled] {
        const auto exported = BackupService::exportData(data, temporary, [cancelled] { return cancelled->load(); });
        // An export given up is not handed back: its partial archive goes here.
        if (!exported || cancelled->load())
            QFile::remove(temporary);
        return std::function<void()>([this, exported, destination, temporary] {
            std::optional<BackupError> failure;
            if (!exported)
                failure = exported.error();
            else if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData())
                != 0)
                failure
                    = BackupError::fileSystemError(QStringLiteral("Couldn't put the archive at %1: %2")
                                                       .arg(destination, QString::fromLocal8Bit(std::strerror(errno))));
            // The saves wait no longer than the archive's place, not for the user to read an alert.
            m_exportHold.release();
            if (failure) {
                QFile::remove(temporary);
                present(QStringLiteral("Export failed"), *failure);
            }
            emit exportFinished(!failure);
        });
    });
}

void BackupActions::abandonExport()
{
    if (!m_exportHold.isHeld())
        return;
    m_cancelled->store(true);
    // The worker keeps the flag it was given; what comes next gets one of its own.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    m_exportHold.release();
    // A worker already through left its whole archive there; one still at work removes its own.
    QFile::remove(m_exportTemporary);
    m_dialogs.hideProgress();
    m_busy = false;
    emit exportFinished(false);
}

void BackupActions::importData()
{
    if (m_busy)
        return;
    const auto archive = m_dialogs.openZipFile();
    if (!archive)
        return;
    // From the user's Replace on, what is copied belongs to the new history: capture is held while the
    // archive is read and taken up again once the data is in place (or, when the import does not
    // happen, into the data as it was). Held from the question on, as the question's own event loop
    // may still take a copy queued behind the user's answer.
    if (m_hooks.pauseCapture)
        m_hooks.pauseCapture();
    if (!m_dialogs.confirm(QStringLiteral("Replace all current data with this backup?"),
            QStringLiteral("Your current clips, tags, folders, and suggestions will be replaced. "
                           "This can't be undone - export a backup first if you're unsure."),
            QStringLiteral("Replace"), QStringLiteral("Cancel"))) {
        if (m_hooks.resumeCapture)
            m_hooks.resumeCapture();
        return;
    }
    // The user's Cancel stops this import only; the actions' own flag stops any work when they go.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_dialogs.showProgress(QStringLiteral("Importing..."), [stop] { stop->store(true); });
    runOnWorker([this, data = m_dataDirectory, archive = *archive, cancelled = m_cancelled, stop, self = QPointer(this),
                    scheduler = &m_scheduler] {
        // The bar moves by whole tenths of a percent; other reports are not handed over.
        auto shown = std::make_shared<int>(-1);
        const auto progress = [self, scheduler, shown](qint64 done, qint64 total) {
            const int permille = total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0;
            if (permille == *shown)
                return;
            *shown = permille;
            scheduler->post(self.data(), [self, permille] {
                if (self && self->m_busy)
                    self->m_dialogs.setProgress(permille / 1000.0);
            });
        };
        const auto staged = stageReadable(
            archive, data, [cancelled, stop] { return cancelled->load() || stop->load(); }, progress);
        return std::function<void()>([this, staged] {
            if (!staged) {
                if (m_hooks.resumeCapture)
                    m_hooks.resumeCapture();
                // A stop the user asked for needs no alert: the data is as it was.
                if (staged.error().kind != BackupError::Kind::cancelled)
                    present(QStringLiteral("Import failed"), staged.error());
                emit importFinished(false);
                return;
            }
            const auto replaced = ImportSwap::replaceLiveData(*staged, m_dataDirectory, m_writer, m_hooks.reload);
            if (m_hooks.resumeCapture)
                m_hooks.resumeCapture();
            if (replaced)
                QThreadPool::globalInstance()->start([staged = *staged] { ImportSwap::discardStaging(staged); });
            else
                present(QStringLiteral("Import failed"), replaced.error());
            emit importFinished(bool(replaced));
        });
    });
}

} // namespace gloamer
