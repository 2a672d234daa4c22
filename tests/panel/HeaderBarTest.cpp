#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "design/Motion.h"
#include "design/TextAlert.h"
#include "panel/AccessibilityHelpView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/FolderStrip.h"
#include "panel/HeaderBar.h"
#include "panel/PanelTestWorld.h"
#include "panel/SearchFieldView.h"
#include "panel/SymbolButton.h"
#include "panel/TagPickerPopover.h"
#include "panel/TagTokenView.h"
#include "panel/TokenStrip.h"
#include "design/SettingsHoverButtonStyle.h"
#include "support/DrawnLightness.h"
#include "support/TestAnimationDriver.h"

using namespace gloamer;
using namespace gloamer::test;
using Focus = ClipboardViewModel::Focus;

namespace {

// A header over a small world, its callbacks recorded as text.
class HeaderBarTest : public ::testing::Test {
protected:
    HeaderBarTest()
    {
        HeaderBar::Callbacks callbacks;
        callbacks.onSelectFolder = [this](const std::optional<Folder>& f) {
            calls.append(QStringLiteral("select %1").arg(f ? f->name : QStringLiteral("history")));
        };
        callbacks.onCreateFolder = [this](const QString& name) { calls.append(QStringLiteral("create ") + name); };
        callbacks.onRenameFolder = [this](const Folder& f, const QString& name) {
            calls.append(QStringLiteral("rename %1 %2").arg(f.name, name));
        };
        callbacks.onDeleteFolder = [this](const Folder& f) { calls.append(QStringLiteral("delete ") + f.name); };
        callbacks.onSearchDown = [this] { calls.append(QStringLiteral("searchDown")); };
        callbacks.onOpenSettings = [this] { calls.append(QStringLiteral("settings")); };
        header = std::make_unique<HeaderBar>(model, std::move(callbacks));
        header->resize(1000, 40);
        header->show();
        QApplication::processEvents();
    }

    ~HeaderBarTest() override
    {
        if (TextAlert* alert = header->currentAlert())
            delete alert;
        header.reset();
    }

    Tag addTag(const QString& name, const QString& colour = QStringLiteral("5e9eff"))
    {
        return world.tags.add(name, colour);
    }

    SearchFieldView& search() const { return *header->searchFieldView(); }

    // Lets the animations of the latest change run to their end.
    static void settle(TestAnimationDriver& clock)
    {
        clock.advance(0);
        clock.advance(Motion::standard.durationMs + 20);
    }

    // Answers the open alert: the field's text (when it has one), then a button.
    void answer(TextAlert::Choice choice, const std::optional<QString>& text = std::nullopt)
    {
        TextAlert* alert = header->currentAlert();
        ASSERT_NE(alert, nullptr);
        if (text)
            alert->field()->setText(*text);
        QPushButton* button = alert->button(choice);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    PanelTestWorld world;
    ClipboardViewModel model{world.environment()};
    std::unique_ptr<HeaderBar> header;
    QStringList calls;
};

TEST_F(HeaderBarTest, TokensAndTheSwitchFollowTheSelectedTags)
{
    const Tag work = addTag(QStringLiteral("Work"));
    const Tag home = addTag(QStringLiteral("Home"));
    const QUuid gone = QUuid::createUuid();
    struct Case {
        QSet<QUuid> selected;
        QStringList tokens;
        bool matchSwitch;
    };
    const Case cases[] = {
        {{}, {}, false}, {{home.id}, {"Home"}, false},
        {{home.id, work.id}, {"Work", "Home"}, true}, // in the tag list's order
        {{gone}, {}, false}, // selected, but naming no tag
    };
    TestAnimationDriver clock;
    for (const Case& c : cases) {
        model.setSelectedTagIDs(c.selected);
        settle(clock);
        QStringList shown;
        for (TagTokenView* token : search().tokenStrip()->tokenViews())
            shown.append(token->tag().name);
        EXPECT_EQ(shown, c.tokens);
        EXPECT_EQ(search().tokenStrip()->isVisible(), !c.tokens.isEmpty());
        EXPECT_EQ(search().matchModeToggle()->isVisible(), c.matchSwitch);
    }
}

TEST_F(HeaderBarTest, TokenRemovalAndTheMatchSwitchWriteTheFilter)
{
    const Tag work = addTag(QStringLiteral("Work"));
    const Tag home = addTag(QStringLiteral("Home"));
    model.setSelectedTagIDs({work.id, home.id});
    QAbstractButton* toggle = search().matchModeToggle();
    EXPECT_EQ(toggle->text(), QStringLiteral("Any"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show clips with any of these tags"));
    toggle->click();
    EXPECT_EQ(model.matchMode(), MatchMode::all);
    EXPECT_EQ(toggle->text(), QStringLiteral("All"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show clips with all of these tags"));

    SymbolButton* remove = search().tokenStrip()->tokenViews().front()->removeButton();
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove Work from the filter"));
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Remove Work filter"));
    remove->click();
    EXPECT_EQ(model.selectedTagIDs(), QSet<QUuid>{home.id});
}

TEST_F(HeaderBarTest, TheTokenStripStopsGrowingAt200PointsAndScrolls)
{
    QSet<QUuid> ids;
    for (int i = 0; i < 8; ++i)
        ids.insert(addTag(QStringLiteral("Long tag name %1").arg(i)).id);
    TestAnimationDriver clock;
    model.setSelectedTagIDs(ids);
    settle(clock);
    TokenStrip* strip = search().tokenStrip();
    EXPECT_GT(strip->contentWidth(), 400);
    EXPECT_EQ(strip->width(), 200);
    QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
    EXPECT_GT(strip->scrollOffset(), 0);

    // One short token: exactly as wide as it is.
    model.setSelectedTagIDs({*ids.begin()});
    settle(clock);
    EXPECT_LT(strip->width(), 200);
    EXPECT_EQ(strip->width(), int(std::ceil(strip->contentWidth())));
}

TEST_F(HeaderBarTest, TokensFadeInAndOutWhileTheOthersGlideAndTheStripFollows)
{
    TestAnimationDriver clock;
    const Tag work = addTag(QStringLiteral("Work"));
    const Tag home = addTag(QStringLiteral("Home"));
    TokenStrip* strip = search().tokenStrip();
    const auto half = [&] {
        clock.advance(0);
        clock.advance(Motion::standard.durationMs / 2);
    };

    model.setSelectedTagIDs({work.id, home.id});
    half();
    ASSERT_EQ(strip->tokenViews().size(), 2);
    TagTokenView* homeToken = strip->tokenViews()[1];
    EXPECT_GT(homeToken->opacity(), 0);
    EXPECT_LT(homeToken->opacity(), 1);
    EXPECT_GT(strip->width(), 0);
    EXPECT_LT(strip->width(), int(std::ceil(strip->contentWidth())));
    settle(clock);
    EXPECT_EQ(homeToken->opacity(), 1);
    EXPECT_EQ(strip->width(), int(std::ceil(strip->contentWidth())));
    const int homeStart = homeToken->x();
    ASSERT_GT(homeStart, 0);

    // Work leaves: it fades where it stood while Home glides into its place.
    model.setSelectedTagIDs({home.id});
    EXPECT_EQ(strip->tokenViews(), QList<TagTokenView*>{homeToken});
    EXPECT_TRUE(strip->hasLeavingTokens());
    half();
    EXPECT_GT(homeToken->x(), 0);
    EXPECT_LT(homeToken->x(), homeStart);
    settle(clock);
    EXPECT_EQ(homeToken->x(), 0);
    EXPECT_FALSE(strip->hasLeavingTokens());

    // The last token fades out before the strip goes.
    model.setSelectedTagIDs({});
    EXPECT_TRUE(strip->isVisible());
    half();
    EXPECT_LT(homeToken->opacity(), 1);
    settle(clock);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(HeaderBarTest, TheClearButtonEmptiesTheTextAndKeepsTheTokens)
{
    TestAnimationDriver clock;
    clock.advance(0);
    const Tag work = addTag(QStringLiteral("Work"));
    model.setSelectedTagIDs({work.id});
    SymbolButton* clear = search().clearButton();
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(header->searchField(), QStringLiteral("p"));
    EXPECT_EQ(model.searchText(), QStringLiteral("p"));
    EXPECT_TRUE(clear->isVisible());
    clock.advance(0);
    clock.advance(90);
    EXPECT_GT(clear->revealed(), 0);
    EXPECT_LT(clear->revealed(), 1); // fading and growing in
    clock.advance(200);
    EXPECT_EQ(clear->revealed(), 1);

    clear->click();
    EXPECT_EQ(model.searchText(), QString());
    EXPECT_EQ(header->searchField()->text(), QString());
    EXPECT_EQ(model.selectedTagIDs(), QSet<QUuid>{work.id});
    clock.advance(0);
    clock.advance(300);
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(HeaderBarTest, DownInTheSearchFieldLeavesForTheCardsWhateverTheText)
{
    for (const QString& text : {QString(), QStringLiteral("abc")}) {
        calls.clear();
        model.setSearchText(text);
        header->searchField()->setFocus();
        EXPECT_EQ(model.focus(), Focus::search);
        QTest::keyClick(header->searchField(), Qt::Key_Down);
        EXPECT_EQ(calls, QStringList{"searchDown"});
        EXPECT_EQ(header->searchField()->text(), text);
    }
}

TEST_F(HeaderBarTest, NewFolderTrimsTheNameAndABlankNameCreatesNothing)
{
    header->openNewFolderAlert();
    answer(TextAlert::Choice::defaultButton, QStringLiteral("  Work  "));
    EXPECT_EQ(calls, QStringList{"create Work"});

    calls.clear();
    header->openNewFolderAlert();
    answer(TextAlert::Choice::defaultButton, QStringLiteral(" \n "));
    EXPECT_TRUE(calls.isEmpty());

    // Typed, then cancelled: the next alert starts empty.
    header->openNewFolderAlert();
    EXPECT_EQ(header->currentAlert()->field()->text(), QString());
    answer(TextAlert::Choice::cancel, QStringLiteral("Draft"));
    header->openNewFolderAlert();
    EXPECT_EQ(header->currentAlert()->field()->text(), QString());
    EXPECT_EQ(header->currentAlert()->windowTitle(), QStringLiteral("New Folder"));
    answer(TextAlert::Choice::cancel);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HeaderBarTest, InTheDarkTheFolderAlertsAreDark)
{
    world.appearance.setColorScheme(ColorScheme::dark);
    const Folder trips = world.folders.add(QStringLiteral("Trips"), QStringLiteral("ff6482"));
    struct Case {
        const char* name;
        std::function<void()> open;
        TextAlert::Choice leave; // the answer that changes nothing
    };
    const Case cases[] = {
        {"new-folder-alert-dark", [&] { header->openNewFolderAlert(); }, TextAlert::Choice::cancel},
        {"rename-folder-alert-dark", [&] { header->openRenameAlert(trips); }, TextAlert::Choice::cancel},
        {"delete-folder-alert-dark", [&] { header->openDeleteAlert(trips); }, TextAlert::Choice::defaultButton},
    };
    for (const Case& c : cases) {
        c.open();
        TextAlert* alert = header->currentAlert();
        ASSERT_TRUE(alert) << c.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        EXPECT_LT(drawnLightness(*alert, QString::fromLatin1(c.name)), 100) << c.name;
        answer(c.leave);
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HeaderBarTest, RenameTrimsAndABlankNameKeepsTheFolder)
{
    const Folder trips = world.folders.add(QStringLiteral("Trips"), QStringLiteral("ff6482"));
    header->openRenameAlert(trips);
    EXPECT_EQ(header->currentAlert()->field()->text(), QStringLiteral("Trips"));
    answer(TextAlert::Choice::defaultButton, QStringLiteral("  "));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(header->renamingFolder(), std::nullopt);

    header->openRenameAlert(trips);
    answer(TextAlert::Choice::defaultButton, QStringLiteral(" Holidays "));
    EXPECT_EQ(calls, QStringList{"rename Trips Holidays"});
}

TEST_F(HeaderBarTest, DeleteAsksWithTheFolderNameAndItsClipCount)
{
    const Folder trips = world.folders.add(QStringLiteral("Trips"), QStringLiteral("ff6482"));
    struct Case {
        int clips;
        QString message;
    };
    const Case cases[] = {
        {0, "This can't be undone."},
        {1, "1 clip saved in this folder will be deleted too. This can't be undone."},
        {2, "2 clips saved in this folder will be deleted too. This can't be undone."},
    };
    int filed = 0;
    for (const Case& c : cases) {
        for (; filed < c.clips; ++filed)
            world.folders.addItem(clip(QStringLiteral("clip %1").arg(filed)), trips.id);
        header->openDeleteAlert(trips);
        TextAlert* alert = header->currentAlert();
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Delete Trips?"));
        EXPECT_TRUE(alert->findChildren<QLabel*>().size() >= 2);
        QStringList texts;
        for (QLabel* label : alert->findChildren<QLabel*>())
            texts.append(label->text());
        EXPECT_TRUE(texts.contains(c.message)) << texts.join(" | ").toStdString();
        answer(TextAlert::Choice::defaultButton); // "Cancel"
    }
    EXPECT_TRUE(calls.isEmpty());
    header->openDeleteAlert(trips);
    answer(TextAlert::Choice::destructive);
    EXPECT_EQ(calls, QStringList{"delete Trips"});
    EXPECT_EQ(header->deletingFolder(), std::nullopt);
}

TEST_F(HeaderBarTest, TheSaveWarningAppearsAfterAFailedSaveAndStays)
{
    TestAnimationDriver clock;
    clock.advance(0);
    EXPECT_FALSE(header->saveWarning()->isVisible());
    world.notifications.post(AppNotification::storeSaveFailed);
    EXPECT_TRUE(header->saveWarning()->isVisible());
    clock.advance(0);
    clock.advance(400);
    EXPECT_EQ(header->saveWarning()->revealed(), 1);
    // Between the folder strip and the settings button.
    EXPECT_GT(header->saveWarning()->x(), header->folderStrip()->geometry().right());
    EXPECT_LT(header->saveWarning()->x(), header->settingsButton()->x());
    QTest::mouseClick(header->saveWarning(), Qt::LeftButton);
    EXPECT_TRUE(header->saveWarning()->isVisible());
    EXPECT_TRUE(calls.isEmpty());
    header->settingsButton()->click();
    EXPECT_EQ(calls, QStringList{"settings"});
}

TEST_F(HeaderBarTest, TheWarningOpensTheHelpWhichClosesWhenTrustArrives)
{
    world.trust.setTrusted(false);
    SymbolButton* icon = search().leadingIcon();
    EXPECT_EQ(icon->symbol().name, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Pasting is disabled - click to fix"));
    QTest::mouseClick(icon, Qt::LeftButton);
    ASSERT_TRUE(header->showAccessibilityHelp());
    ASSERT_NE(header->accessibilityHelpPopover(), nullptr);
    EXPECT_TRUE(header->accessibilityHelpPopover()->isVisible());

    world.trust.setTrusted(true);
    EXPECT_FALSE(header->showAccessibilityHelp());
    EXPECT_EQ(header->accessibilityHelpPopover(), nullptr);
    EXPECT_EQ(icon->symbol().name, QStringLiteral("magnifyingglass"));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Search"));
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_FALSE(header->showAccessibilityHelp());
    EXPECT_EQ(model.focus(), Focus::search);
}

TEST_F(HeaderBarTest, TheHelpGoesWithThePanel)
{
    world.trust.setTrusted(false);
    header->setShowAccessibilityHelp(true);
    ASSERT_NE(header->accessibilityHelpPopover(), nullptr);
    world.notifications.post(AppNotification::panelWillHide);
    EXPECT_FALSE(header->showAccessibilityHelp());
    EXPECT_EQ(header->accessibilityHelpPopover(), nullptr);
}

TEST_F(HeaderBarTest, AllowAccessibilityClosesTheHelpAndAsksTheApplication)
{
    world.trust.setTrusted(false);
    header->setShowAccessibilityHelp(true);
    AccessibilityHelpView* help = header->accessibilityHelp();
    ASSERT_NE(help, nullptr);
    help->allowButton()->click();
    EXPECT_FALSE(header->showAccessibilityHelp());
    EXPECT_EQ(world.actions.calls, QStringList{"allowAccessibility"});
}

TEST_F(HeaderBarTest, ALiteralSearchIsAppendedAsItComesAndClosesThePicker)
{
    addTag(QStringLiteral("Work"));
    model.setSearchText(QStringLiteral("pasta "));
    model.setShowTagPicker(true);
    TagPickerPopover* picker = header->tagPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClicks(picker->filterField(), QStringLiteral("recipes"));
    ASSERT_TRUE(picker->literalRow()->isVisible());
    picker->literalRow()->click();
    EXPECT_EQ(model.searchText(), QStringLiteral("pasta #recipes"));
    EXPECT_FALSE(model.showTagPicker());
    EXPECT_EQ(header->tagPicker(), nullptr);

    // The next presentation starts afresh: nothing typed before survives, every tag is listed again.
    const Tag home = addTag(QStringLiteral("Home"));
    model.setSelectedTagIDs({home.id});
    model.setShowTagPicker(true);
    picker = header->tagPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->filterField()->text(), QString());
    EXPECT_FALSE(picker->literalRow()->isVisible());
    EXPECT_EQ(picker->matchingTags().size(), 2);
    QTest::keyClick(picker->filterField(), Qt::Key_Return);
    EXPECT_EQ(model.selectedTagIDs(), (QSet<QUuid>{home.id, world.tags.tags().front().id}));
}

TEST_F(HeaderBarTest, ThePickerTogglesTheFilterAndTheMatchMode)
{
    const Tag work = addTag(QStringLiteral("Work"));
    addTag(QStringLiteral("Home"));
    model.setShowTagPicker(true);
    TagPickerPopover* picker = header->tagPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker->filterField(), Qt::Key_Return);
    EXPECT_EQ(model.selectedTagIDs(), QSet<QUuid>{work.id});
    EXPECT_EQ(search().tokenStrip()->tokenViews().size(), 1);
    picker->setMatchMode(MatchMode::any);
    picker->onMatchModeChanged(MatchMode::all);
    EXPECT_EQ(model.matchMode(), MatchMode::all);
    EXPECT_TRUE(model.showTagPicker());
}

// Return in the picker's filter toggles a tag the keyboard is not on: a reader is told which tag and
// its new state, before what the filter then finds.
TEST_F(HeaderBarTest, ReturnInThePickersFilterIsHeardWithTheTagItTurnedOnOrOff)
{
    addTag(QStringLiteral("Work"));
    addTag(QStringLiteral("Recipes"));
    model.setShowTagPicker(true);
    TagPickerPopover* picker = header->tagPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClicks(picker->filterField(), QStringLiteral("rec"));
    for (const char* heard : {"Recipes checked", "Recipes not checked"}) {
        SCOPED_TRACE(heard);
        world.scheduler.runDue();
        world.announcer.clear();
        QTest::keyClick(picker->filterField(), Qt::Key_Return);
        world.scheduler.advance(1000);
        QStringList spoken;
        for (const SimulatedAnnouncer::Announcement& each : world.announcer.announcements())
            spoken << each.text;
        ASSERT_FALSE(spoken.isEmpty());
        EXPECT_EQ(spoken.first().toStdString(), heard);
    }
}

// The steps after the picker closed, with the event that closed it judged by `inside`.
class PickerClosingTest : public HeaderBarTest {
protected:
    void open()
    {
        addTag(QStringLiteral("Work"));
        model.setSearchText(QStringLiteral("abc"));
        model.setFocus(Focus::grid);
        model.setShowTagPicker(true);
        ASSERT_NE(header->tagPickerPopover(), nullptr);
        world.actions.calls.clear();
    }
    bool inside = true;
};

TEST_F(PickerClosingTest, EscapeClosesItAndTheSearchFieldTakesTheKeyboard)
{
    model.pickerClosedFromInside = [this] { return inside; };
    open();
    QTest::keyClick(header->tagPicker()->filterField(), Qt::Key_Escape);
    EXPECT_FALSE(model.showTagPicker());
    EXPECT_EQ(header->tagPickerPopover(), nullptr);
    EXPECT_EQ(model.focus(), Focus::search);
    EXPECT_EQ(world.actions.calls, QStringList{"tagPickerDidClose(inside)"});
}

TEST_F(PickerClosingTest, LosingActivationToAnotherProgramCountsAsOutside)
{
    inside = false;
    model.pickerClosedFromInside = [this] { return inside; };
    open();
    header->tagPickerPopover()->dismiss(Popover::CloseReason::lostActivation);
    EXPECT_FALSE(model.showTagPicker());
    EXPECT_EQ(world.actions.calls, QStringList{"tagPickerDidClose(outside)"});
}

TEST_F(PickerClosingTest, AClosingWhileThePanelHidesChangesNothing)
{
    model.pickerClosedFromInside = [this] { return inside; };
    open();
    world.notifications.post(AppNotification::panelWillHide);
    EXPECT_FALSE(model.showTagPicker());
    EXPECT_EQ(header->tagPickerPopover(), nullptr);
    EXPECT_TRUE(world.actions.calls.isEmpty());
    EXPECT_EQ(model.focus(), Focus::grid);
}

TEST_F(PickerClosingTest, APressOnTheTagButtonThatClosedThePickerOnlyCloses)
{
    open();
    QAbstractButton* tagButton = search().tagButton();
    // The press moved the keyboard to the panel first, which closed the picker.
    header->tagPickerPopover()->dismiss(Popover::CloseReason::lostActivation);
    QTest::mouseClick(tagButton, Qt::LeftButton);
    EXPECT_FALSE(model.showTagPicker());
    // A later press opens it; one more closes it.
    world.scheduler.advance(std::chrono::milliseconds(400));
    QTest::mouseClick(tagButton, Qt::LeftButton);
    EXPECT_TRUE(model.showTagPicker());
    QTest::mouseClick(tagButton, Qt::LeftButton);
    EXPECT_FALSE(model.showTagPicker());
}

} // namespace
