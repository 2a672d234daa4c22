#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include "design/ClipboardPanelSurface.h"
#include "design/Layout.h"
#include "design/Motion.h"
#include "design/Semantic.h"

using namespace gloamer;

namespace {

TEST(LayoutTest, CentredFrames)
{
    // The half point stays: no rounding.
    EXPECT_EQ(Layout::centeredFrame(QSizeF(760, 600), QRectF(0, 0, 1920, 1055)), QRectF(580, 227.5, 760, 600));
    // No screen at all: the 1440 x 900 stand-in.
    EXPECT_EQ(Layout::centeredFrame(QSizeF(480, 190), std::nullopt), QRectF(480, 355, 480, 190));
    // Too wide: overhangs both sides equally.
    EXPECT_EQ(Layout::centeredFrame(QSizeF(2000, 100), QRectF(0, 0, 1920, 1080)), QRectF(-40, 490, 2000, 100));
    // A second screen to the right keeps its own origin.
    EXPECT_EQ(Layout::centeredFrame(QSizeF(100, 100), QRectF(1920, 0, 1280, 1024)), QRectF(2510, 462, 100, 100));
    // Whatever screen the platform offers, the frame is centred on it.
    const QRectF onScreen = Layout::centeredFrame(QSizeF(300, 200));
    EXPECT_EQ(onScreen.size(), QSizeF(300, 200));
}

TEST(MotionTest, EaseOutCurves)
{
    const QEasingCurve curve = Motion::easingCurve(Motion::Curve::easeOut);
    EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-9);
    EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-9);
    // Ease-out: ahead of linear early on.
    EXPECT_GT(curve.valueForProgress(0.25), 0.3);
}

struct SurfaceCase {
    const char* name;
    double setting;
    AppearanceState appearance;
    ClipboardPanelSurface::Kind expected;
};

class SurfaceKind : public ::testing::TestWithParam<SurfaceCase> { };

TEST_P(SurfaceKind, FollowsSettingAndAccessibility)
{
    const SurfaceCase& c = GetParam();
    const auto kind = ClipboardPanelSurface::forSetting(c.setting, c.appearance).kind();
    EXPECT_EQ(kind.type, c.expected.type);
    EXPECT_NEAR(kind.opacity, c.expected.opacity, 5e-5);
}

using Kind = ClipboardPanelSurface::Kind;
constexpr AppearanceState kPlain{};
constexpr AppearanceState kContrast{ColorScheme::light, true};
constexpr AppearanceState kReduce{ColorScheme::dark, false, true};
constexpr AppearanceState kBoth{ColorScheme::light, true, true};

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceKind,
    ::testing::Values(SurfaceCase{"default_setting", 0.5, kPlain, Kind::translucent(0.7633)},
        SurfaceCase{"lowest_setting", 0.15, kPlain, Kind::translucent(0.6)},
        SurfaceCase{"highest_setting", 0.9, kPlain, Kind::translucent(0.95)},
        SurfaceCase{"below_range", 0.05, kPlain, Kind::translucent(0.6)},
        SurfaceCase{"above_range", 1.0, kPlain, Kind::translucent(0.95)},
        SurfaceCase{"point_three", 0.3, kPlain, Kind::translucent(0.67)},
        SurfaceCase{"not_a_number", std::numeric_limits<double>::quiet_NaN(), kPlain, Kind::translucent(0.6)},
        SurfaceCase{"increased_contrast", 0.2, kContrast, Kind::translucent(0.95)},
        SurfaceCase{"reduce_transparency", 0.5, kReduce, Kind::opaque()},
        SurfaceCase{"reduce_transparency_wins_over_contrast", 0.5, kBoth, Kind::opaque()}),
    [](const ::testing::TestParamInfo<SurfaceCase>& info) { return std::string(info.param.name); });

QImage renderSurface(const ClipboardPanelSurface& surface, const AppearanceState& appearance)
{
    QImage image(200, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    surface.paint(painter, QRectF(0, 0, 200, 120), appearance);
    return image;
}

TEST(SurfacePaint, TintOpaqueAndEdge)
{
    const AppearanceState dark{ColorScheme::dark};
    const QImage translucent = renderSurface(ClipboardPanelSurface::forSetting(0.5, dark), dark);
    // Outside the rounded corner nothing is drawn.
    EXPECT_EQ(qAlpha(translucent.pixel(0, 0)), 0);
    // Inside: the panel tint at the computed opacity.
    const QColor middle = translucent.pixelColor(100, 60);
    EXPECT_NEAR(middle.alphaF(), 0.7633, 0.01);
    const QColor tint = Semantic::panelTint.color(dark);
    EXPECT_NEAR(middle.red(), tint.red(), 1);
    EXPECT_NEAR(middle.green(), tint.green(), 1);
    EXPECT_NEAR(middle.blue(), tint.blue(), 1);

    const AppearanceState reduce{ColorScheme::light, false, true};
    const QImage opaque = renderSurface(ClipboardPanelSurface::forSetting(0.5, reduce), reduce);
    EXPECT_EQ(opaque.pixelColor(100, 60), Semantic::windowBackground.color(reduce));

    // The edge lies inside the outline: it marks the outermost pixel row, never beyond the shape.
    const QRectF rect(0, 0, 200, 120);
    const QPainterPath edge = ClipboardPanelSurface::edgePath(rect);
    EXPECT_TRUE(ClipboardPanelSurface::shape(rect).contains(edge));
    EXPECT_EQ(edge.boundingRect(), rect.adjusted(0.5, 0.5, -0.5, -0.5));
    EXPECT_NE(opaque.pixelColor(100, 0), opaque.pixelColor(100, 60));
}

TEST(SurfacePaint, PiecedFromTheSmallRenderMatchesTheDirectDrawing)
{
    const AppearanceState dark{ColorScheme::dark};
    const AppearanceState contrast{ColorScheme::light, true, false};
    const AppearanceState reduce{ColorScheme::light, false, true};
    struct Look {
        ClipboardPanelSurface surface;
        AppearanceState appearance;
    };
    const Look looks[] = {{ClipboardPanelSurface::forSetting(0.5, AppearanceState{}), AppearanceState{}},
        {ClipboardPanelSurface::forSetting(0.3, dark), dark}, {ClipboardPanelSurface::forSetting(0.5, contrast), contrast},
        {ClipboardPanelSurface::forSetting(0.5, reduce), reduce}};
    const QSize sizes[] = {QSize(1488, 318), QSize(1000, 318), QSize(77, 77), QSize(78, 500), QSize(301, 91)};
    for (const Look& look : looks) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage slice = look.surface.renderSlice(look.appearance, ratio);
            for (const QSize& size : sizes) {
                QImage direct(size * ratio, QImage::Format_ARGB32_Premultiplied);
                direct.setDevicePixelRatio(ratio);
                direct.fill(Qt::transparent);
                QImage pieced = direct;
                {
                    QPainter painter(&direct);
                    look.surface.paint(painter, QRectF(QPointF(0, 0), size), look.appearance);
                }
                {
                    QPainter painter(&pieced);
                    ASSERT_TRUE(ClipboardPanelSurface::paintSliced(painter, QRect(QPoint(0, 0), size), slice));
                }
                EXPECT_TRUE(pieced == direct) << size.width() << "x" << size.height() << " at " << ratio;
            }
        }
    }

    // Smaller than the slice, or at a fractional ratio, the pieces cannot line up: nothing is drawn.
    const Look& plain = looks[0];
    QImage image(QSize(400, 60), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_FALSE(ClipboardPanelSurface::paintSliced(painter, QRect(0, 0, 400, 60), plain.surface.renderSlice(plain.appearance, 1)));
    EXPECT_FALSE(ClipboardPanelSurface::paintSliced(painter, QRect(0, 0, 400, 60), QImage()));
    EXPECT_FALSE(
        ClipboardPanelSurface::paintSliced(painter, QRect(0, 0, 300, 300), plain.surface.renderSlice(plain.appearance, 1.5)));
    painter.end();
    EXPECT_EQ(image.pixel(200, 30), 0u);
}

} // namespace
