#pragma once

#include "support/TestEnvironment.h"

#include "hotkeys/HotKeyManager.h"
#include "platform/LoginItemService.h"
#include "platform/sim/SimulatedKeyboardGrab.h"
#include "services/AppUpdater.h"
#include "settings/SettingsEnvironment.h"
#include "settings/SettingsPane.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <QTemporaryDir>

namespace gloamer::test {

// A login item whose answers a test sets: the status after a registration, or an error.
class ScriptedLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return current; }
    std::expected<void, QString> registerItem() override
    {
        if (error)
            return std::unexpected(*error);
        current = statusAfterRegister;
        return {};
    }
    std::expected<void, QString> unregisterItem() override
    {
        if (error)
            return std::unexpected(*error);
        current = LoginItemStatus::notRegistered;
        return {};
    }
    void openLoginItemsSettings() override { ++settingsOpened; }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    std::optional<QString> error;
    int settingsOpened = 0;
};

// Stores on a temporary folder, the simulated platform, and the settings environment over them.
struct SettingsWorld {
    QTemporaryDir dir;
    FontLibrary fonts{stagedFonts()};
    SimulatedScheduler scheduler;
    InMemoryDefaultsDomain defaults;
    SettingsStore settings{defaults, [](const QString&) { return true; }};
    StoreWriter writer;
    ClipImageStore images{dir.filePath(QStringLiteral("images"))};
    ClipStore store{dir.filePath(QStringLiteral("history.json")), scheduler, images, writer};
    TagStore tags{dir.filePath(QStringLiteral("tags.json")), writer};
    SuggestionStore suggestions{dir.filePath(QStringLiteral("suggestions.json")), writer};
    SemanticRoleStore roles{dir.filePath(QStringLiteral("roles.json")), writer};
    SimulatedHotKeyRegistrar registrar;
    HotKeyManager hotKeys{defaults, registrar, scheduler};
    NotificationCenter notifications;
    SimulatedAppearance appearance;
    SimulatedAccessibilityTrust trust{false};
    SimulatedKeyboardGrab keyboard;
    SettingsEnvironment env = build();

    SettingsEnvironment build()
    {
        SettingsEnvironment e = SettingsEnvironment::inert();
        e.stores = SettingsStores{&settings, &store, &tags, &suggestions, &roles, &hotKeys};
        e.look = SettingsLook{&fonts, &appearance};
        e.notifications = &notifications;
        e.keyboard = &keyboard;
        return e;
    }

    // What panes get: the environment and an opener that records the sub-pages asked for.
    std::vector<QString> opened;
    SettingsPaneContext context()
    {
        return SettingsPaneContext{env, [this](const SettingsSubpage& page) { opened.push_back(page.id); }};
    }

    ClipItem clip(const QString& text, const QDateTime& date, QList<QUuid> tagIDs = {})
    {
        ClipItem item;
        item.content = text;
        item.displayValue = text;
        item.date = date;
        item.tagIDs = std::move(tagIDs);
        return item;
    }
};

} // namespace gloamer::test
