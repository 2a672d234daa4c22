#include "panel/ClipboardPanel.h"
#include "design/PanelWindow.h"
#include "settings/SettingsPanel.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "support/TestSupport.h"

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

template <typename Panel> class PanelEscapeTest : public ::testing::Test {
};

using PanelTypes = ::testing::Types<ClipboardPanel, SettingsPanel>;
TYPED_TEST_SUITE(PanelEscapeTest, PanelTypes);

TYPED_TEST(PanelEscapeTest, EscapeCallsOnCancelEvenFromAFocusedTextField)
{
    TypeParam panel;
    auto* field = new QLineEdit;
    panel.setContent(field);
    int cancels = 0;
    panel.onCancel = [&] { ++cancels; };

    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(cancels, 2);
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(field->text(), "a");
}

TEST(PanelWindowTest, WindowKindsMatchTheirRoles)
{
    ClipboardPanel clipboard;
    SettingsPanel settings;
    for (QWidget* w : {static_cast<QWidget*>(&clipboard), static_cast<QWidget*>(&settings)}) {
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(w->windowType(), Qt::Tool);
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    }
    EXPECT_TRUE(clipboard.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(settings.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(PanelWindowTest, MaskRoundsTheCornersAndFollowsTheSize)
{
    ClipboardPanel panel;
    panel.setContent(new QWidget);
    panel.resize(1488, 318);
    panel.show();
    QCoreApplication::processEvents();
    const QRegion mask = panel.mask();
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_FALSE(mask.contains(QPoint(1486, 316)));
    EXPECT_TRUE(mask.contains(QPoint(24, 2)));
    EXPECT_TRUE(mask.contains(QPoint(744, 159)));
    EXPECT_TRUE(mask.contains(QPoint(1487, 159)));

    panel.resize(600, 200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.mask().contains(QPoint(1000, 100)));
    EXPECT_TRUE(panel.mask().contains(QPoint(599, 100)));
    EXPECT_FALSE(panel.mask().contains(QPoint(598, 198)));
    // The hosted content carries the same shape.
    EXPECT_FALSE(panel.content()->mask().isEmpty());
}

TEST(PanelWindowTest, TakenContentLeavesTheWindowForNewContent)
{
    SettingsPanel panel;
    EXPECT_EQ(panel.takeContent(), nullptr);
    auto* field = new QLineEdit;
    panel.setContent(field);
    panel.resize(400, 200);
    panel.show();
    const WId native = panel.winId();
    std::unique_ptr<QWidget> taken(panel.takeContent());
    EXPECT_EQ(taken.get(), field);
    EXPECT_EQ(taken->parentWidget(), nullptr);
    EXPECT_FALSE(taken->isVisible());
    EXPECT_EQ(panel.content(), nullptr);
    EXPECT_EQ(panel.focusProxy(), nullptr);

    auto* next = new QLineEdit;
    panel.setContent(next);
    EXPECT_EQ(panel.content(), next);
    EXPECT_EQ(panel.focusProxy(), next);
    EXPECT_EQ(panel.layout()->count(), 1);
    EXPECT_EQ(panel.winId(), native);
}

class ClipboardPanelFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.setContent(new QLineEdit);
        panel.onCancel = [this] { ++cancels; };
        panel.setGeometry(0, 0, 400, 200);
        other.setGeometry(500, 0, 200, 200);
    }

    static bool activate(QWidget& w)
    {
        w.show();
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    }

    ClipboardPanel panel;
    QWidget other;
    int cancels = 0;
};

TEST_F(ClipboardPanelFocusTest, FocusMovingToAnotherWindowOfTheApplicationKeepsThePanel)
{
    ASSERT_TRUE(activate(panel));
    EXPECT_TRUE(panel.appHoldsKey());
    ASSERT_TRUE(activate(other));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.appHoldsKey());
    EXPECT_EQ(cancels, 0);
}

TEST_F(ClipboardPanelFocusTest, FocusLeavingTheApplicationCancels)
{
    ASSERT_TRUE(activate(panel));
    // What the platform reports when the user clicks into another application.
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(cancels, 0); // decided one turn of the event loop later
    ASSERT_TRUE(waitFor([&] { return cancels == 1; }, "the panel cancels"));
    EXPECT_FALSE(panel.appHoldsKey());
}

TEST_F(ClipboardPanelFocusTest, PickerClosingRegainsOrCancelsOnlyWhenNoWindowHoldsFocus)
{
    panel.show();
    ASSERT_TRUE(activate(other));
    panel.regainKeyAfterPickerClosed(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels, 0); // another window of the application holds focus

    QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    cancels = 0;
    panel.regainKeyAfterPickerClosed(true);
    ASSERT_TRUE(waitFor([&] { return panel.isActiveWindow(); }, "the panel takes keyboard focus"));
    EXPECT_EQ(cancels, 0);
}

TEST_F(ClipboardPanelFocusTest, PickerClosedByAClickElsewhereCancels)
{
    ASSERT_TRUE(activate(panel));
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(waitFor([&] { return cancels == 1; }, "the panel cancels"));
    panel.regainKeyAfterPickerClosed(false);
    ASSERT_TRUE(waitFor([&] { return cancels == 2; }, "the panel cancels again"));
}

TEST(ClipboardPanelTest, DeferredWorkFindingThePanelGoneDoesNothing)
{
    int cancels = 0;
    {
        ClipboardPanel panel;
        panel.onCancel = [&] { ++cancels; };
        panel.regainKeyAfterPickerClosed(false);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels, 0);
}

} // namespace
