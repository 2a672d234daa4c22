#include "model/ModuleID.h"

namespace gloamer {

namespace {
constexpr std::array<const char*, 3> names{"clipboard", "capture", "gestures"};
constexpr std::array<const char*, 3> headers{"Clipboard", "Capture", "Gestures"};
} // namespace

QLatin1StringView storedName(ModuleID id)
{
    return QLatin1StringView(names[std::size_t(id)]);
}

std::optional<ModuleID> moduleIDFromStoredName(QStringView name)
{
    for (ModuleID id : allModuleIDs) {
        if (name == storedName(id))
            return id;
    }
    return std::nullopt;
}

QLatin1StringView sectionHeader(ModuleID id)
{
    return QLatin1StringView(headers[std::size_t(id)]);
}

const QSet<ModuleID>& ModuleAvailability::implemented()
{
    static const QSet<ModuleID> modules{ModuleID::clipboard};
    return modules;
}

} // namespace gloamer
