#pragma once

#include "stores/StoreWriter.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace gloamer {

struct BackupError;
class Dialogs;
class Scheduler;
class StoreWriter;

// The user's export and import of everything Gloamer keeps. The archive work runs on a worker behind a
// modal progress dialog, so the main thread keeps serving the clipboard; the swap and the reload run
// on the main thread with capture paused and the store writer held. Failures reach the user as alerts
// titled "Export failed" and "Import failed". One operation at a time.
class BackupActions : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Capture stays off while the data folder changes under the stores.
        std::function<void()> pauseCapture;
        std::function<void()> resumeCapture;
        // Every store reads its file again; runs while the writer is still held.
        std::function<void()> reload;
        // Shows a failed export or import to the user; without it, an alert with the error's text.
        std::function<void(const QString& title, const BackupError& error)> presentError;
    };

    BackupActions(Dialogs& dialogs, Scheduler& scheduler, StoreWriter& writer, QString dataDirectory, Hooks hooks,
        QObject* parent = nullptr);
    // Stops the worker between two entries; a staging folder it leaves goes at the next import.
    ~BackupActions() override;

    void exportData();
    // Stops an export under way without a word and lets the saves it held back go: the copies made
    // since it began are written before the program ends, the archive is not made.
    void abandonExport();
    void importData();
    bool isBusy() const { return m_busy; }

signals:
    void exportFinished(bool succeeded);
    void importFinished(bool succeeded);

private:
    void runOnWorker(std::function<std::function<void()>()> work);
    void present(const QString& title, const BackupError& error);

    Dialogs& m_dialogs;
    Scheduler& m_scheduler;
    StoreWriter& m_writer;
    QString m_dataDirectory;
    Hooks m_hooks;
    bool m_busy = false;
    // Held while an export walks the data folder: a save landing meanwhile could leave the archive a
    // history naming a text file it does not hold.
    StoreWriterHold m_exportHold;
    QString m_exportTemporary; // the archive being made beside its destination
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace gloamer
