#pragma once

#include "platform/LoginItemService.h"

#include <QString>

namespace gloamer {

// The two operations behind the settings' "Open at login" switch.
namespace LoginItemManager {

struct Outcome {
    enum class Kind { done, needsApproval, failed };
    Kind kind = Kind::done;
    QString message; // only for `failed`

    static Outcome done() { return {Kind::done, {}}; }
    static Outcome needsApproval() { return {Kind::needsApproval, {}}; }
    static Outcome failed(QString message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const Outcome&) const = default;
};

// On exactly when the status is enabled; waiting for approval and not found read as off.
bool isEnabled(const LoginItemService& service);
// Errors become `failed` with their message; nothing is logged.
Outcome setEnabled(bool enabled, LoginItemService& service);

} // namespace LoginItemManager

} // namespace gloamer
