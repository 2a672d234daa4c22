#pragma once

#include "platform/LoginItemService.h"

namespace gloamer {

// A login item that never changes anything, so tests cannot touch the user's session.
class InertLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    std::expected<void, QString> registerItem() override { return {}; }
    std::expected<void, QString> unregisterItem() override { return {}; }
    void openLoginItemsSettings() override { }
};

} // namespace gloamer
