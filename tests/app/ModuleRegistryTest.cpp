#include "AppTestWorld.h"

#include "hotkeys/HotKeyManager.h"
#include "app/ModuleRegistry.h"
#include "app/SuiteContext.h"
#include "core/DebugLog.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

// A module that counts its transitions and can be told to refuse activation.
class FakeModule : public SuiteModule {
public:
    explicit FakeModule(ModuleID id, std::vector<SettingsPane> panes = {}) : m_id(id), m_panes(std::move(panes)) { }
    ModuleID id() const override { return m_id; }
    bool isActive() const override { return active; }
    std::expected<void, QString> activate(SuiteContext&) override
    {
        ++activations;
        if (failWith)
            return std::unexpected(*failWith);
        active = true;
        return {};
    }
    void deactivate() override
    {
        ++deactivations;
        active = false;
    }
    std::vector<SuiteMenuItem> menuItems() override { return {}; }
    std::vector<SettingsPane> settingsPanes() const override { return m_panes; }

    bool active = false;
    int activations = 0;
    int deactivations = 0;
    std::optional<QString> failWith;

private:
    ModuleID m_id;
    std::vector<SettingsPane> m_panes;
};

SettingsPane pane(const QString& id, bool hidden = false)
{
    return SettingsPane{id, id, QStringLiteral("gearshape"), hidden, {}};
}

class ModuleRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearDataDirectory(); }

    test::TestEnvironment sim;
    SettingsStore settings{sim.defaults, {}};
    HotKeyManager hotKeys{sim.defaults, sim.hotKeys, sim.scheduler};
    StoreWriter writer;
    ClipImageStore images{test::dataDirectory() + "/images"};
    ClipStore clips{test::dataDirectory() + "/history.json", sim.scheduler, images, writer};
    TagStore tags{test::dataDirectory() + "/tags.json", writer};
    FolderStore folders{test::dataDirectory() + "/folders.json", sim.scheduler, writer};
    SuiteContext context{settings, hotKeys, clips, tags, folders, {}, {}, {}, {}, {}, {}};
    ModuleRegistry registry{context, settings};
    FakeModule clipboard{ModuleID::clipboard};
    FakeModule capture{ModuleID::capture};
};

TEST_F(ModuleRegistryTest, WithNoSwitchStoredOnlyTheImplementedModuleIsActivatedOnce)
{
    registry.append(clipboard);
    registry.append(capture);
    registry.reconcile();
    registry.reconcile();
    EXPECT_TRUE(clipboard.isActive());
    EXPECT_EQ(clipboard.activations, 1);
    EXPECT_FALSE(capture.isActive());
    EXPECT_EQ(registry.activeModules(), std::vector<SuiteModule*>{&clipboard});
}

TEST_F(ModuleRegistryTest, ObservingFollowsTheSwitchesButSubscribingDoesNotReconcile)
{
    sim.defaults.setBool("module.clipboard.enabled", false);
    registry.append(clipboard);
    registry.startObserving();
    registry.startObserving();
    EXPECT_EQ(clipboard.activations, 0);
    registry.reconcile();
    EXPECT_FALSE(clipboard.isActive());

    settings.setModuleEnabled(ModuleID::clipboard, true);
    EXPECT_TRUE(clipboard.isActive());
    EXPECT_EQ(clipboard.activations, 1); // one subscription, not two
    settings.setModuleEnabled(ModuleID::clipboard, false);
    EXPECT_FALSE(clipboard.isActive());
    EXPECT_EQ(clipboard.deactivations, 1);
}

TEST_F(ModuleRegistryTest, AFailedActivationIsLoggedLeavesTheModuleOffAndTheOthersAreStillHandled)
{
    sim.defaults.setBool("module.capture.enabled", true);
    clipboard.failWith = QStringLiteral("no pasteboard");
    registry.append(clipboard);
    registry.append(capture);
    const auto before = DebugLog::shared().entries().size();

    registry.reconcile();
    EXPECT_FALSE(clipboard.isActive());
    EXPECT_TRUE(capture.isActive());
    const auto entries = DebugLog::shared().entries();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.last().level, DebugLog::Level::Error);
    EXPECT_EQ(entries.last().category, "module");
    EXPECT_EQ(entries.last().message, "activate clipboard failed: no pasteboard");

    registry.reconcile(); // tried again, logged again
    EXPECT_EQ(clipboard.activations, 2);
    EXPECT_EQ(DebugLog::shared().entries().size(), before + 2);
}

TEST_F(ModuleRegistryTest, SettingsSectionsGroupVisiblePanesUnderTheModuleHeader)
{
    FakeModule withPanes{ModuleID::clipboard, {pane("history"), pane("secret", true), pane("shortcuts")}};
    FakeModule allHidden{ModuleID::gestures, {pane("a", true)}};
    const auto sections = settingsSections({&withPanes, &allHidden});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].header, "Clipboard");
    ASSERT_EQ(sections[0].panes.size(), 2u);
    EXPECT_EQ(sections[0].panes[0].id, "history");
    EXPECT_EQ(sections[0].panes[1].id, "shortcuts");
    EXPECT_TRUE(settingsSections({}).empty());
}

} // namespace
} // namespace gloamer
