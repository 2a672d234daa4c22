#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QTest>

#include "design/Semantic.h"
#include "model/ClipItem.h"
#include "panel/FolderStrip.h"
#include "panel/PanelTestWorld.h"
#include "support/TestAnimationDriver.h"

using namespace gloamer;
using namespace gloamer::test;

namespace {

Folder folder(const QString& name, const QString& colour = QStringLiteral("5e9eff"))
{
    return Folder{QUuid::createUuid(), name, colour, {}, {}};
}

class FolderStripTest : public ::testing::Test {
protected:
    FolderStripTest()
    {
        FolderStrip::Callbacks callbacks;
        callbacks.onSelectFolder
            = [this](const std::optional<Folder>& f) { selected.append(f ? f->name : QStringLiteral("history")); };
        callbacks.onDropItem = [this](const QUuid& clip, const QUuid& f) { drops.append({clip, f}); };
        callbacks.onReorderFolders = [this](const QList<QUuid>& ids) { orders.append(ids); };
        callbacks.onNewFolder = [this] { selected.append(QStringLiteral("new folder")); };
        strip = std::make_unique<FolderStrip>(HeaderContext{&appearance, nullptr, nullptr, &haptics}, callbacks);
        strip->isOwnDrag = [](const QDropEvent&) { return true; };
        strip->resize(600, 44);
        strip->show();
        QApplication::processEvents();
    }

    QList<QUuid> ids(const QList<Folder>& folders) const
    {
        QList<QUuid> out;
        for (const Folder& f : folders)
            out.append(f.id);
        return out;
    }

    // The centre of a folder's pill, in widget coordinates.
    QPoint centreOf(const QUuid& id) const
    {
        return strip->toWidget(strip->folderFrames().value(id).center()).toPoint();
    }

    void drag(const QUuid& id, std::initializer_list<int> steps, bool release = true)
    {
        const QPoint start = centreOf(id);
        QTest::mousePress(strip.get(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx : steps) {
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                strip->mapToGlobal(QPointF(start + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(strip.get(), &move);
        }
        if (release)
            QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, start + QPoint(*(steps.end() - 1), 0));
    }

    SimulatedAppearance appearance;
    SimulatedHaptics haptics;
    std::unique_ptr<FolderStrip> strip;
    QStringList selected;
    QList<std::pair<QUuid, QUuid>> drops;
    QList<QList<QUuid>> orders;
};

TEST_F(FolderStripTest, WithoutFoldersOnlyHistoryAndTheAddButtonShow)
{
    strip->setFolders({});
    EXPECT_TRUE(strip->displayFolders().isEmpty());
    EXPECT_EQ(strip->hitAt(strip->toWidget(strip->historyPillFrame().center())).kind, FolderStrip::Hit::Kind::history);
    const QPoint add = strip->toWidget(strip->addButtonFrame().center()).toPoint();
    EXPECT_EQ(strip->hitAt(add).kind, FolderStrip::Hit::Kind::addButton);
    EXPECT_DOUBLE_EQ(strip->addButtonFrame().left(), strip->historyPillFrame().right() + FolderStrip::spacing);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, add);
    EXPECT_EQ(selected, QStringList{"new folder"});
}

TEST_F(FolderStripTest, AClickOnTheActivePillReportsItAgain)
{
    const Folder work = folder("Work");
    strip->setFolders({work});
    strip->setActiveFolderID(work.id);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, centreOf(work.id));
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, centreOf(work.id));
    QTest::mouseClick(
        strip.get(), Qt::LeftButton, Qt::NoModifier, strip->toWidget(strip->historyPillFrame().center()).toPoint());
    EXPECT_EQ(selected, (QStringList{"Work", "Work", "history"}));
    EXPECT_EQ(strip->activeFolderID(), work.id); // the strip itself never deselects
}

TEST_F(FolderStripTest, HistoryScrollsToTheCentreWhenTheFolderClearsButNotDuringADrag)
{
    TestAnimationDriver clock;
    clock.advance(0);
    QList<Folder> many;
    for (int i = 0; i < 12; ++i)
        many.append(folder(QStringLiteral("Folder number %1").arg(i)));
    strip->setFolders(many);
    ASSERT_GT(strip->maxScrollOffset(), 0);
    strip->setActiveFolderID(many.last().id);
    EXPECT_TRUE(strip->isScrollAnimating());
    clock.advance(0);
    clock.advance(400);
    EXPECT_DOUBLE_EQ(strip->scrollOffset(), strip->maxScrollOffset());

    strip->setActiveFolderID(std::nullopt);
    clock.advance(0);
    clock.advance(400);
    EXPECT_DOUBLE_EQ(strip->scrollOffset(), 0);

    strip->setActiveFolderID(many[1].id);
    clock.advance(0);
    clock.advance(400);
    const double before = strip->scrollOffset();
    strip->reorderChanged(many[0].id, 50, 60);
    strip->setActiveFolderID(many.last().id);
    EXPECT_FALSE(strip->isScrollAnimating());
    clock.advance(400);
    EXPECT_DOUBLE_EQ(strip->scrollOffset(), before);
}

TEST_F(FolderStripTest, AddedPillsGrowInAndRemovedOnesShrinkOutWhileTheOthersGlide)
{
    TestAnimationDriver clock;
    const auto half = [&] {
        clock.advance(0);
        clock.advance(90);
    };
    const auto settle = [&] {
        clock.advance(0);
        clock.advance(300);
    };
    const Folder work = folder("Work");
    const Folder home = folder("Home");
    strip->setFolders({home});
    const double homeAlone = strip->drawnPillFrame(home.id)->left();

    strip->setFolders({work, home});
    half();
    EXPECT_GT(strip->pillScale(work.id), 0);
    EXPECT_LT(strip->pillScale(work.id), 1);
    const double homeSlot = strip->folderFrames().value(home.id).left();
    ASSERT_GT(homeSlot, homeAlone);
    EXPECT_GT(strip->drawnPillFrame(home.id)->left(), homeAlone);
    EXPECT_LT(strip->drawnPillFrame(home.id)->left(), homeSlot);
    settle();
    EXPECT_EQ(strip->pillScale(work.id), 1);
    EXPECT_EQ(strip->drawnPillFrame(home.id)->left(), homeSlot);

    // Work goes: it shrinks where it stood, takes no clicks, and Home glides back.
    const QPoint workCentre = centreOf(work.id);
    strip->setFolders({home});
    EXPECT_TRUE(strip->isLeaving(work.id));
    half();
    EXPECT_GT(strip->pillScale(work.id), 0);
    EXPECT_LT(strip->pillScale(work.id), 1);
    EXPECT_NE(strip->hitAt(workCentre).folderID, work.id);
    EXPECT_LT(strip->drawnPillFrame(home.id)->left(), homeSlot);
    settle();
    EXPECT_FALSE(strip->isLeaving(work.id));
    EXPECT_EQ(strip->drawnPillFrame(home.id)->left(), homeAlone);
}

TEST_F(FolderStripTest, AMoveUnderSixPointsIsAClickAndSixStartADrag)
{
    const Folder a = folder("Alpha"), b = folder("Beta");
    strip->setFolders({a, b});
    drag(a.id, {3, 5});
    EXPECT_EQ(selected, QStringList{"Alpha"});
    EXPECT_TRUE(orders.isEmpty());

    drag(a.id, {6}, false);
    EXPECT_EQ(strip->draggingFolderID(), a.id);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, centreOf(a.id) + QPoint(6, 0));
    EXPECT_EQ(strip->draggingFolderID(), std::nullopt);
    EXPECT_EQ(selected, QStringList{"Alpha"}); // a drag is no click
}

TEST_F(FolderStripTest, AnUnchangedDragStillReportsTheOrderOnce)
{
    const Folder a = folder("Alpha"), b = folder("Beta"), c = folder("Gamma");
    strip->setFolders({a, b, c});
    drag(b.id, {8, 12, 4});
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.front(), ids({a, b, c}));
    EXPECT_EQ(haptics.alignments(), 0);
}

TEST_F(FolderStripTest, DraggingPastANeighbourSwapsThemWithOneTickEachWay)
{
    TestAnimationDriver clock;
    clock.advance(0);
    const Folder a = folder("Alpha"), b = folder("Beta"), c = folder("Gamma");
    strip->setFolders({a, b, c});
    const double gap = strip->folderFrames().value(b.id).center().x() - strip->folderFrames().value(a.id).center().x();
    const int past = int(gap) + 2;
    drag(a.id, {10, past, past + 3}, false);
    EXPECT_EQ(ids(strip->displayFolders()), ids({b, a, c}));
    EXPECT_EQ(haptics.alignments(), 1);
    // The dragged pill stays under the pointer; its neighbour glides into the freed slot.
    const QRectF drawn = *strip->drawnPillFrame(a.id);
    EXPECT_NEAR(drawn.center().x(), strip->folderFrames().value(a.id).center().x() + past + 3, 0.5);
    EXPECT_GT(strip->drawnPillFrame(b.id)->left(), 0);
    clock.advance(0);
    clock.advance(300);
    EXPECT_DOUBLE_EQ(strip->drawnPillFrame(b.id)->left(), strip->folderFrames().value(a.id).left());
    EXPECT_DOUBLE_EQ(strip->pillScale(a.id), 1.07);

    // Back across the starting centre restores the order.
    QMouseEvent back(QEvent::MouseMove, QPointF(centreOf(a.id) + QPoint(5, 0)),
        strip->mapToGlobal(QPointF(centreOf(a.id) + QPoint(5, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.get(), &back);
    EXPECT_EQ(ids(strip->displayFolders()), ids({a, b, c}));
    EXPECT_EQ(haptics.alignments(), 2);

    // Far right of everything: last.
    QMouseEvent far(QEvent::MouseMove, QPointF(590, 20), strip->mapToGlobal(QPointF(590, 20)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.get(), &far);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(590, 20));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.front(), ids({b, c, a}));
}

TEST_F(FolderStripTest, ADragEndingWithoutAReleaseReportsNothing)
{
    const Folder a = folder("Alpha"), b = folder("Beta");
    strip->setFolders({a, b});
    drag(a.id, {10, 200}, false);
    ASSERT_EQ(strip->draggingFolderID(), a.id);
    QTest::keyClick(strip.get(), Qt::Key_Escape);
    EXPECT_EQ(strip->draggingFolderID(), std::nullopt);
    EXPECT_EQ(ids(strip->displayFolders()), ids({a, b}));
    EXPECT_DOUBLE_EQ(strip->pillScale(a.id), 1);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    EXPECT_TRUE(orders.isEmpty());

    drag(a.id, {10, 200}, false);
    strip->hide();
    EXPECT_EQ(strip->draggingFolderID(), std::nullopt);
    EXPECT_TRUE(orders.isEmpty());
}

TEST_F(FolderStripTest, TheDropHighlightMovesFromAToBDespiteALateLeave)
{
    const Folder a = folder("Alpha"), b = folder("Beta");
    strip->setFolders({a, b});
    strip->pillTargeted(a.id, true);
    EXPECT_EQ(strip->dropTargetFolderID(), a.id);
    strip->pillTargeted(b.id, true);
    strip->pillTargeted(a.id, false);
    EXPECT_EQ(strip->dropTargetFolderID(), b.id);
    EXPECT_EQ(haptics.alignments(), 2);
    strip->pillTargeted(b.id, false);
    EXPECT_EQ(strip->dropTargetFolderID(), std::nullopt);
}

// Drags a clip-id payload over a point of the strip; true when the strip would take a drop there.
bool dragOver(FolderStrip& strip, const QPoint& at, const QByteArray& payload, bool drop)
{
    QMimeData data;
    data.setData(QString(clipDragMimeType), payload);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &move);
    if (!drop) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&strip, &leave);
        return move.isAccepted();
    }
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &dropped);
    return dropped.isAccepted();
}

TEST_F(FolderStripTest, ClipsDropOnFolderPillsOnly)
{
    const Folder work = folder("Work");
    strip->setFolders({work});
    const QUuid clipID = QUuid::createUuid();
    const QByteArray payload = clipDragData(clipID);
    const QPoint history = strip->toWidget(strip->historyPillFrame().center()).toPoint();
    const QPoint add = strip->toWidget(strip->addButtonFrame().center()).toPoint();
    EXPECT_FALSE(dragOver(*strip, history, payload, true));
    EXPECT_FALSE(dragOver(*strip, add, payload, true));
    EXPECT_TRUE(drops.isEmpty());

    EXPECT_TRUE(dragOver(*strip, centreOf(work.id), payload, false));
    EXPECT_EQ(strip->dropTargetFolderID(), std::nullopt); // left again
    EXPECT_TRUE(dragOver(*strip, centreOf(work.id), payload, true));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops.front(), std::make_pair(clipID, work.id));
    EXPECT_EQ(strip->dropTargetFolderID(), std::nullopt);

    // A payload that is no clip id is refused; so is a drag from another program.
    EXPECT_FALSE(dragOver(*strip, centreOf(work.id), QByteArray("not a uuid"), true));
    strip->isOwnDrag = [](const QDropEvent&) { return false; };
    EXPECT_FALSE(dragOver(*strip, centreOf(work.id), payload, true));
    EXPECT_EQ(drops.size(), 1);
}

TEST_F(FolderStripTest, ABadColourIsDrawnBlack)
{
    TestAnimationDriver clock;
    clock.advance(0);
    const Folder odd = folder("Odd", QStringLiteral("not-hex"));
    strip->setFolders({odd});
    strip->pillTargeted(odd.id, true);
    clock.advance(0);
    clock.advance(300);
    QImage image = strip->grab().toImage();
    const QRectF frame = *strip->drawnPillFrame(odd.id);
    // The dot sits 13 points in from the pill's left edge, 8 points across; the pill is scaled 1.06.
    const QPointF dot = strip->toWidget(
        QPointF(frame.center().x() + (frame.left() + 17 - frame.center().x()) * 1.06, frame.center().y()));
    EXPECT_EQ(image.pixelColor(dot.toPoint()), QColor(Qt::black));
}

// The keyboard's place in the strip is the shown folder's pill (or history's): it wears the accent ring
// while the strip holds the keyboard, and only then; the ring moves with the shown folder.
TEST_F(FolderStripTest, TheShownPillWearsTheFocusRingWhileTheStripHasTheKeyboard)
{
    const Folder work = folder("Work");
    strip->setFolders({work});
    QApplication::processEvents();
    const QColor ring = Semantic::accentFill.color(appearance.current());
    // Accent pixels along the top edge of a pill: the ring's stroke runs there.
    const auto ringedAt = [&](const QRectF& frame) {
        const QImage image = strip->grab().toImage();
        int count = 0;
        const QPointF topLeft = strip->toWidget(frame.topLeft());
        for (int x = int(topLeft.x() + 12); x < int(topLeft.x() + frame.width() - 12); ++x)
            for (int dy = 0; dy <= 2; ++dy) {
                const QColor pixel = image.pixelColor(x, int(topLeft.y()) + dy);
                if (std::abs(pixel.red() - ring.red()) < 40 && std::abs(pixel.green() - ring.green()) < 40
                    && std::abs(pixel.blue() - ring.blue()) < 40)
                    ++count;
            }
        return count > 10;
    };
    EXPECT_FALSE(ringedAt(strip->historyPillFrame()));
    QApplication::setActiveWindow(strip.get());
    strip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(strip->hasFocus());
    EXPECT_TRUE(ringedAt(strip->historyPillFrame()));
    EXPECT_FALSE(ringedAt(*strip->drawnPillFrame(work.id)));

    strip->setActiveFolderID(work.id);
    EXPECT_TRUE(ringedAt(*strip->drawnPillFrame(work.id)));
    EXPECT_FALSE(ringedAt(strip->historyPillFrame()));

    strip->clearFocus();
    EXPECT_FALSE(ringedAt(*strip->drawnPillFrame(work.id)));
}

} // namespace
