#pragma once

#include <QString>

#include <memory>

namespace gloamer {

class DefaultsDomain;
class SuggestionStore;

// One-time migrations run at start-up. Each marks itself done with a Bool under "migration." and does
// nothing once the mark is set.
namespace Migrations {

inline const QString legacyDefaultsFlag = QStringLiteral("migration.defaults.fromLarkspindle");
inline const QString legacyDomainName = QStringLiteral("com.tolvenhall.larkspindle");
inline const QString pruneSearchBoxesFlag = QStringLiteral("migration.suggestions.pruneSearchBoxes.032");

// Copies every preference of the earlier product's domain that the current domain does not hold yet.
// `legacy` is that domain, or null when it does not exist; it is only read. The flag is set even when
// there was nothing to copy, so the lookup is not repeated.
void migrateLegacyDefaults(
    DefaultsDomain& into, const DefaultsDomain* legacy, const QString& legacyName = legacyDomainName);

// Removes the learned values of search, chat and prompt boxes, which are no longer learned. The number
// of signatures removed; 0 without setting the flag when the store could not back its file up first,
// so the next launch tries again.
int pruneSearchBoxes(SuggestionStore& store, DefaultsDomain& defaults);

// The earlier product's defaults, read-only, from its file beside ours ("$XDG_CONFIG_HOME/<name>/");
// null when that file does not exist.
std::unique_ptr<DefaultsDomain> openLegacyDomain(const QString& name = legacyDomainName);

} // namespace Migrations
} // namespace gloamer
