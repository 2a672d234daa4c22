#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QToolTip>

#include "design/AppFont.h"
#include "notch/BubblePanel.h"
#include "notch/NotchIslandTexts.h"
#include "notch/NotchIslandView.h"
#include "notch/NotchSuggestionController.h"
#include "platform/sim/SimulatedAnnouncer.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedWindowPresenter.h"

using namespace gloamer;

namespace {

const QStringList kChord{QStringLiteral("Shift"), QStringLiteral("Super"), QStringLiteral("V")};
const QStringList kNames{QStringLiteral("Johnson"), QStringLiteral("Jolene"), QStringLiteral("Mary")};
const QString kSig = QStringLiteral("app|host|id=name|fullName");

class NotchControllerTest : public ::testing::Test {
protected:
    SimulatedScheduler scheduler;
    SimulatedScreens screens{{SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1512, 982))}};
    SimulatedWindowPresenter presenter{screens};
    FontLibrary fonts{[] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); }};
    SimulatedAnnouncer announcer;
    NotchSuggestionController island{scheduler, screens, presenter, fonts, &announcer};
    int sessionsEnded = 0, hidden = 0;

    void SetUp() override
    {
        island.onSessionEnded = [this] { ++sessionsEnded; };
        island.onHidden = [this] { ++hidden; };
    }
    bool show(const QStringList& values = kNames, bool arrows = true, const QString& sig = kSig)
    {
        const bool shown = island.show(values, sig, arrows, kChord);
        scheduler.runDue();
        return shown;
    }
    void finishClose() { scheduler.advance(NotchSuggestionController::closeDuration); }
};

TEST_F(NotchControllerTest, ShowsAtTheTopCentreOfTheScreen)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(island.panel());
    EXPECT_TRUE(island.isVisible());
    const QRectF frame = presenter.frame(*island.panel());
    EXPECT_EQ(frame.center().x(), 756);
    EXPECT_EQ(frame.top() + frame.height(), 982); // the top edge, in upward model coordinates
    EXPECT_EQ(frame.height(), 240);
    EXPECT_GE(frame.width(), 620);
    EXPECT_TRUE(island.state().expanded());
    EXPECT_TRUE(island.state().contentShown());
    EXPECT_TRUE(island.state().arrowsLive());
}

TEST_F(NotchControllerTest, NothingToShowOrNoScreen)
{
    EXPECT_FALSE(show({}));
    screens.setScreens({});
    EXPECT_FALSE(show());
    EXPECT_FALSE(island.panel());
}

TEST_F(NotchControllerTest, OneValueNeverOffersArrows)
{
    ASSERT_TRUE(show({QStringLiteral("Jo")}, true));
    EXPECT_FALSE(island.session().offered);
    EXPECT_FALSE(island.state().arrowsLive());
}

TEST_F(NotchControllerTest, RepeatShowForTheSameFieldKeepsTheShowing)
{
    ASSERT_TRUE(show());
    // Same values in another order, arrows offered again: nothing changes.
    EXPECT_FALSE(show({kNames[2], kNames[0], kNames[1]}, true));
    EXPECT_TRUE(island.state().arrowsLive());
    // Without arrows: the arrow session is released, not by a key.
    EXPECT_FALSE(show(kNames, false));
    EXPECT_TRUE(island.session().released);
    EXPECT_FALSE(island.state().arrowsLive());
    EXPECT_FALSE(island.keyReleased());
    EXPECT_FALSE(island.typedSinceShow());
    // Another screen frame rebuilds.
    screens.setScreens({SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1920, 1080))});
    EXPECT_TRUE(show(kNames, false));
}

TEST_F(NotchControllerTest, ArrowStepsStopAtTheEndsAndAnnounce)
{
    ASSERT_TRUE(show());
    island.stepSelection(-1);
    EXPECT_EQ(island.state().index(), 0);
    island.stepSelection(+1);
    island.stepSelection(+1);
    island.stepSelection(+1);
    EXPECT_EQ(island.state().index(), 2);
    ASSERT_EQ(announcer.announcements().size(), 2);
    EXPECT_EQ(announcer.announcements()[1].text, QStringLiteral("Value 3 of 3: Mary"));
    EXPECT_EQ(announcer.announcements()[1].priority, Announcer::Priority::high);
    EXPECT_EQ(island.selectedValue(kSig), QStringLiteral("Mary"));
}

TEST_F(NotchControllerTest, LongValuesAreAnnouncedCut)
{
    const QString longValue = QString(41, QLatin1Char('x'));
    ASSERT_TRUE(show({QStringLiteral("a"), longValue}));
    island.stepSelection(+1);
    ASSERT_EQ(announcer.announcements().size(), 1);
    EXPECT_EQ(announcer.announcements()[0].text,
        QStringLiteral("Value 2 of 2: ") + QString(40, QLatin1Char('x')) + QStringLiteral("…"));
}

TEST_F(NotchControllerTest, TypingNarrowsParksAndBringsTheIslandBack)
{
    ASSERT_TRUE(show());
    island.releaseArrows(true);
    EXPECT_TRUE(island.typedSinceShow());
    island.applyTyped(QStringLiteral(" jo "));
    EXPECT_EQ(island.state().candidates(), (QStringList{kNames[0], kNames[1]}));
    EXPECT_EQ(island.state().typed(), QStringLiteral("jo"));

    island.applyTyped(QStringLiteral("jox"));
    EXPECT_TRUE(island.isParked());
    EXPECT_FALSE(island.isVisible());
    finishClose();
    EXPECT_FALSE(presenter.isVisible(*island.panel()));

    island.applyTyped(QStringLiteral("jol"));
    scheduler.runDue();
    EXPECT_FALSE(island.isParked());
    EXPECT_TRUE(island.isVisible());
    EXPECT_EQ(island.state().candidates(), QStringList{kNames[1]});
    EXPECT_EQ(island.state().index(), 0);
}

TEST_F(NotchControllerTest, HideWhileParkedOnlyEndsTheSession)
{
    ASSERT_TRUE(show());
    island.applyTyped(QStringLiteral("z"));
    finishClose();
    island.hide();
    EXPECT_EQ(sessionsEnded, 1);
    EXPECT_EQ(hidden, 0);
    EXPECT_FALSE(island.isParked());
}

TEST_F(NotchControllerTest, DeletingThePrefixKeepsTheIndexNumber)
{
    const QStringList values{
        QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Bea"), QStringLiteral("Ben")};
    ASSERT_TRUE(show(values));
    island.applyTyped(QStringLiteral("b"));
    EXPECT_EQ(island.state().index(), 0); // any prefix selects the first match
    island.panel()->view()->onScrollStep(+2);
    EXPECT_EQ(island.state().selectedValue(), QStringLiteral("Ben"));
    island.applyTyped(QString());
    EXPECT_EQ(island.state().candidates(), values);
    // The same position in the whole list, not the value selected before.
    EXPECT_EQ(island.state().selectedValue(), QStringLiteral("Bea"));
}

TEST_F(NotchControllerTest, ReofferBringsTheWholeListAndTheArrowsBack)
{
    ASSERT_TRUE(show());
    island.releaseArrows(true);
    island.applyTyped(QStringLiteral("zz"));
    ASSERT_TRUE(island.isParked());
    EXPECT_TRUE(island.reofferArrows());
    scheduler.runDue();
    EXPECT_TRUE(island.isVisible());
    EXPECT_TRUE(island.state().arrowsLive());
    EXPECT_EQ(island.state().candidates(), kNames);
    EXPECT_FALSE(island.keyReleased());
}

TEST_F(NotchControllerTest, HideClosesThenReportsHidden)
{
    ASSERT_TRUE(show());
    island.hide();
    EXPECT_EQ(sessionsEnded, 1);
    EXPECT_FALSE(island.isVisible());
    EXPECT_FALSE(island.selectedValue(kSig)); // none during the close
    EXPECT_EQ(hidden, 0);
    finishClose();
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(presenter.isVisible(*island.panel()));
    island.hide(); // already hidden: nothing
    EXPECT_EQ(sessionsEnded, 1);
}

TEST_F(NotchControllerTest, SelectedValueOnlyForTheShownField)
{
    ASSERT_TRUE(show());
    EXPECT_EQ(island.selectedValue(kSig), kNames[0]);
    EXPECT_FALSE(island.selectedValue(QStringLiteral("other")));
    EXPECT_FALSE(island.selectedValue(std::nullopt));
}

TEST_F(NotchControllerTest, UpdatedValuesDropAPrefixTheyNoLongerMatch)
{
    ASSERT_TRUE(show());
    island.applyTyped(QStringLiteral("jo"));
    island.updateCandidates({QStringLiteral("Ann"), QStringLiteral("Bea")});
    EXPECT_EQ(island.state().candidates(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bea")}));
    EXPECT_TRUE(island.state().typed().isEmpty());
    island.updateCandidates({});
    EXPECT_EQ(sessionsEnded, 1);
}

TEST_F(NotchControllerTest, IslandActionsReachTheCallbacks)
{
    QStringList filled, reset;
    int blocked = 0;
    island.onFill = [&](const QString& v) { filled << v; };
    island.onReset = [&](const QString& v) { reset << v; };
    island.onBlock = [&] { ++blocked; };
    ASSERT_TRUE(show());
    NotchIslandView* view = island.panel()->view();
    view->onFill();
    view->onReset();
    view->onScrollStep(+1);
    EXPECT_EQ(island.state().index(), 1);
    view->onFill();
    view->onBlock();
    EXPECT_EQ(filled, (QStringList{kNames[0], kNames[1]}));
    EXPECT_EQ(reset, QStringList{kNames[0]});
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(sessionsEnded, 1); // block hides
}

TEST_F(NotchControllerTest, HoverLabelWaitsAndSwitchesAtOnce)
{
    ASSERT_TRUE(show());
    NotchIslandView* view = island.panel()->view();
    view->setHovering(true);
    view->pointerOverAction(0, true);
    EXPECT_FALSE(view->hoveredAction());
    scheduler.advance(150);
    EXPECT_EQ(view->hoveredAction(), 0);
    view->pointerOverAction(0, false);
    view->pointerOverAction(1, true); // another already hovered: no wait
    EXPECT_EQ(view->hoveredAction(), 1);
    view->setHovering(false);
    EXPECT_FALSE(view->hoveredAction());
}

// Resting on an action shows its name in the label row beneath; a tooltip saying the same over it
// is not shown. The value keeps its own tooltip.
TEST_F(NotchControllerTest, AnActionIsNamedOnceWhileThePointerRestsOnIt)
{
    ASSERT_TRUE(show());
    NotchIslandView* view = island.panel()->view();
    // The content fades in on the toolkit's own clock.
    QElapsedTimer fading;
    fading.start();
    while (view->contentOpacity() < 1 && fading.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(view->contentOpacity(), 1);
    view->setHovering(true);
    view->pointerOverAction(0, true);
    scheduler.advance(150);
    ASSERT_EQ(view->hoveredAction(), 0);
    const auto rest = [&](const QPointF& at) {
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), view->mapToGlobal(at.toPoint()));
        QCoreApplication::sendEvent(view, &help);
    };
    rest(view->actionRect(0).center());
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    rest(view->valueRect().center());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), NotchIslandTexts::fillTooltip());
    QToolTip::hideText();
}

} // namespace
