// The island's window on the X display, bare and under xcompmgr: the compositor seam follows the
// manager starting and stopping; the window's shapes, as the X server holds them, are the outline
// bare and the outline with room for the glow under the manager; a click on the glow reaches the
// window below; the root window shows the glow, never a black box.
#include "design/AppFont.h"
#include "notch/BubblePanel.h"
#include "notch/IslandState.h"
#include "notch/NotchIslandView.h"
#include "notch/NotchSuggestionController.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveCompositor.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveWindowPresenter.h"
#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <gtest/gtest.h>

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

const QColor kBackdrop(0x3a, 0x46, 0x60);

Display* display()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// A window's bounding or input shape as the X server holds it.
QRegion serverShape(WId window, int kind)
{
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display(), Window(window), kind, &count, &ordering);
    QRegion shape;
    for (int i = 0; i < count; ++i)
        shape += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    if (rectangles)
        XFree(rectangles);
    return shape;
}

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// The server takes the motion and the press in order: no need to wait for the pointer in between.
bool clickAt(const QPoint& at)
{
    return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QImage rootShot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void keepScreenshot(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        shot.save(folder + QLatin1Char('/') + name);
}

// A plain application window under the island, in one dark colour so that the glow shows on it; it
// notes where it was pressed.
class Backdrop : public QWidget {
public:
    Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint) { }
    std::vector<QPoint> presses;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kBackdrop);
        p.setPen(QColor(0xc8, 0xcc, 0xd8));
        for (int line = 1; line < height() / 24; ++line)
            p.drawText(QPointF(16, line * 24), QStringLiteral("The application below the island · 0123456789"));
    }
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->globalPosition().toPoint()); }
};

class IslandCompositingTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        GLOAMER_NEEDS_PROGRAMS("xcompmgr", "xdotool");
        ASSERT_FALSE(compositor.isCompositing()) << "a compositing manager already runs on this display";
    }

    void TearDown() override { stopManager(false); }

    void startManager()
    {
        manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(manager.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return compositor.isCompositing(); }, "xcompmgr owning the selection", 10000));
    }

    void stopManager(bool kill)
    {
        if (manager.state() == QProcess::NotRunning)
            return;
        kill ? manager.kill() : manager.terminate();
        manager.waitForFinished(5000);
        // The next test expects a bare display.
        EXPECT_TRUE(waitFor([&] { return !compositor.isCompositing(); }, "the selection without owner", 10000));
    }

    LiveCompositor compositor;
    QProcess manager;
};

TEST_F(IslandCompositingTest, TheSeamFollowsAManagerStartingAndStopping)
{
    int changes = 0;
    QObject::connect(&compositor, &Compositor::compositingChanged, [&] { ++changes; });
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "terminated");
        startManager();
        ASSERT_FALSE(HasFatalFailure());
        // One made while a manager runs knows at once.
        EXPECT_TRUE(LiveCompositor().isCompositing());
        stopManager(kill);
    }
    EXPECT_EQ(changes, 4);
}

struct ShapeCase {
    const char* name;
    bool composited;
};

class IslandShapesOnTheServer : public IslandCompositingTest, public testing::WithParamInterface<ShapeCase> { };

TEST_P(IslandShapesOnTheServer, OnlyTheOutlineTakesClicksAndTheGlowShowsWithoutABox)
{
    const ShapeCase c = GetParam();
    // Away from the island, which would grow its hover actions under the pointer.
    ASSERT_TRUE(xdotool({"mousemove", "20", "900"}));
    Backdrop backdrop;
    backdrop.setGeometry(0, 0, 1512, 400);
    backdrop.show();
    ASSERT_TRUE(waitFor([&] { return backdrop.windowHandle() && backdrop.windowHandle()->isExposed(); },
        "the window below shown", 10000));
    if (c.composited) {
        startManager();
        ASSERT_FALSE(HasFatalFailure());
    }

    LiveScheduler scheduler;
    LiveScreens screens;
    LiveWindowPresenter presenter(screens);
    FontLibrary fonts([] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); });
    NotchSuggestionController island(scheduler, screens, presenter, fonts, nullptr, &compositor);
    ASSERT_TRUE(island.show({QStringLiteral("Johnson"), QStringLiteral("Jolene"), QStringLiteral("Jack")},
        QStringLiteral("sig"), true, {QStringLiteral("Shift"), QStringLiteral("Super"), QStringLiteral("V")}));
    BubblePanel& panel = *island.panel();
    NotchIslandView& view = *panel.view();
    ASSERT_TRUE(waitFor(
        [&] {
            return island.state().contentShown() && view.islandSize() == view.targetIslandSize()
                && view.contentOpacity() == 1;
        },
        "the island grown open", 10000));
    EXPECT_EQ(panel.isGlowing(), c.composited);

    const QRegion outline(view.outline().toFillPolygon().toPolygon());
    EXPECT_TRUE(waitFor([&] { return serverShape(panel.winId(), ShapeInput) == outline; }, "the outline taking input"));
    const QRegion bounding = serverShape(panel.winId(), ShapeBounding);
    if (c.composited)
        EXPECT_EQ(bounding, QRegion(view.glowRect().toAlignedRect()) & panel.rect());
    else
        EXPECT_EQ(bounding, outline);

    // Global points: in the island's body, just below its bottom edge (in the glow), and in the window's
    // corner, where neither the island nor its glow reaches.
    const QRectF island0 = view.islandRect();
    const QPoint origin = panel.mapToGlobal(QPoint(0, 0));
    const QPoint body = origin + island0.center().toPoint();
    const QPoint glow = origin + QPoint(int(island0.center().x()), int(island0.bottom()) + 3);
    const QPoint corner = origin + QPoint(2, 200);
    const auto lighter = [](QRgb pixel) {
        return qRed(pixel) > kBackdrop.red() && qGreen(pixel) > kBackdrop.green() && qBlue(pixel) > kBackdrop.blue();
    };
    QImage shot;
    EXPECT_TRUE(waitFor(
        [&] {
            shot = rootShot();
            return qGray(shot.pixel(body)) < 8 && (c.composited ? lighter(shot.pixel(glow)) : true);
        },
        "the island on the screen", 10000));
    keepScreenshot(shot, QStringLiteral("island-over-window-%1-xvfb.png").arg(c.name));
    EXPECT_EQ(QColor(shot.pixel(corner)), kBackdrop) << "a box around the island";
    if (c.composited)
        EXPECT_TRUE(lighter(shot.pixel(glow))) << "no glow below the island";
    else
        EXPECT_EQ(QColor(shot.pixel(glow)), kBackdrop) << "something drawn beyond the outline";

    // A click on the glow goes to the window below; one on a page dot stays with the island.
    ASSERT_TRUE(clickAt(glow));
    EXPECT_TRUE(waitFor([&] { return !backdrop.presses.empty(); }, "the press below the glow"));
    if (!backdrop.presses.empty()) {
        EXPECT_EQ(backdrop.presses.front(), glow);
    }
    ASSERT_TRUE(clickAt(origin + view.dotRect(2).center().toPoint()));
    EXPECT_TRUE(waitFor([&] { return island.state().index() == 2; }, "the third value selected by its dot"));
    EXPECT_EQ(backdrop.presses.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Displays, IslandShapesOnTheServer,
    testing::Values(ShapeCase{"bare", false}, ShapeCase{"xcompmgr", true}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

} // namespace
