#include <gtest/gtest.h>

#include <QImage>

#include "design/AppFont.h"
#include "notch/BubblePanel.h"
#include "notch/NotchIslandView.h"
#include "notch/NotchSuggestionController.h"
#include "platform/sim/SimulatedCompositor.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedWindowPresenter.h"

using namespace gloamer;

namespace {

const QStringList kChord{QStringLiteral("Shift"), QStringLiteral("Super"), QStringLiteral("V")};
const QStringList kNames{QStringLiteral("Johnson"), QStringLiteral("Jolene"), QStringLiteral("Mary")};

class IslandShapeTest : public ::testing::Test {
protected:
    SimulatedScheduler scheduler;
    SimulatedScreens screens{{SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1512, 982))}};
    SimulatedWindowPresenter presenter{screens};
    FontLibrary fonts{[] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); }};
    SimulatedCompositor compositor;
    NotchSuggestionController island{scheduler, screens, presenter, fonts, nullptr, &compositor};

    // Grown open at once, without animation.
    BubblePanel& show()
    {
        island.setReduceMotion(true);
        EXPECT_TRUE(island.show(kNames, QStringLiteral("sig"), true, kChord));
        scheduler.runDue();
        return *island.panel();
    }

    // Points of the open island, in the window's coordinates: inside its body, just below its bottom
    // edge, and in the cut-out of its rounded bottom-left corner (inside the island's rectangle).
    struct Probes {
        QPoint inside, below, corner;
    };
    static Probes probes(const NotchIslandView& view)
    {
        const QRectF r = view.islandRect();
        return {r.center().toPoint(), QPoint(int(r.center().x()), int(r.bottom()) + 4),
            QPoint(int(r.left()) + 12, int(r.bottom()) - 2)};
    }
};

// Without a compositor the window is cut to the outline, clicks and all; with one, its shape takes in
// the glow around the outline while only the outline takes the pointer. The choice follows the
// compositor starting and stopping, also before the island's window exists.
TEST_F(IslandShapeTest, TheShapeFollowsTheCompositorStartingAndStopping)
{
    struct Case {
        const char* name;
        std::vector<bool> compositing; // before the first show, then one change after another
    };
    const Case cases[] = {
        {"started later", {false, true, false}},
        {"running from the start", {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedCompositor compositor(c.compositing.front());
        NotchSuggestionController island{scheduler, screens, presenter, fonts, nullptr, &compositor};
        island.setReduceMotion(true);
        ASSERT_TRUE(island.show(kNames, QStringLiteral("sig"), true, kChord));
        scheduler.runDue();
        BubblePanel& panel = *island.panel();
        NotchIslandView& view = *panel.view();
        ASSERT_EQ(view.islandSize(), view.targetIslandSize());
        const Probes at = probes(view);
        for (const bool compositing : c.compositing) {
            SCOPED_TRACE(compositing ? "compositing" : "bare");
            compositor.setCompositing(compositing);
            EXPECT_EQ(panel.isGlowing(), compositing);
            EXPECT_EQ(view.isGlowShown(), compositing);

            const QRegion shape = panel.mask();
            EXPECT_TRUE(shape.contains(at.inside));
            EXPECT_EQ(shape.contains(at.below), compositing);
            EXPECT_EQ(shape.contains(at.corner), compositing);
            EXPECT_TRUE(QRegion(panel.rect()).contains(shape.boundingRect()));

            const std::optional<QRegion> input = compositor.inputShape(panel);
            ASSERT_TRUE(input);
            EXPECT_TRUE(input->contains(at.inside));
            EXPECT_FALSE(input->contains(at.below));
            EXPECT_FALSE(input->contains(at.corner));
        }
    }
}

// Under a compositor the shapes follow the outline as the island grows: hovering adds the action row,
// which takes clicks at once.
TEST_F(IslandShapeTest, TheInputShapeGrowsWithTheIsland)
{
    compositor.setCompositing(true);
    BubblePanel& panel = show();
    NotchIslandView& view = *panel.view();
    const QRectF before = view.islandRect();
    view.setHovering(true);
    const QRect action = view.actionRect(1).toRect();
    ASSERT_FALSE(action.isEmpty());
    EXPECT_GT(view.islandRect().bottom(), before.bottom());
    EXPECT_FALSE(before.contains(action.center()));
    EXPECT_TRUE(compositor.inputShape(panel)->contains(action.center()));
    const QPoint below(action.center().x(), int(view.islandRect().bottom()) + 4);
    EXPECT_TRUE(panel.mask().contains(below));
    EXPECT_FALSE(compositor.inputShape(panel)->contains(below));
}

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The glow is white, soft, brighter while hovered, absent without a compositor (it would show black),
// and stays within the room the window's shape leaves for it, so no edge of it is cut off.
TEST_F(IslandShapeTest, TheGlowIsWhiteAndStaysWithinTheWindowShape)
{
    BubblePanel& panel = show();
    NotchIslandView& view = *panel.view();
    const Probes at = probes(view);
    EXPECT_EQ(qAlpha(rendered(view).pixel(at.below)), 0) << "no glow without a compositor";

    compositor.setCompositing(true);
    const QImage resting = rendered(view);
    const QRgb glow = resting.pixel(at.below);
    EXPECT_GT(qAlpha(glow), 0);
    EXPECT_TRUE(qRed(glow) == qAlpha(glow) && qGreen(glow) == qAlpha(glow) && qBlue(glow) == qAlpha(glow))
        << "white, premultiplied";
    const QRgb fartherOut = resting.pixel(at.below + QPoint(0, 6));
    EXPECT_LT(qAlpha(fartherOut), qAlpha(glow)) << "it fades with distance";

    const QRegion shape = panel.mask();
    int outside = 0;
    for (int y = 0; y < resting.height(); ++y)
        for (int x = 0; x < resting.width(); ++x)
            outside += qAlpha(resting.pixel(x, y)) > 0 && !shape.contains(QPoint(x, y));
    EXPECT_EQ(outside, 0) << "pixels the window's shape cuts off";

    view.setHovering(true);
    const QImage hovered = rendered(view);
    const QRect grown = view.islandRect().toRect();
    const QPoint belowHovered(grown.center().x(), grown.bottom() + 5);
    EXPECT_GT(qAlpha(hovered.pixel(belowHovered)), qAlpha(resting.pixel(at.below + QPoint(0, 1))))
        << "brighter while hovered";
}

} // namespace
