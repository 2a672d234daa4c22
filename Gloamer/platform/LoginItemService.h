#pragma once

#include <QString>

#include <expected>

namespace gloamer {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// Whether the desktop opens Gloamer when the user logs in. Main thread only; every call is synchronous.
// ("register" is a C++ keyword, hence registerItem.)
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    // The error is a message the settings pane shows as it is.
    virtual std::expected<void, QString> registerItem() = 0;
    virtual std::expected<void, QString> unregisterItem() = 0;
    // Opens the desktop's page where the user approves login items, where the desktop has one.
    virtual void openLoginItemsSettings() = 0;
};

} // namespace gloamer
