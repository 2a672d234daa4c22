#include "services/LoginItemManager.h"

namespace gloamer::LoginItemManager {

bool isEnabled(const LoginItemService& service)
{
    return service.status() == LoginItemStatus::enabled;
}

Outcome setEnabled(bool enabled, LoginItemService& service)
{
    if (!enabled) {
        if (auto result = service.unregisterItem(); !result)
            return Outcome::failed(result.error());
        return Outcome::done();
    }
    if (auto result = service.registerItem(); !result)
        return Outcome::failed(result.error());
    if (service.status() == LoginItemStatus::requiresApproval) {
        service.openLoginItemsSettings();
        return Outcome::needsApproval();
    }
    return Outcome::done();
}

} // namespace gloamer::LoginItemManager
