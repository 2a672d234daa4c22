#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "design/GloamerMark.h"
#include "design/Semantic.h"

using namespace gloamer;

namespace {

TEST(GloamerMarkGeometry, FullMarkSpansTheCanvasWithFourUnitGaps)
{
    const auto s = GloamerMark::scoops(0);
    EXPECT_EQ(s[0].rect, QRectF(10, 80, 100, 26));
    EXPECT_EQ(s[1].rect, QRectF(22, 48, 76, 28));
    EXPECT_EQ(s[2].rect, QRectF(34, 14, 52, 30));
    for (const auto& scoop : s)
        EXPECT_DOUBLE_EQ(scoop.rect.center().x(), 60);
    // The bottom scoop asks for 24 at the top and 10 at the bottom; 26 units tall, it fits 16 and 10.
    EXPECT_EQ(s[0].topRadius, 24);
    EXPECT_EQ(s[0].bottomRadius, 10);
    EXPECT_EQ(
        GloamerMark::fittedRadii(s[0].rect.size(), s[0].topRadius, s[0].bottomRadius), (GloamerMark::Radii{16, 10}));
    EXPECT_EQ(s[1].rect.top() - s[2].rect.bottom(), 4);
    EXPECT_EQ(s[0].rect.top() - s[1].rect.bottom(), 4);
    EXPECT_EQ(s[0].colorOnLight, RGBA::fromHex("4a86e8"));
    EXPECT_EQ(s[1].colorOnLight, RGBA::fromHex("d9a600"));
    EXPECT_EQ(s[2].colorOnLight, RGBA::fromHex("ec4c6d"));
}

TEST(GloamerMarkGeometry, TightenShortensAboutTheCentreAndFitsRadii)
{
    // The tray mark at tighten 3.
    const auto s = GloamerMark::scoops(3);
    EXPECT_EQ(s[0].rect.top(), 81.5);
    EXPECT_EQ(s[0].rect.bottom(), 104.5);
    const double heights[] = {23, 25, 27};
    const GloamerMark::Radii radii[] = {{13, 10}, {19, 6}, {22, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].rect.height(), heights[i]);
        EXPECT_EQ(GloamerMark::fittedRadii(s[i].rect.size(), s[i].topRadius, s[i].bottomRadius), radii[i]) << i;
    }
    // At tighten 30 every scoop bottoms out at 2 units with radii of 1.
    for (const auto& scoop : GloamerMark::scoops(30)) {
        EXPECT_EQ(scoop.rect.height(), 2);
        EXPECT_EQ(GloamerMark::fittedRadii(scoop.rect.size(), scoop.topRadius, scoop.bottomRadius),
            (GloamerMark::Radii{1, 1}));
    }
    // Narrow scoops: neither radius passes half the width, together never the height.
    EXPECT_EQ(GloamerMark::fittedRadii(QSizeF(10, 40), 24, 10), (GloamerMark::Radii{5, 5}));
    EXPECT_EQ(GloamerMark::fittedRadii(QSizeF(100, 6), 24, 10), (GloamerMark::Radii{3, 3}));
}

TEST(GloamerMarkGeometry, TakesTheLargestSquare)
{
    EXPECT_EQ(GloamerMark::markSquare(QRectF(0, 0, 240, 120)), QRectF(60, 0, 120, 120));
    EXPECT_EQ(GloamerMark::markSquare(QRectF(10, 10, 50, 80)), QRectF(10, 25, 50, 50));
}

TEST(GloamerMarkPaint, MonochromeUsesOneColourAndColourStylesTheirOwn)
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        GloamerMark::paint(painter, QRectF(0, 0, 120, 120), GloamerMark::Style::monochrome, 0, Qt::red);
    }
    // Scoop interiors (the centre of each) and the gaps between them.
    EXPECT_EQ(image.pixelColor(60, 93), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(60, 62), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(60, 29), QColor(Qt::red));
    EXPECT_EQ(qAlpha(image.pixel(60, 46)), 0);
    EXPECT_EQ(qAlpha(image.pixel(60, 78)), 0);
    EXPECT_EQ(qAlpha(image.pixel(11, 81)), 0); // outside the rounded top-left corner of the bottom scoop

    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        GloamerMark::paint(painter, QRectF(0, 0, 120, 120), GloamerMark::Style::colorOnLight, 0);
    }
    EXPECT_EQ(image.pixelColor(60, 93), RGBA::fromHex("4a86e8").color());
    EXPECT_EQ(image.pixelColor(60, 62), RGBA::fromHex("d9a600").color());
    EXPECT_EQ(image.pixelColor(60, 29), RGBA::fromHex("ec4c6d").color());
}

TEST(GloamerMarkTray, TintedForTheTrayBackground)
{
    const QImage light = GloamerMark::trayImage(18, ColorScheme::light);
    const QImage dark = GloamerMark::trayImage(18, ColorScheme::dark);
    EXPECT_EQ(light.size(), QSize(18, 18));
    EXPECT_EQ(GloamerMark::trayTint(ColorScheme::light), Semantic::textPrimary.light.color());
    EXPECT_EQ(GloamerMark::trayTint(ColorScheme::dark), Semantic::textPrimary.dark.color());
    // One colour: every drawn pixel has the tint's hue, only coverage varies.
    const QRgb tint = GloamerMark::trayTint(ColorScheme::dark).rgb() & 0xffffff;
    int drawn = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            const QColor c = dark.pixelColor(x, y);
            if (c.alpha() == 255) {
                EXPECT_EQ(c.rgb() & 0xffffff, tint);
                ++drawn;
            }
        }
    }
    EXPECT_GT(drawn, 20);
    EXPECT_FALSE(GloamerMark::trayIcon(ColorScheme::light).availableSizes().isEmpty());
}

TEST(GloamerIconTileTest, SixtyFourPointTile)
{
    const QImage tile = GloamerIconTile::image(64);
    EXPECT_EQ(tile.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0); // outside the rounded corner
    EXPECT_EQ(qAlpha(tile.pixel(32, 4)), 255); // ground
    // The mark: 40 points centred, so its bottom scoop (canvas y 80...106) sits at y 12 + 40 * 93 / 120.
    EXPECT_EQ(tile.pixelColor(32, 12 + 31), RGBA::fromHex("5e9eff").color());
}

TEST(GloamerIconTileTest, TheScalableIconDrawsTheTile)
{
    QSvgRenderer svg(GloamerIconTile::svg());
    ASSERT_TRUE(svg.isValid());
    const QImage drawn = GloamerIconTile::image(64);
    QImage rendered(64, 64, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    {
        QPainter painter(&rendered);
        svg.render(&painter, QRectF(0, 0, 64, 64));
    }
    // Antialiased edges may differ by a step or two; every pixel of ground and mark must agree.
    int differing = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb a = drawn.pixel(x, y), b = rendered.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8
                || std::abs(qBlue(a) - qBlue(b)) > 8 || std::abs(qAlpha(a) - qAlpha(b)) > 8)
                ++differing;
        }
    }
    EXPECT_LT(differing, 64 * 4) << "the SVG icon strays from the drawn tile in " << differing << " pixels";
}

} // namespace
