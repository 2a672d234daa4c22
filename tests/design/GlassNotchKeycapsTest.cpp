#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/AppFont.h"
#include "design/GlassPanel.h"
#include "design/Keycaps.h"
#include "design/NotchShape.h"
#include "design/Palette.h"
#include "support/TestEnvironment.h"

using namespace gloamer;

namespace {

struct GlassCase {
    const char* name;
    GlassPanel glass;
    double painted;
};

class GlassFill : public ::testing::TestWithParam<GlassCase> { };

TEST_P(GlassFill, OpacityFollowsTheCallerAndTheBlurStandIn)
{
    EXPECT_NEAR(GetParam().glass.paintedFillOpacity(), GetParam().painted, 5e-5);
}

INSTANTIATE_TEST_SUITE_P(GlassPanelTest, GlassFill,
    ::testing::Values(GlassCase{"FillAllAtTheDefaultSetting", {0.5, true}, 0.7633},
        GlassCase{"OnboardingBlurred", {0.86, true}, 0.9313}, GlassCase{"OpaqueUnblurred", {1.0, false}, 1.0},
        GlassCase{"HalfUnblurred", {0.5, false}, 0.5}, GlassCase{"AboveOneIsOpaque", {3.0, false}, 1.0},
        GlassCase{"BlurredFullSettingStaysTranslucent", {1.0, true}, 0.95}),
    [](const auto& info) { return std::string(info.param.name); });

QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(GlassPanelTest, EdgeIsDrawnOverTheContentAndCornersStayClear)
{
    GlassPanelWidget panel;
    panel.setGlass({0.5, false});
    panel.resize(200, 120);
    auto* layout = new QVBoxLayout(&panel);
    // Content reaching the sides at mid-height, clear of the corners.
    layout->setContentsMargins(0, 30, 0, 30);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::red);
    content->setPalette(palette);
    layout->addWidget(content);
    panel.show();
    const QImage image = render(panel);

    // Outside the rounded corner: the window's clear background.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    // The edge at the left side's middle lies over the red content: lighter in blue and green.
    const QColor edge = image.pixelColor(0, 60);
    EXPECT_GT(edge.green(), 20);
    EXPECT_GT(edge.blue(), 20);
    EXPECT_EQ(image.pixelColor(100, 60), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(1, 60).red(), 255);
}

TEST(GlassPanelTest, UnblurredFillShowsWhatLiesBehindThroughItsOpacity)
{
    GlassPanelWidget panel;
    panel.setGlass({0.5, false});
    panel.resize(200, 120);
    const QImage image = render(panel);
    EXPECT_NEAR(qAlpha(image.pixel(100, 60)), 128, 1);
    const QColor base = Palette::panelBase.color();
    const QColor centre = QColor::fromRgba(image.pixel(100, 60)); // premultiplied: half of the base
    EXPECT_NEAR(centre.red(), base.red() / 2, 1);
}

TEST(NotchShapeTest, TopSpansTheWidthAndTheBodyIsInset)
{
    const NotchShape shape{10, 20};
    const QRectF rect(0, 0, 190, 44);
    const QPainterPath path = shape.path(rect);
    EXPECT_EQ(path.boundingRect(), rect);
    struct Probe {
        QPointF point;
        bool inside;
    };
    for (const Probe& probe : {Probe{{95, 22}, true}, Probe{{5, 0.5}, true}, // the flare reaches out along the top edge
             Probe{{3, 5}, false}, Probe{{3, 20}, false}, // beside the body, below the flare
             Probe{{12, 20}, true}, Probe{{11, 43}, false}, // the bottom corner is rounded away
             Probe{{186, 20}, false}, Probe{{178, 20}, true}})
        EXPECT_EQ(path.contains(probe.point), probe.inside) << probe.point.x() << "," << probe.point.y();
}

TEST(NotchShapeTest, RadiiShrinkToHalfANarrowWidth)
{
    const QPainterPath path = NotchShape{10, 20}.path(QRectF(0, 0, 16, 30));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 16, 30));
    EXPECT_TRUE(path.contains(QPointF(8, 3)));
}

class KeycapsTest : public ::testing::Test {
protected:
    FontLibrary fonts{test::stagedFonts()};
};

TEST_F(KeycapsTest, WidthsFollowTheTextWithAMinimum)
{
    const QFontMetricsF metrics(Keycaps::font(fonts));
    // A narrow symbol still makes a square-ish cap.
    EXPECT_EQ(Keycaps::keycapWidth(fonts, QStringLiteral("I")), 19);
    const QString wide = QStringLiteral("Space");
    EXPECT_EQ(Keycaps::keycapWidth(fonts, wide), std::ceil(metrics.horizontalAdvance(wide)) + 12);
    const QStringList chord{QStringLiteral("Shift"), QStringLiteral("Super"), QStringLiteral("V")};
    double sum = 0;
    for (const QString& s : chord)
        sum += Keycaps::keycapWidth(fonts, s);
    EXPECT_EQ(Keycaps::totalWidth(fonts, chord), sum + 6);
    EXPECT_EQ(Keycaps::totalWidth(fonts, {}), 0);
}

TEST_F(KeycapsTest, WidgetIsAsLargeAsItsCaps)
{
    KeycapsWidget widget(fonts, {QStringLiteral("Ctrl"), QStringLiteral("V")});
    EXPECT_EQ(
        widget.sizeHint(), QSize(int(std::ceil(Keycaps::totalWidth(fonts, widget.symbols()))), int(Keycaps::height)));
}

TEST(AppFontSizes, FractionalSizesAreAskedForExactly)
{
    // The offscreen screen resolves points at 96 DPI. (Geist's header asks FreeType for whole pixels
    // per em, so the glyphs themselves come out at the nearest whole size.)
    FontLibrary fonts{test::stagedFonts()};
    for (double size : {8.5, 11.5, 12.5}) {
        const QFont font = fonts.ui(size, FontWeight::semibold);
        EXPECT_DOUBLE_EQ(font.pointSizeF() * 96 / 72, size);
    }
    EXPECT_EQ(fonts.ui(13, FontWeight::regular).pixelSize(), 13);
}

} // namespace
