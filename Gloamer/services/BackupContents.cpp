#include "services/BackupContents.h"

#include "core/DebugLog.h"
#include "stores/HistoryTexts.h"
#include "stores/RecordCodec.h"
#include "stores/SecretChoiceStore.h"
#include "suggestions/LearnedValueCodec.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace gloamer::BackupContents {

namespace {

// Why a store would set the bytes aside, or nothing when it reads them.
using Reader = std::optional<QString> (*)(QByteArray);

template <typename Value> std::optional<QString> failure(const std::expected<Value, DecodeError>& decoded)
{
    return decoded ? std::nullopt : std::optional(decoded.error().message);
}

std::optional<QString> roles(QByteArray bytes)
{
    const auto file = LearnedValueCodec::decodeRoles(bytes);
    if (!file)
        return file.error().message;
    // The role store sets a newer file aside too: its roles would not survive the next save.
    if (file->version > LearnedValueCodec::kRolesVersion)
        return QStringLiteral("version %1, newer than this build's %2")
            .arg(file->version)
            .arg(LearnedValueCodec::kRolesVersion);
    return std::nullopt;
}

struct StoreCheck {
    const char* file;
    Reader reader;
};

const StoreCheck checks[] = {
    {"history.json", [](QByteArray b) { return failure(RecordCodec::decodeClips(std::move(b))); }},
    {"tags.json", [](QByteArray b) { return failure(RecordCodec::decodeTags(std::move(b))); }},
    {"folders.json", [](QByteArray b) { return failure(RecordCodec::decodeFolders(std::move(b))); }},
    {"suggestions.json", [](QByteArray b) { return failure(LearnedValueCodec::decodeSuggestions(b)); }},
    {"roles.json", &roles},
    {"secret-choices.json",
        [](QByteArray b) {
            return SecretChoiceStore::decode(std::move(b)) ? std::nullopt
                                                           : std::optional(QStringLiteral("not a choice record"));
        }},
};

// Why the file can't be checked, or nothing when it reads.
std::optional<QString> check(const QString& path, Reader reader)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (info.isSymLink() || !info.isFile())
        return QStringLiteral("not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return bytes.isEmpty() ? std::nullopt : reader(std::move(bytes));
}

// The history as the store reads it, with the texts it keeps in files of their own: a file it names
// that is missing would drop its clip, so the backup is refused. The text file missing, or nothing.
std::optional<QString> missingText(const QString& dataFolder)
{
    const QString history = dataFolder + QStringLiteral("/history.json");
    const QFileInfo info(history);
    if (info.isSymLink() || !info.isFile())
        return std::nullopt; // the check above answers for it
    QFile file(history);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    QStringList missing;
    const RecordCodec::TextSource texts{HistoryTexts::folderOf(history), nullptr, &missing};
    if (const auto read = RecordCodec::decodeClips(std::move(bytes), &texts); !read)
        return QStringLiteral("history.json");
    if (missing.isEmpty())
        return std::nullopt;
    return QFileInfo(texts.folder).fileName() + u'/' + missing.first();
}

} // namespace

std::expected<void, BackupError> checkStoreFiles(const QString& dataFolder)
{
    for (const StoreCheck& store : checks) {
        const QString name = QLatin1String(store.file);
        if (const auto why = check(dataFolder + u'/' + name, store.reader)) {
            DebugLog::shared().error(
                QStringLiteral("import"), QStringLiteral("refused: %1 cannot be read (%2)").arg(name, *why));
            return std::unexpected(BackupError::unreadable(name));
        }
    }
    if (const auto name = missingText(dataFolder)) {
        DebugLog::shared().error(QStringLiteral("import"),
            QStringLiteral("refused: %1, which the history names, is missing or cannot be read").arg(*name));
        return std::unexpected(BackupError::unreadable(*name));
    }
    return {};
}

} // namespace gloamer::BackupContents
