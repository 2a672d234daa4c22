#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <functional>

#include "design/GloamerMark.h"
#include "design/Semantic.h"
#include "support/MarkContrast.h"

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

TEST(GloamerMarkTray, TintedForTheTrayBackgroundAndRingedInTheOtherTint)
{
    const QImage light = GloamerMark::trayImage(18, ColorScheme::light);
    const QImage dark = GloamerMark::trayImage(18, ColorScheme::dark);
    EXPECT_EQ(light.size(), QSize(18, 18));
    EXPECT_EQ(GloamerMark::trayTint(ColorScheme::light), Semantic::textPrimary.light.color());
    EXPECT_EQ(GloamerMark::trayTint(ColorScheme::dark), Semantic::textPrimary.dark.color());
    // Two colours: the scheme's tint inside, the other scheme's around it; only coverage varies.
    const QRgb tint = GloamerMark::trayTint(ColorScheme::dark).rgb() & 0xffffff;
    const QRgb lightTint = GloamerMark::trayTint(ColorScheme::light).rgb() & 0xffffff;
    int inside = 0;
    int around = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            const QColor c = dark.pixelColor(x, y);
            if (c.alpha() != 255)
                continue;
            const QRgb rgb = c.rgb() & 0xffffff;
            inside += rgb == tint;
            around += rgb == lightTint;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_GT(around, 5);
    EXPECT_EQ(light.pixelColor(9, 14).rgb() & 0xffffff, lightTint) << "the light scheme's tint inside";
    EXPECT_FALSE(GloamerMark::trayIcon(ColorScheme::light).availableSizes().isEmpty());
}

// A tray shows the icon on the panel's own ground, whatever the desktop's scheme: the mark's edge stands
// 3:1 from dark panels and light ones, at every size a tray asks for, whichever scheme it was drawn for.
TEST(GloamerMarkTray, StandsOutFromDarkAndLightPanels)
{
    // LXDE's default panel, 26 pixels tall: lxpanel's background.png, top to bottom.
    static const QList<QRgb> lxde{0xff000000, 0xffa3a3a3, 0xff6c6c6c, 0xff626262, 0xff595959, 0xff525252,
        0xff484848, 0xff3f3f3f, 0xff383838, 0xff323232, 0xff2c2c2c, 0xff262626, 0xff040404, 0xff090909,
        0xff0f0f0f, 0xff161616, 0xff1d1d1d, 0xff252525, 0xff2c2c2c, 0xff353535, 0xff3e3e3e, 0xff474747,
        0xff505050, 0xff5a5a5a, 0xff636363, 0xff8b8b8b};
    struct Panel {
        const char* name;
        std::function<QRgb(int size, int y)> ground;
    };
    const Panel panels[] = {
        {"LXDE's default", [](int size, int y) { return lxde[std::clamp((26 - size) / 2 + y, 0, 25)]; }},
        {"BlackMATE", [](int, int) { return QRgb(0xff3b3b3e); }},
        {"black", [](int, int) { return QRgb(0xff000000); }},
        {"white", [](int, int) { return QRgb(0xffffffff); }},
        {"GNOME Flashback's light grey", [](int, int) { return QRgb(0xfff6f5f4); }},
        {"Menta's grey", [](int, int) { return QRgb(0xffd6d6d6); }},
    };
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const int size : {16, 22, 24, 32}) {
            const QImage mark = GloamerMark::trayImage(size, scheme);
            for (const Panel& panel : panels) {
                QImage shown(size, size, QImage::Format_ARGB32_Premultiplied);
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        shown.setPixel(x, y, panel.ground(size, y));
                QPainter(&shown).drawImage(0, 0, mark);
                const double contrast
                    = test::edgeContrast(shown, [&](int, int y) { return panel.ground(size, y); });
                EXPECT_GE(contrast, 3.0) << "on " << panel.name << " panel, " << size << " px, drawn for the "
                                         << (scheme == ColorScheme::dark ? "dark" : "light") << " scheme";
            }
        }
    }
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
