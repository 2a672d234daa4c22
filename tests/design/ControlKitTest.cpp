#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "design/Semantic.h"
#include "design/SettingsHoverButtonStyle.h"
#include "design/TextAlert.h"
#include "platform/sim/SimulatedAppearance.h"
#include "support/TestAnimationDriver.h"

using namespace gloamer;

namespace {

QColor centrePixel(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.pixelColor(widget.width() / 2, widget.height() / 2);
}

TEST(SettingsHoverButtonTest, HoverColourWhileHoveredOrPressed)
{
    SimulatedAppearance appearance;
    // Opaque tokens, so the sampled pixel is the token itself.
    SettingsHoverButtonStyle style{
        SettingsHoverButtonStyle::Shape::circle, Semantic::groupBackground, Semantic::accentFill};
    SettingsHoverButton button(style, &appearance);
    button.resize(24, 24);
    const QColor rest = Semantic::groupBackground.color(appearance.current());
    const QColor hover = Semantic::accentFill.color(appearance.current());

    EXPECT_EQ(centrePixel(button), rest);
    QEnterEvent enter(QPointF(12, 12), QPointF(12, 12), QPointF(12, 12));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(centrePixel(button), hover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(centrePixel(button), rest);
    button.setDown(true);
    EXPECT_EQ(centrePixel(button), hover);
}

TEST(SettingsHoverButtonTest, TheWholeShapeTakesClicksAndNothingOutsideIt)
{
    struct Case {
        SettingsHoverButtonStyle::Shape shape;
        QSize size;
        QPoint point;
        bool hits;
    };
    const Case cases[] = {
        {SettingsHoverButtonStyle::Shape::circle, {24, 24}, {12, 12}, true},
        {SettingsHoverButtonStyle::Shape::circle, {24, 24}, {1, 1}, false}, // corner outside the circle
        {SettingsHoverButtonStyle::Shape::capsule, {80, 20}, {3, 10}, true},
        {SettingsHoverButtonStyle::Shape::capsule, {80, 20}, {1, 1}, false}, // (0, 0) would mean the centre to QTest
        {SettingsHoverButtonStyle::Shape::roundedRect, {80, 20}, {2, 10}, true},
    };
    SimulatedAppearance appearance;
    for (const Case& c : cases) {
        SettingsHoverButton button({c.shape, Semantic::controlFill, Semantic::controlFillHover}, &appearance);
        button.resize(c.size);
        button.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(clicked.count(), c.hits ? 1 : 0) << int(c.shape) << " at " << c.point.x() << "," << c.point.y();
    }
}

TEST(TextAlertTest, WindowModalTransientAndReportsTheField)
{
    QWidget panel(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel.resize(400, 200);
    panel.show();
    std::optional<TextAlert::Result> result;
    TextAlert* alert = TextAlert::open(&panel,
        {.title = QStringLiteral("New Tag"),
            .field = QStringLiteral("Tag name"),
            .defaultButton = QStringLiteral("Create")},
        [&](const TextAlert::Result& r) { result = r; });
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), &panel);
    EXPECT_TRUE(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(alert->field()->placeholderText(), QStringLiteral("Tag name"));
    alert->field()->setText(QStringLiteral(" Work "));
    alert->button(TextAlert::Choice::defaultButton)->click();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->choice, TextAlert::Choice::defaultButton);
    EXPECT_EQ(result->text, QStringLiteral(" Work "));
    EXPECT_TRUE(panel.isVisible());
}

TEST(TextAlertTest, EscapeCancelsOnce)
{
    QWidget panel;
    panel.show();
    int calls = 0;
    std::optional<TextAlert::Result> result;
    TextAlert* alert = TextAlert::open(&panel,
        {.title = QStringLiteral("Delete Folder?"), .destructiveButton = QStringLiteral("Delete")},
        [&](const TextAlert::Result& r) {
            ++calls;
            result = r;
        });
    EXPECT_EQ(alert->field(), nullptr);
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result->choice, TextAlert::Choice::cancel);
}

TEST(TestAnimationDriverTest, AnimationsMoveOnlyWhenAdvanced)
{
    test::TestAnimationDriver driver;
    QWidget widget;
    QPropertyAnimation animation(&widget, "pos");
    animation.setDuration(180);
    animation.setStartValue(QPoint(0, 0));
    animation.setEndValue(QPoint(0, 180));
    animation.start();
    driver.advance(0);
    EXPECT_EQ(widget.pos(), QPoint(0, 0));
    driver.advance(90);
    EXPECT_EQ(widget.pos(), QPoint(0, 90));
    driver.advance(90);
    EXPECT_EQ(widget.pos(), QPoint(0, 180));
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
}

} // namespace
