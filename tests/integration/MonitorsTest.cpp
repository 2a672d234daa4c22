#include "SplitMonitors.h"
#include "platform/linux/LiveScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "support/NeededPrograms.h"

#include <memory>

using namespace gloamer;
using gloamer::test::SplitMonitors;
using gloamer::test::waitFor;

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

} // namespace
