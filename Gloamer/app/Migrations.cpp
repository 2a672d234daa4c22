#include "app/Migrations.h"

#include "core/DebugLog.h"
#include "platform/DefaultsDomain.h"
#include "platform/FileDefaultsDomain.h"
#include "fields/SearchBoxRules.h"
#include "suggestions/SuggestionStore.h"

#include <QFileInfo>

namespace gloamer::Migrations {

void migrateLegacyDefaults(DefaultsDomain& into, const DefaultsDomain* legacy, const QString& legacyName)
{
    if (into.boolValue(legacyDefaultsFlag).value_or(false))
        return;
    const QStringList keys = legacy ? legacy->keys() : QStringList();
    if (keys.isEmpty()) {
        into.setBool(legacyDefaultsFlag, true);
        return;
    }
    int copied = 0;
    for (const QString& key : keys) {
        if (into.contains(key))
            continue;
        if (auto value = legacy->value(key); value && into.setValue(key, *value))
            ++copied;
    }
    into.setBool(legacyDefaultsFlag, true);
    DebugLog::shared().info(QStringLiteral("migration"), [&] {
        return QStringLiteral("carried over %1 of %2 preferences from %3").arg(copied).arg(keys.size()).arg(legacyName);
    });
}

int pruneSearchBoxes(SuggestionStore& store, DefaultsDomain& defaults)
{
    if (defaults.boolValue(pruneSearchBoxesFlag).value_or(false))
        return 0;
    const std::optional<int> removed = store.pruneSearchBoxes(&SearchBoxRules::isSearchBoxSignature);
    if (!removed)
        return 0;
    defaults.setBool(pruneSearchBoxesFlag, true);
    if (*removed <= 0)
        return *removed;
    DebugLog::shared().info(QStringLiteral("migrate"),
        [&] { return QStringLiteral("pruned %1 search-box signatures from suggestions").arg(*removed); });
    return *removed;
}

std::unique_ptr<DefaultsDomain> openLegacyDomain(const QString& name)
{
    const QString path = FileDefaultsDomain::standardPath(name);
    if (!QFileInfo(path).isFile())
        return nullptr;
    return std::make_unique<FileDefaultsDomain>(path, FileDefaultsDomain::Mode::ReadOnly);
}

} // namespace gloamer::Migrations
