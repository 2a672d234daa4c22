#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QSet>
#include <QStringView>

#include <array>
#include <optional>

namespace gloamer {

// The modules of the suite. The stored name is what "module.<id>.enabled" and any JSON form use.
enum class ModuleID { clipboard, capture, gestures };

inline constexpr std::array<ModuleID, 3> allModuleIDs{ModuleID::clipboard, ModuleID::capture, ModuleID::gestures};

QLatin1StringView storedName(ModuleID id);
// Exact, case-sensitive: "Clipboard" is no module.
std::optional<ModuleID> moduleIDFromStoredName(QStringView name);
// The header of the module's section in the settings window ("Clipboard").
QLatin1StringView sectionHeader(ModuleID id);

inline size_t qHash(ModuleID id, size_t seed = 0) noexcept
{
    return ::qHash(int(id), seed);
}

namespace ModuleAvailability {
// The modules that have an implementation.
const QSet<ModuleID>& implemented();
} // namespace ModuleAvailability

} // namespace gloamer
