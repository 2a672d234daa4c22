#pragma once

#include "services/BackupService.h"

#include <functional>

namespace gloamer {

class StoreWriter;

// Puts a staged import in the data folder's place. The previous data stays beside it as
// "Gloamer.pre-import-backup" until the next import succeeds. The swap is one atomic exchange of the
// two folders, recorded in a synced journal first, so a crash at any moment leaves either the old data
// or the new one in place, and the next launch finishes or undoes what the journal says. Main thread.
namespace ImportSwap {

// Points at which a test makes the swap fail (rolled back) or stop dead (as a crash would).
enum class Step { journal, exchange, park, finish };
struct Faults {
    std::function<bool(Step)> failAt;
    std::function<bool(Step)> crashAt;
};

QString parkedPath(const QString& dataDirectory);
QString journalPath(const QString& dataDirectory);

// Any failure leaves the live data as it was and removes the staging folder. After a success the
// staging folder holds what is thrown away (the copy kept by the previous import) until
// `discardStaging`, which may take long and so belongs on a worker.
std::expected<void, BackupError> swapIn(
    const BackupService::StagedImport& staged, const QString& dataDirectory, const Faults& faults = {});

void discardStaging(const BackupService::StagedImport& staged);

// The swap with the stores' files quiet: queued saves are written first (they belong to the old data
// and go with it), nothing lands while the folders change, saves queued meanwhile are dropped, and
// `reload` runs before the writer goes on.
std::expected<void, BackupError> replaceLiveData(const BackupService::StagedImport& staged,
    const QString& dataDirectory, StoreWriter& writer, const std::function<void()>& reload);

// At launch, before anything reads the data folder: finishes an interrupted swap that went through,
// undoes one that did not. Nothing else is moved. True when a journal was found.
bool recover(const QString& dataDirectory);

} // namespace ImportSwap

} // namespace gloamer
