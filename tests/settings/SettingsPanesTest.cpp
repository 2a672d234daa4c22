#include "settings/AdvancedSettingsPane.h"
#include "settings/AutofillSettingsPane.h"
#include "settings/DismissedFieldsPage.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/HistorySettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/RememberedValuesPage.h"
#include "settings/SettingsContentColumn.h"
#include "settings/SettingsListGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettingsPane.h"
#include "settings/StatusBadge.h"
#include "settings/TagsSettingsPage.h"
#include "design/TextAlert.h"
#include "settings/Confirmation.h"
#include "platform/sim/SimulatedUpdateDriver.h"

#include "SettingsWorld.h"
#include "support/DrawnLightness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

template <class T> std::vector<T*> all(QWidget& root)
{
    return root.findChildren<T*>().toVector().toStdVector();
}

QPushButton* buttonTitled(QWidget& root, const QString& title)
{
    for (QPushButton* button : root.findChildren<QPushButton*>())
        if (button->text() == title && button->isVisibleTo(&root))
            return button;
    return nullptr;
}

std::optional<QString> footerOf(QWidget& root, const QString& header)
{
    for (SettingsSection* section : root.findChildren<SettingsSection*>())
        if (section->header() && section->header()->text() == header && section->isVisibleTo(&root))
            return section->footer() ? std::optional<QString>(section->footer()->text()) : std::nullopt;
    return QStringLiteral("<no section>");
}

TextAlert* openAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<TextAlert*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

TEST(SettingsEnvironmentTest, InertActionsDoNothingAndTrustNothing)
{
    const SettingsEnvironment env = SettingsEnvironment::inert();
    EXPECT_FALSE(env.actions.accessibilityTrusted());
    env.actions.openSystemSettings(QStringLiteral("not a url"));
    env.actions.openURL(QUrl(QStringLiteral("https://example.com")));
    env.actions.exportBackup();
    EXPECT_EQ(env.directory.icon(std::nullopt), std::nullopt);
    EXPECT_EQ(env.directory.displayName(QStringLiteral("firefox")), std::nullopt);
    EXPECT_TRUE(env.directory.runningApps().empty());
    ASSERT_NE(env.loginItems, nullptr);
    EXPECT_EQ(env.loginItems->status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(env.loginItems->registerItem().has_value());
    EXPECT_EQ(env.loginItems->status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(env.updater, nullptr);
}

class SettingsViewTest : public ::testing::Test {
protected:
    SettingsWorld world;
    bool clipboardActive = true;
    int closes = 0;

    std::vector<SettingsPaneSection> sections()
    {
        if (!clipboardActive)
            return {};
        SettingsPane history{QStringLiteral("history"), QStringLiteral("History"), QStringLiteral("clock"), false,
            [](const SettingsPaneContext& c) -> QWidget* { return new HistorySettingsPane(c); }};
        SettingsPane privacy{QStringLiteral("privacy"), QStringLiteral("Privacy"), QStringLiteral("hand.raised"), false,
            [](const SettingsPaneContext& c) -> QWidget* { return new PrivacySettingsPane(c); }};
        return {SettingsPaneSection{QStringLiteral("Clipboard"), {history, privacy}}};
    }
    SettingsView view{world.env, [this] { return sections(); }, [this] { ++closes; }};
};

TEST_F(SettingsViewTest, StartsOnGeneralWithoutBackControl)
{
    EXPECT_EQ(view.shownPaneID(), QStringLiteral("general"));
    EXPECT_EQ(view.contentColumn()->titleRow()->backButton(), nullptr);
    EXPECT_NE(qobject_cast<GeneralSettingsPane*>(view.shownContent()), nullptr);
    EXPECT_EQ(view.sidebarEntries(), (QStringList{"general", "#Clipboard", "history", "privacy", "advanced"}));
}

TEST_F(SettingsViewTest, ASidebarClickClearsTheSubpageEvenOnItsOwnPane)
{
    view.select(QStringLiteral("history"));
    view.openSubpage(TagsSettingsPage::subpage());
    EXPECT_EQ(view.shownTitle(), QStringLiteral("Tags"));
    SettingsHoverButton* back = view.contentColumn()->titleRow()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back to History"));
    view.select(QStringLiteral("history"));
    EXPECT_FALSE(view.navigation().subpage.has_value());
    EXPECT_NE(qobject_cast<HistorySettingsPane*>(view.shownContent()), nullptr);
}

TEST_F(SettingsViewTest, SwitchingTheModuleOffUnderTagsShowsGeneralAndKeepsTheSelection)
{
    view.select(QStringLiteral("history"));
    view.openSubpage(TagsSettingsPage::subpage());
    clipboardActive = false;
    view.refreshPanes();
    EXPECT_EQ(view.shownPaneID(), QStringLiteral("general"));
    EXPECT_FALSE(view.navigation().subpage.has_value());
    EXPECT_EQ(view.contentColumn()->titleRow()->backButton(), nullptr);
    EXPECT_EQ(view.sidebarEntries(), (QStringList{"general", "advanced"}));
    clipboardActive = true;
    view.refreshPanes();
    EXPECT_EQ(view.shownPaneID(), QStringLiteral("history"));
}

TEST_F(SettingsViewTest, CloseKeepsTheNavigation)
{
    view.select(QStringLiteral("history"));
    view.openSubpage(TagsSettingsPage::subpage());
    view.contentColumn()->titleRow()->closeButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(view.navigation().subpage->id, QStringLiteral("tags"));
}

// A pane is built once and kept while another is shown; back on screen it starts its view state afresh,
// and what changed meanwhile is built once when it returns.
TEST_F(SettingsViewTest, SettingsThatCannotBeSavedAreSaidSoUntilTheyCanAgain)
{
    view.resize(760, 600);
    view.show();
    EXPECT_TRUE(!view.saveWarning() || view.saveWarning()->isHidden());
    world.defaults.setWritesFail(QStringLiteral("Read-only file system"));
    world.settings.setSmartFillEnabled(false);
    QWidget* warning = view.saveWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    auto* label = warning->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
        "Settings can't be saved (Read-only file system). Changes made now are lost when Gloamer quits.");
    // Over the foot of the content column, clear of the sidebar.
    EXPECT_GE(warning->geometry().left(), 210);
    EXPECT_LE(warning->geometry().bottom(), view.height());

    world.defaults.setWritesFail(std::nullopt);
    world.settings.setSmartFillEnabled(false);
    EXPECT_FALSE(warning->isVisible());
}

TEST(SettingsViewKeptPanesTest, APaneShownAgainIsTheSameViewStartedAfresh)
{
    SettingsWorld world;
    ScriptedLoginItem login;
    login.error = QStringLiteral("Denied");
    world.env.loginItems = &login;
    const auto sections = [] {
        return std::vector<SettingsPaneSection>{SettingsPaneSection{QStringLiteral("Clipboard"),
            {SettingsPane{QStringLiteral("history"), QStringLiteral("History"), QStringLiteral("clock"), false,
                 [](const SettingsPaneContext& c) -> QWidget* { return new HistorySettingsPane(c); }},
                SettingsPane{QStringLiteral("shortcuts"), QStringLiteral("Shortcuts"), QStringLiteral("command"), false,
                    [](const SettingsPaneContext& c) -> QWidget* { return new ShortcutsSettingsPane(c); }}}}};
    };
    SettingsView view(world.env, sections, {});
    view.resize(760, 600);
    view.show();
    QCoreApplication::processEvents();

    auto* general = qobject_cast<GeneralSettingsPane*>(view.shownContent());
    ASSERT_NE(general, nullptr);
    general->changeLogin(true);
    ASSERT_EQ(general->loginOutcome().kind, LoginItemManager::Outcome::Kind::failed);

    view.select(QStringLiteral("shortcuts"));
    auto* shortcuts = qobject_cast<ShortcutsSettingsPane*>(view.shownContent());
    ASSERT_NE(shortcuts, nullptr);
    shortcuts->recorder(HotKeySlot::panel)->startRecording();
    ASSERT_TRUE(world.keyboard.isGrabbed());

    view.select(QStringLiteral("history"));
    // Out of sight the recorder gives the keyboard and the hot keys back.
    EXPECT_FALSE(shortcuts->recorder(HotKeySlot::panel)->isRecording());
    EXPECT_FALSE(world.keyboard.isGrabbed());
    EXPECT_FALSE(world.hotKeys.isPaused());
    EXPECT_FALSE(general->isVisibleTo(&view));

    // A tag added while General is shown: History, kept out of sight, builds nothing until it is back.
    auto* history = qobject_cast<HistorySettingsPane*>(view.shownContent());
    ASSERT_NE(history, nullptr);
    view.select(QStringLiteral("general"));
    EXPECT_EQ(view.shownContent(), general);
    EXPECT_EQ(general->loginOutcome().kind, LoginItemManager::Outcome::Kind::done);
    QWidget* historyBody = history->body();
    world.tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
    EXPECT_EQ(history->body(), historyBody);
    view.select(QStringLiteral("history"));
    EXPECT_EQ(view.shownContent(), history);
    EXPECT_NE(history->body(), historyBody);
    QStringList links;
    for (SettingsLinkRow* link : history->body()->findChildren<SettingsLinkRow*>())
        links << link->text() + u'=' + link->value().value_or(QString());
    EXPECT_EQ(links, QStringList{QStringLiteral("Tags=1")});
}

class GeneralPaneTest : public ::testing::Test {
protected:
    SettingsWorld world;
    ScriptedLoginItem login;
    void SetUp() override { world.env.loginItems = &login; }
};

TEST_F(GeneralPaneTest, LoginNeedingApprovalKeepsTheSwitchOffUntilTheDesktopAgrees)
{
    login.statusAfterRegister = LoginItemStatus::requiresApproval;
    GeneralSettingsPane pane(world.context());
    pane.changeLogin(true);
    EXPECT_FALSE(pane.loginEnabled());
    EXPECT_EQ(pane.loginOutcome(), LoginItemManager::Outcome::needsApproval());
    EXPECT_EQ(footerOf(*pane.body(), QStringLiteral("Startup")), GeneralSettingsPane::approvalFooter());
    EXPECT_EQ(login.settingsOpened, 1);
    login.current = LoginItemStatus::enabled;
    world.notifications.post(AppNotification::settingsWillShow);
    EXPECT_TRUE(pane.loginEnabled());
    EXPECT_EQ(pane.loginOutcome(), LoginItemManager::Outcome::done());
    EXPECT_EQ(pane.loginRequested(), std::nullopt);
    EXPECT_EQ(footerOf(*pane.body(), QStringLiteral("Startup")), std::nullopt);
}

TEST_F(GeneralPaneTest, ALoginErrorShowsAsAnErrorFooterThroughRefreshes)
{
    login.error = QStringLiteral("The autostart folder is read-only");
    GeneralSettingsPane pane(world.context());
    pane.changeLogin(true);
    EXPECT_FALSE(pane.loginEnabled());
    pane.refreshFromSystem();
    pane.rebuild();
    EXPECT_EQ(footerOf(*pane.body(), QStringLiteral("Startup")), QStringLiteral("The autostart folder is read-only"));
    const auto footers = pane.body()->findChildren<SettingsFooter*>();
    ASSERT_FALSE(footers.isEmpty());
    EXPECT_TRUE(footers.first()->isError());

    GeneralSettingsPane started(world.context(), QStringLiteral("failed before"));
    started.refreshFromSystem();
    EXPECT_EQ(started.loginOutcome(), LoginItemManager::Outcome::failed(QStringLiteral("failed before")));
}

TEST_F(GeneralPaneTest, InertLoginReadsOffAndEveryChangeIsDone)
{
    world.env.loginItems = SettingsEnvironment::inert().loginItems;
    GeneralSettingsPane pane(world.context());
    pane.changeLogin(true);
    EXPECT_FALSE(pane.loginEnabled());
    EXPECT_EQ(pane.loginOutcome(), LoginItemManager::Outcome::done());
}

TEST_F(GeneralPaneTest, TheTrustBadgeFollowsTheTrustNotice)
{
    bool trusted = false;
    int allowed = 0;
    world.env.actions.accessibilityTrusted = [&] { return trusted; };
    world.env.actions.allowAccessibility = [&] { ++allowed; };
    GeneralSettingsPane pane(world.context());
    auto badges = pane.body()->findChildren<StatusBadge*>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.first()->title(), QStringLiteral("Not allowed"));
    EXPECT_EQ(badges.first()->tone(), Tone::attention);
    // The switch is the whole session's: the group says so and how to undo it, before and after.
    const auto saysSessionAndUndo = [&] {
        const QString footer = footerOf(*pane.body(), QStringLiteral("Permissions")).value_or(QString());
        return footer.contains(QStringLiteral("whole session"))
            && footer.contains(QStringLiteral("toolkit-accessibility false"));
    };
    EXPECT_TRUE(saysSessionAndUndo());
    buttonTitled(*pane.body(), QStringLiteral("Allow..."))->click();
    EXPECT_EQ(allowed, 1);

    trusted = true;
    world.notifications.post(AppNotification::accessibilityTrustChanged);
    badges = pane.body()->findChildren<StatusBadge*>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.first()->title(), QStringLiteral("Allowed"));
    EXPECT_EQ(badges.first()->tone(), Tone::success);
    EXPECT_EQ(buttonTitled(*pane.body(), QStringLiteral("Allow...")), nullptr);
    EXPECT_NE(buttonTitled(*pane.body(), QStringLiteral("Open Settings...")), nullptr);
    EXPECT_TRUE(saysSessionAndUndo());
    // Without an accessibility settings page on this desktop the button is not drawn.
    world.env.actions.openSystemSettings = {};
    pane.rebuild();
    EXPECT_EQ(buttonTitled(*pane.body(), QStringLiteral("Open Settings...")), nullptr);
}

TEST_F(GeneralPaneTest, UpdatesShowOnlyWithADriverAndFollowTheReminder)
{
    GeneralSettingsPane without(world.context());
    EXPECT_EQ(footerOf(*without.body(), QStringLiteral("Updates")), QStringLiteral("<no section>"));

    auto driver = std::make_unique<SimulatedUpdateDriver>();
    SimulatedUpdateDriver* sim = driver.get();
    AppUpdater updater(UpdaterPolicy::Enabled{QUrl(QStringLiteral("https://updates.example.com/feed"))},
        std::move(driver), &world.scheduler, [] { return QuietMoment::Snapshot{}; });
    world.env.updater = &updater;
    GeneralSettingsPane pane(world.context());
    ASSERT_NE(buttonTitled(*pane.body(), QStringLiteral("Check for Updates...")), nullptr);
    EXPECT_EQ(buttonTitled(*pane.body(), QStringLiteral("Install...")), nullptr);
    pane.changeAutomaticChecks(true);
    EXPECT_TRUE(sim->automaticallyChecksForUpdates());
}

class HistoryPaneTest : public ::testing::Test {
protected:
    SettingsWorld world;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    std::unique_ptr<HistorySettingsPane> pane;
    void SetUp() override
    {
        pane = std::make_unique<HistorySettingsPane>(world.context(), [this] { return now; });
    }
};

TEST_F(HistoryPaneTest, ShorteningOverAnOlderClipAsksAndCancelChangesNothing)
{
    world.settings.setRetentionDays(0);
    world.store.add(world.clip(QStringLiteral("old"), now.addDays(-8)));
    pane->requestRetention(7);
    EXPECT_EQ(pane->pendingRetention(), 7);
    TextAlert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Shorten history to 7 days?"));
    // Return answers the default button, which is Cancel.
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_EQ(pane->pendingRetention(), std::nullopt);
    EXPECT_EQ(world.settings.retentionDays(), 0);
    EXPECT_EQ(world.store.items().size(), 1);
}

TEST_F(HistoryPaneTest, ConfirmingTheShorteningPrunes)
{
    world.settings.setRetentionDays(0);
    world.store.add(world.clip(QStringLiteral("old"), now.addDays(-8)));
    world.store.add(world.clip(QStringLiteral("new"), now.addDays(-1)));
    pane->requestRetention(7);
    TextAlert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    alert->button(TextAlert::Choice::destructive)->click();
    EXPECT_EQ(world.settings.retentionDays(), 7);
    EXPECT_EQ(pane->pendingRetention(), std::nullopt);
}

TEST_F(HistoryPaneTest, EscapeOnClearHistoryKeepsEveryClip)
{
    world.store.add(world.clip(QStringLiteral("keep"), now));
    buttonTitled(*pane->body(), QStringLiteral("Clear..."))->click();
    TextAlert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Clear all clipboard history?"));
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(world.store.items().size(), 1);
}

TEST_F(HistoryPaneTest, InTheDarkAConfirmationTakesTheWindowsColours)
{
    world.appearance.setColorScheme(ColorScheme::dark);
    // The pane inside a window that draws in the look's colours, as the settings window does.
    QWidget window;
    window.setPalette(world.env.look.palette(QApplication::palette()));
    pane = std::make_unique<HistorySettingsPane>(world.context(), [this] { return now; });
    pane->setParent(&window);
    TextAlert* alert = confirmDestructive(
        pane.get(), Confirmation{"Clear all clipboard history?", "Gone for good.", "Clear"}, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    EXPECT_LT(drawnLightness(*alert, QStringLiteral("settings-confirmation-dark")), 100);
    QTest::keyClick(alert, Qt::Key_Escape);
    pane->setParent(nullptr);
}

TEST_F(HistoryPaneTest, OneOpacityWritePerDrag)
{
    int writes = 0;
    QObject::connect(&world.settings, &SettingsStore::panelOpacityChanged, [&] { ++writes; });
    pane->beginOpacityDrag();
    for (double value : {0.45, 0.4, 0.35, 0.3})
        pane->dragOpacity(value);
    EXPECT_EQ(writes, 0);
    EXPECT_DOUBLE_EQ(pane->shownOpacity(), 0.3);
    pane->endOpacityDrag();
    EXPECT_EQ(writes, 1);
    EXPECT_DOUBLE_EQ(world.settings.panelOpacity(), 0.3);
    // A change that is not a drag is written at once.
    pane->dragOpacity(0.6);
    EXPECT_EQ(writes, 2);
    // The slider counts in percent of its travel (0.15 to 0.9), in steps of 5 from the keyboard.
    EXPECT_EQ(pane->opacitySlider()->minimum(), 0);
    EXPECT_EQ(pane->opacitySlider()->maximum(), 100);
    EXPECT_EQ(pane->opacitySlider()->value(), 60);
    EXPECT_EQ(pane->opacitySlider()->singleStep(), 5);
    pane->opacitySlider()->setValue(100);
    EXPECT_DOUBLE_EQ(world.settings.panelOpacity(), 0.9);
}

TEST(TagsPageTest, NewTagsTakeThePaletteColourOfTheTagCount)
{
    SettingsWorld world;
    TagsSettingsPage page(world.context());
    for (int i = 0; i < 8; ++i)
        page.addTag();
    page.addTag();
    EXPECT_EQ(world.tags.tags().last().colorHex, QStringLiteral("5e9eff"));
    EXPECT_EQ(world.tags.tags().last().name, QStringLiteral("New tag"));

    SettingsWorld other;
    TagsSettingsPage second(other.context());
    for (int i = 0; i < 5; ++i)
        second.addTag();
    other.tags.remove(other.tags.tags().at(1).id);
    other.tags.remove(other.tags.tags().at(1).id);
    second.addTag();
    EXPECT_EQ(other.tags.tags().last().colorHex, QStringLiteral("ffd60a"));
}

TEST(TagsPageTest, TypingRenamesToTheTrimmedTextAndKeepsTheField)
{
    SettingsWorld world;
    world.tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
    world.store.add(
        world.clip(QStringLiteral("tagged"), QDateTime::currentDateTimeUtc(), {world.tags.tags().first().id}));
    TagsSettingsPage page(world.context());
    page.resize(500, 400);
    page.show();
    auto rows = page.findChildren<TagRowView*>();
    ASSERT_EQ(rows.size(), 1);
    TagRowView* row = rows.first();
    EXPECT_EQ(row->usageLabel()->text(), QStringLiteral("1 clip"));
    row->nameField()->setFocus();
    row->nameField()->end(false);
    QTest::keyClicks(row->nameField(), QStringLiteral(" A "));
    EXPECT_EQ(world.tags.tags().first().name, QStringLiteral("Work A"));
    EXPECT_EQ(row->nameField()->text(), QStringLiteral("Work A "));
    // The same row widget stays (recycled by id), so typing goes on.
    EXPECT_EQ(page.findChildren<TagRowView*>().first(), row);
}

// Each colour is read by its name, and the keyboard starts on the tag's own, the one checked.
TEST(TagsPageTest, TheColoursAreNamedAndOpenOnTheTagsOwn)
{
    SettingsWorld world;
    world.tags.add(QStringLiteral("Work"), QStringLiteral("30d158"));
    TagsSettingsPage page(world.context());
    page.resize(500, 400);
    page.show();
    TagRowView* row = page.findChildren<TagRowView*>().value(0);
    ASSERT_TRUE(row);
    std::unique_ptr<QWidget> popup(row->openColors());
    QStringList names;
    for (QAbstractButton* choice : popup->findChildren<QAbstractButton*>())
        names << choice->accessibleName();
    EXPECT_EQ(names, (QStringList{"Blue", "Pink", "Green", "Yellow", "Purple", "Orange", "Light blue", "Red"}));
    ASSERT_TRUE(popup->focusWidget());
    EXPECT_EQ(popup->focusWidget()->accessibleName(), QStringLiteral("Green"));
    QStringList checked;
    for (QAbstractButton* choice : popup->findChildren<QAbstractButton*>())
        if (choice->isChecked())
            checked << choice->accessibleName();
    EXPECT_EQ(checked, QStringList{QStringLiteral("Green")});
    EXPECT_EQ(popup->accessibleName(), QStringLiteral("Colors for Work"));
}

TEST(AutofillPaneTest, TheRememberedCountIsTheSumOfBothSegments)
{
    SettingsWorld world;
    RememberedValues::Segment unused{};
    Q_UNUSED(unused);
    QHash<QString, QList<FieldSuggestion>> entries;
    entries[QStringLiteral("app|host|id=a|")] = {{QStringLiteral("one"), 1, QDateTime::currentDateTimeUtc(), {}},
        {QStringLiteral("two"), 1, QDateTime::currentDateTimeUtc(), {}}};
    world.suggestions.setEntries(entries);
    QHash<SemanticRole, QList<RoleValue>> roles;
    for (const char* value : {"a@b.c", "d@e.f", "g@h.i"})
        roles[SemanticRole::email].append(
            RoleValue{QString::fromLatin1(value), 1, QDateTime::currentDateTimeUtc(), {}, {}});
    world.roles.setRoles(roles);
    AutofillSettingsPane pane(world.context());
    EXPECT_EQ(pane.rememberedCount(), 5);
    std::vector<QString> values;
    for (SettingsLinkRow* link : pane.body()->findChildren<SettingsLinkRow*>())
        values.push_back(link->text() + u'=' + link->value().value_or(QString()));
    EXPECT_EQ(values, (std::vector<QString>{"Remembered values=5", "Dismissed fields=0"}));

    RememberedValuesPage page(world.context());
    EXPECT_EQ(page.segmentButton(RememberedValues::Segment::forField)->text(), QStringLiteral("For a field  2"));
    EXPECT_EQ(page.segmentButton(RememberedValues::Segment::byKind)->text(), QStringLiteral("By kind  3"));
}

TEST(RememberedValuesPageTest, TheListIsTallEnoughForItsRows)
{
    SettingsWorld world;
    QHash<QString, QList<FieldSuggestion>> entries;
    entries[QStringLiteral("app|host|id=a|")] = {{QStringLiteral("one"), 1, QDateTime::currentDateTimeUtc(), {}},
        {QStringLiteral("two"), 1, QDateTime::currentDateTimeUtc(), {}}};
    world.suggestions.setEntries(entries);
    RememberedValuesPage page(world.context());
    page.resize(500, 600);
    page.show();
    QCoreApplication::processEvents();
    SettingsListGroup* list = page.list()->list();
    ASSERT_EQ(list->count(), 2);
    EXPECT_GE(list->height(), 2 * list->rowHeight());
    page.chooseSegment(RememberedValues::Segment::byKind);
    page.chooseSegment(RememberedValues::Segment::forField);
    QCoreApplication::processEvents();
    EXPECT_GE(page.list()->list()->height(), 2 * list->rowHeight());

    // Opened in the window as the sub-page it is.
    SettingsView view(
        world.env, [] { return std::vector<SettingsPaneSection>{}; }, [] {});
    view.resize(760, 600);
    view.show();
    view.openSubpage(RememberedValuesPage::subpage());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto* shown = qobject_cast<RememberedValuesPage*>(view.shownContent());
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->list()->list()->height(), 2 * list->rowHeight());
    // Nothing by kind: the list gives way to its footer and comes back whole.
    shown->chooseSegment(RememberedValues::Segment::byKind);
    QCoreApplication::processEvents();
    shown->chooseSegment(RememberedValues::Segment::forField);
    QCoreApplication::processEvents();
    EXPECT_GE(shown->list()->list()->height(), 2 * list->rowHeight());
}

TEST(RememberedValuesPageTest, ThePickerSwitchesSegmentsByClickAndArrowKeys)
{
    SettingsWorld world;
    QHash<QString, QList<FieldSuggestion>> entries;
    entries[QStringLiteral("app|host|id=a|")] = {{QStringLiteral("one"), 1, QDateTime::currentDateTimeUtc(), {}}};
    world.suggestions.setEntries(entries);
    QHash<SemanticRole, QList<RoleValue>> roles;
    roles[SemanticRole::tel] = {RoleValue{QStringLiteral("555"), 1, QDateTime::currentDateTimeUtc(), {}, {}},
        RoleValue{QStringLiteral("556"), 1, QDateTime::currentDateTimeUtc(), {}, {}}};
    world.roles.setRoles(roles);
    RememberedValuesPage page(world.context());
    page.resize(500, 600);
    page.show();
    QCoreApplication::processEvents();
    const auto shownValues = [&] {
        QStringList values;
        for (const RememberedValues::Row& row : page.rows())
            values << row.value;
        return values;
    };
    QAbstractButton* byKind = page.segmentButton(RememberedValues::Segment::byKind);
    QAbstractButton* forField = page.segmentButton(RememberedValues::Segment::forField);
    ASSERT_TRUE(byKind && forField);
    EXPECT_TRUE(forField->isChecked());
    EXPECT_EQ(shownValues(), QStringList{QStringLiteral("one")});
    // Both segments as wide, side by side on one track, whatever their titles.
    EXPECT_EQ(byKind->width(), forField->width());
    EXPECT_EQ(byKind->x(), forField->x() + forField->width());

    QTest::mouseClick(byKind, Qt::LeftButton);
    EXPECT_EQ(page.shownSegment(), RememberedValues::Segment::byKind);
    EXPECT_TRUE(byKind->isChecked());
    EXPECT_FALSE(forField->isChecked());
    EXPECT_EQ(shownValues(), (QStringList{QStringLiteral("555"), QStringLiteral("556")}));
    // A click on the chosen segment keeps it.
    QTest::mouseClick(byKind, Qt::LeftButton);
    EXPECT_EQ(page.shownSegment(), RememberedValues::Segment::byKind);

    QWidget* picker = byKind->parentWidget();
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_EQ(page.shownSegment(), RememberedValues::Segment::forField);
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_EQ(page.shownSegment(), RememberedValues::Segment::forField);
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_EQ(page.shownSegment(), RememberedValues::Segment::byKind);
    // The chosen segment stays chosen while the counts change with the store.
    roles[SemanticRole::tel].removeLast();
    world.roles.setRoles(roles);
    EXPECT_EQ(byKind->text(), QStringLiteral("By kind  1"));
    EXPECT_TRUE(byKind->isChecked());
}

TEST(RememberedValuesPageTest, AValueWithLineBreaksIsDrawnOnOneLine)
{
    SettingsWorld world;
    RememberedValuesPage page(world.context());
    page.resize(500, 600);
    page.show();
    // The one row as drawn, with `value` remembered as a street address.
    const auto drawn = [&](const QString& value) -> std::pair<QString, QImage> {
        QHash<SemanticRole, QList<RoleValue>> roles;
        roles[SemanticRole::streetAddress] = {RoleValue{value, 1, QDateTime::currentDateTimeUtc(), {}, {}}};
        world.roles.setRoles(roles);
        QCoreApplication::processEvents();
        for (LearnedValueRow* row : page.findChildren<LearnedValueRow*>())
            if (row->isVisible())
                return {row->shownValue(), row->grab().toImage()};
        return {};
    };
    const auto [joinedText, joined] = drawn(QStringLiteral("1 Main St Springfield"));
    ASSERT_FALSE(joined.isNull());
    for (const QString& value : {QStringLiteral("1 Main St\nSpringfield"), QStringLiteral("1 Main St\r\nSpringfield"),
             QStringLiteral("1 Main St\u2028Springfield")}) {
        const auto [text, image] = drawn(value);
        EXPECT_EQ(text, joinedText);
        EXPECT_TRUE(image == joined) << text.toStdString();
    }
}

TEST(RememberedValuesPageTest, NothingLearnedShowsOnlyTheFooter)
{
    SettingsWorld world;
    RememberedValuesPage page(world.context());
    EXPECT_EQ(page.list(), nullptr);
    EXPECT_EQ(page.body()->findChildren<QPushButton*>().size(), 0);
}

TEST(RememberedValuesPageTest, ForgetTypedShowsOnlyWithATypedValue)
{
    SettingsWorld world;
    QHash<SemanticRole, QList<RoleValue>> roles;
    roles[SemanticRole::tel] = {RoleValue{QStringLiteral("555"), 1, QDateTime::currentDateTimeUtc(), {}, {}}};
    world.roles.setRoles(roles);
    RememberedValuesPage page(world.context());
    EXPECT_EQ(page.shownSegment(), RememberedValues::Segment::byKind);
    EXPECT_FALSE(page.forgetTypedButton()->isVisibleTo(&page));
    roles[SemanticRole::tel].first().typedOnly = true;
    world.roles.setRoles(roles);
    EXPECT_TRUE(page.forgetTypedButton()->isVisibleTo(&page));
}

TEST(DismissedFieldsPageTest, ReenablingOneRemovesExactlyItAndSavesOnce)
{
    SettingsWorld world;
    world.suggestions.setBlockedSignatures({QStringLiteral("app|host|id=b|"), QStringLiteral("app|host|id=a|")});
    world.suggestions.save();
    world.writer.flush();
    DismissedFieldsPage page(world.context());
    ASSERT_EQ(page.fields().size(), 2u);
    EXPECT_EQ(page.fields()[0].signature, QStringLiteral("app|host|id=a|"));
    const QString file = world.dir.filePath(QStringLiteral("suggestions.json"));
    QFile::remove(file);
    page.reenable(QStringLiteral("app|host|id=nothing|"));
    world.writer.flush(); // saves run on the writer thread
    EXPECT_FALSE(QFile::exists(file)); // nothing was removed, nothing saved
    page.reenable(QStringLiteral("app|host|id=a|"));
    world.writer.flush();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(world.suggestions.blockedSignatures(), (QSet<QString>{QStringLiteral("app|host|id=b|")}));
    EXPECT_EQ(page.fields().size(), 1u);
}

TEST(PrivacyPaneTest, TheAddMenuOffersRunningAppsNotIgnoredAndRemovingOffersAgain)
{
    SettingsWorld world;
    world.settings.setIgnoredApps({});
    world.env.directory.runningApps = [] {
        return std::vector<RunningAppInfo>{{QStringLiteral("org.test.Editor"), QStringLiteral("Editor"), true}};
    };
    PrivacySettingsPane pane(world.context());
    QMenu menu;
    pane.fillAddMenu(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Editor"));
    menu.actions().first()->trigger();
    EXPECT_EQ(world.settings.ignoredApps(),
        (QList<IgnoredApp>{{QStringLiteral("org.test.Editor"), QStringLiteral("Editor")}}));
    pane.fillAddMenu(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("No other apps running"));
    EXPECT_FALSE(menu.actions().first()->isEnabled());
    EXPECT_EQ(pane.list()->count(), 1);
    pane.unignore(QStringLiteral("org.test.Editor"));
    EXPECT_EQ(pane.list()->count(), 0);
    EXPECT_EQ(pane.candidates().size(), 1);
}

TEST(AdvancedPaneTest, OnlyTheNewestMeasurementIsKept)
{
    SettingsWorld world;
    QSemaphore firstMayFinish;
    bool released = false;
    const auto unblock = qScopeGuard([&] {
        if (!released)
            firstMayFinish.release();
    });
    // The first measurement (started as the pane is built) is slow and finishes last.
    world.env.measureDataDirectory = [&]() -> qint64 {
        firstMayFinish.acquire();
        return 111;
    };
    AdvancedSettingsPane pane(world.context(), SettingsFormat::BuildFacts{"1", "2", "c", "b", "d"});
    world.env.measureDataDirectory = [] { return qint64(222); };
    pane.refreshStorage();
    ASSERT_TRUE(waitFor([&] { return pane.storageBytes() == 222; }, "the second measurement"));
    firstMayFinish.release();
    released = true;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.storageBytes(), 222);
    EXPECT_EQ(
        footerOf(*pane.body(), QStringLiteral("Support")), QStringLiteral("Gloamer 1 (2) \u00B7 c \u00B7 b \u00B7 d"));
}

TEST(ListGroupTest, OnlyRowsInViewExistAndSeparatorsGoBetweenRows)
{
    SettingsWorld world;
    int made = 0;
    SettingsListGroup list(world.env.look,
        {.count = [] { return qsizetype(10000); },
            .id = [](qsizetype i) { return QString::number(i); },
            .make = [&](qsizetype i) -> QWidget* {
                ++made;
                return new QLabel(QString::number(i));
            },
            .update = [](QWidget* w, qsizetype i) { static_cast<QLabel*>(w)->setText(QString::number(i)); }},
        360);
    list.resize(400, list.sizeHint().height());
    list.show();
    EXPECT_EQ(list.sizeHint().height(), 360);
    const int shown = int(list.visibleItems().size());
    EXPECT_LE(shown, 10);
    list.scrollToIndex(5000);
    // Rows are recycled, not made anew: the rows in view, the one that measured the height, and one
    // more when the view cuts through two rows.
    EXPECT_LE(made, shown + 3);
    EXPECT_EQ(static_cast<QLabel*>(list.visibleItems().back()->content())->text(), QStringLiteral("5000"));

    SettingsGroupSurface surface(world.env.look);
    for (int i = 0; i < 3; ++i)
        surface.addRow(new SettingsRow(world.env.look, QStringLiteral("Row"), std::nullopt, nullptr));
    surface.resize(300, 200);
    surface.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(surface.separatorPositions().size(), 2u);
}

} // namespace

namespace {

// The window manager writes a question's title across the dialog's frame, beside its own buttons,
// and cuts what does not fit: every destructive question is wide enough for its title in bold with
// room for three frame buttons, and for its message without wrapping into a narrow column.
TEST(ConfirmationTest, EachQuestionIsWideEnoughForItsTitleAndText)
{
    QWidget window;
    window.resize(760, 600);
    window.show();
    const Confirmation questions[] = {HistorySettingsPane::clearConfirmation(),
        HistorySettingsPane::shortenConfirmation(7), HistorySettingsPane::shortenConfirmation(std::nullopt),
        RememberedValuesPage::clearConfirmation(), RememberedValuesPage::forgetTypedConfirmation()};
    for (const Confirmation& question : questions) {
        TextAlert* alert = confirmDestructive(&window, question, [] {});
        QCoreApplication::processEvents();
        QFont bold = alert->font();
        bold.setBold(true);
        const int frameButtons = 3 * 24 + 32;
        EXPECT_GE(alert->width(), QFontMetrics(bold).horizontalAdvance(question.title) + frameButtons)
            << question.title.toStdString() << " in " << alert->width();
        // The message takes no more lines than it needs at sixty-odd characters a line.
        for (QLabel* label : alert->findChildren<QLabel*>())
            if (label->text() == question.message) {
                const QFontMetrics metrics(label->font());
                const int lines = label->height() / metrics.lineSpacing();
                const int needed = metrics.horizontalAdvance(question.message) / 380 + 1;
                EXPECT_LE(lines, needed + 1) << question.message.toStdString() << " in " << label->width();
            }
        alert->close();
    }
}

} // namespace
