#include "CaptureHarness.h"
#include "SplitMonitors.h"
#include "platform/linux/LiveScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "support/TestSupport.h"
#include "support/NeededPrograms.h"

#include <memory>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// Two monitors side by side and a window of this process standing in for the form the user types in.
class MonitorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLOAMER_NEEDS_PROGRAMS("xrandr");
        std::string why;
        if (!monitors.split(&why))
            GTEST_SKIP() << why;
        half = monitors.half();
        screens = std::make_unique<LiveScreens>();
    }

    void TearDown() override { delete form; }

    QScreen* screenAtX(int x) const { return QGuiApplication::screenAt(QPoint(x, 10)); }

    // Without a window manager the form takes the input focus itself.
    void showFormOn(QScreen& screen)
    {
        delete form;
        form = new QWidget;
        form->setWindowTitle(QStringLiteral("Form"));
        const QRect area = screen.geometry();
        form->setGeometry(area.x() + 100, area.y() + 100, 400, 300);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(waitFor([this] { return form->isActiveWindow(); }, "the form holds the keyboard"));
    }

    void movePointerTo(QScreen& screen)
    {
        const QPoint target = screen.geometry().center();
        QCursor::setPos(target);
        ASSERT_TRUE(waitFor([&] { return QCursor::pos() == target; }, "the pointer moved"));
    }

    SplitMonitors monitors;
    std::unique_ptr<LiveScreens> screens;
    QWidget* form = nullptr;
    int half = 0;
};

TEST_F(MonitorsTest, MainScreenIsTheOneWithTheKeyboardNotThePointer)
{
    QScreen* left = screenAtX(10);
    QScreen* right = screenAtX(half + 10);
    ASSERT_TRUE(left && right && left != right);
    struct Case {
        const char* name;
        QScreen* form;
        QScreen* pointer;
    };
    for (const Case& each :
        {Case{"form right, pointer left", right, left}, Case{"form left, pointer right", left, right}}) {
        SCOPED_TRACE(each.name);
        showFormOn(*each.form);
        movePointerTo(*each.pointer);
        const auto main = screens->mainScreen();
        ASSERT_TRUE(main.has_value());
        EXPECT_EQ(main->name, each.form->name());
        EXPECT_EQ(main->frame, screens->fromQt(each.form->geometry()));
    }

    // With no window holding the keyboard, the pointer tells where the user is.
    delete std::exchange(form, nullptr);
    for (QScreen* pointer : {left, right}) {
        movePointerTo(*pointer);
        ASSERT_TRUE(waitFor(
            [&] {
                const auto main = screens->mainScreen();
                return main && main->name == pointer->name();
            },
            "the pointer's screen once the keyboard's window is gone"));
    }
}

// The real program on two monitors of different scales, as QT_SCREEN_SCALE_FACTORS gives them: the
// right one twice the left one's pixels at twice the scale, so that a panel keeps its size in points
// from one to the other and only its size in pixels changes.
class PanelOnMonitorsAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("xrandr", "xdotool", "xclip");
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        const QSize left(size.width() / 3, size.height() / 2);
        std::string why;
        if (!monitors.cut(QRect(QPoint(0, 0), left), QRect(QPoint(left.width(), 0), left * 2), &why))
            GTEST_SKIP() << why;
        leftCentre = QPoint(left.width() / 2, left.height() / 2);
        rightCentre = QPoint(left.width() * 2, left.height());
        qputenv("QT_SCREEN_SCALE_FACTORS", "gloamer-left=1;gloamer-right=2");
        launch(home.path() + QStringLiteral("/run"));
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    }

    // The panel's X window, once it shows.
    std::optional<QString> panelWindow() const
    {
        for (const QString& id : visibleWindows(app.process.processId()))
            if (xdotool({"getwindowname", id}) == QLatin1String("Gloamer"))
                return id;
        return std::nullopt;
    }

    // With the pointer on a monitor and no window holding the keyboard, the panel opens there.
    void openPanelAt(const QPoint& where)
    {
        xdotool({"mousemove", QString::number(where.x()), QString::number(where.y())});
        xdotool({"key", "--clearmodifiers", "super+d"});
        ASSERT_TRUE(waitFor([&] { return panelWindow().has_value(); }, "the panel showing"));
    }

    static QRect frameOf(const QString& window)
    {
        QHash<QString, int> values;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
    }

    // What of a window the X server shows and lets clicks reach: its bounding shape.
    static QRegion boundingShape(const QString& window)
    {
        Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles
            = XShapeGetRectangles(display, Window(window.toULong()), ShapeBounding, &count, &ordering);
        QRegion shape;
        for (int i = 0; i < count; ++i)
            shape += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
        if (rectangles)
            XFree(rectangles);
        return shape;
    }

    // The panel's shape covers the window but for its rounded corners.
    static testing::AssertionResult shapedWhole(const QString& window)
    {
        const QRect frame = frameOf(window);
        const QRect shape = boundingShape(window).boundingRect();
        if (!frame.isEmpty() && shape.width() >= frame.width() - 1 && shape.height() >= frame.height() - 1)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "window " << frame.width() << "x" << frame.height() << ", shape "
                                           << shape.width() << "x" << shape.height();
    }

    SplitMonitors monitors;
    QPoint leftCentre;
    QPoint rightCentre;
};

TEST_F(PanelOnMonitorsAppTest, ThePanelIsShapedWholeOnAMonitorOfAnotherScaleAndGoesWithIt)
{
    // First shown on the left monitor at scale 1, then on the right one at scale 2.
    ASSERT_NO_FATAL_FAILURE(openPanelAt(leftCentre));
    const QString window = *panelWindow();
    const QRect onLeft = frameOf(window);
    EXPECT_TRUE(shapedWhole(window));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !panelWindow(); }, "the panel hiding"));

    ASSERT_NO_FATAL_FAILURE(openPanelAt(rightCentre));
    QRect onRight;
    ASSERT_TRUE(waitFor(
        [&] {
            onRight = frameOf(*panelWindow());
            return onRight.x() >= monitors.half() && onRight.width() > onLeft.width() * 3 / 2;
        },
        "the panel on the right monitor at twice the pixels"));
    EXPECT_TRUE(waitFor([&] { return bool(shapedWhole(window)); }, "the shape following the scale"))
        << shapedWhole(window).message();

    // The monitor unplugged while the panel shows on it: the panel does not stay where no monitor is.
    ASSERT_TRUE(monitors.removeRight());
    EXPECT_TRUE(waitFor([&] { return !panelWindow(); }, "the panel leaving the monitor that went"));
}

} // namespace
