#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>

#include <map>
#include <utility>

#include "design/Symbols.h"
#include "platform/sim/SimulatedAppearance.h"

using namespace gloamer;

namespace {

TEST(SymbolsTest, EveryMappedSymbolDrawsInTheGivenColour)
{
    QSet<QString> names;
    for (const auto& entry : Symbols::mapping()) {
        const QString symbol = QString::fromLatin1(entry.symbol.data(), qsizetype(entry.symbol.size()));
        names.insert(symbol);
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ASSERT_TRUE(Symbols::paint(painter, QRectF(0, 0, 48, 48), symbol, QColor(0, 128, 255))) << symbol.toStdString();
        painter.end();
        int solid = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ++solid;
                    // Overlapping antialiased strokes may round a channel by one.
                    const QColor c = image.pixelColor(x, y);
                    EXPECT_TRUE(c.red() <= 1 && std::abs(c.green() - 128) <= 1 && c.blue() >= 254)
                        << symbol.toStdString() << " " << c.name().toStdString();
                }
        EXPECT_GT(solid, 30) << symbol.toStdString();
    }
    EXPECT_EQ(names.size(), qsizetype(Symbols::mapping().size()));
    for (const char* used : {"lock", "link", "phone", "envelope", "terminal", "globe", "xmark", "checkmark",
             "doc.on.clipboard", "text.alignleft", "number", "mappin.and.ellipse", "photo"})
        EXPECT_TRUE(Symbols::contains(QString::fromLatin1(used))) << used;
}

// A symbol is parsed once per colour and stroke: each later draw must still follow its own colour,
// opacity and stroke, whatever was drawn before it.
TEST(SymbolsTest, RepeatedDrawsFollowTheirOwnColourAndStroke)
{
    struct Draw {
        QColor colour;
        double stroke;
    };
    const auto draw = [](const Draw& d) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        EXPECT_TRUE(Symbols::paint(painter, QRectF(0, 0, 32, 32), u"chevron.right", d.colour, d.stroke));
        painter.end();
        int covered = 0;
        QColor solid;
        int strongest = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                covered += alpha > 0 ? 1 : 0;
                if (alpha > strongest) {
                    strongest = alpha;
                    solid = image.pixelColor(x, y);
                }
            }
        return std::pair{covered, solid};
    };
    const Draw table[] = {{QColor(255, 0, 0), 2}, {QColor(0, 0, 255), 2}, {QColor(255, 0, 0), 4},
        {QColor(0, 0, 255, 128), 2}, {QColor(255, 0, 0), 2}, {QColor(0, 0, 255), 4}};
    std::map<double, int> coverage;
    for (const Draw& d : table) {
        const auto [covered, solid] = draw(d);
        EXPECT_EQ(solid.rgb() & 0xffffff, d.colour.rgb() & 0xffffff) << d.colour.name().toStdString();
        EXPECT_NEAR(solid.alpha(), d.colour.alpha(), 2) << d.colour.name(QColor::HexArgb).toStdString();
        // The same stroke covers the same pixels in any colour; a wider one covers more.
        const auto [it, first] = coverage.emplace(d.stroke, covered);
        if (!first)
            EXPECT_EQ(it->second, covered) << d.stroke;
    }
    EXPECT_GT(coverage.at(4), coverage.at(2));
}

TEST(SymbolsTest, UnknownNameDrawsNothing)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_FALSE(Symbols::paint(painter, QRectF(0, 0, 16, 16), u"no.such.symbol", Qt::black));
    EXPECT_TRUE(Symbols::svg(u"no.such.symbol", Qt::black).isEmpty());
    EXPECT_TRUE(Symbols::pixmap(u"no.such.symbol", 16, Qt::black).isNull());
}

TEST(SymbolsTest, FilledDotIsFilled)
{
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ASSERT_TRUE(Symbols::paint(painter, QRectF(0, 0, 24, 24), u"circle.fill", Qt::green));
    painter.end();
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::green));
}

TEST(SimulatedAppearanceTest, SignalsOnlyRealChanges)
{
    SimulatedAppearance appearance;
    QSignalSpy spy(&appearance, &Appearance::changed);
    appearance.setColorScheme(ColorScheme::light);
    EXPECT_EQ(spy.count(), 0);
    appearance.setColorScheme(ColorScheme::dark);
    appearance.setIncreasedContrast(true);
    appearance.setReduceTransparency(true);
    appearance.setReduceMotion(true);
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(appearance.current(), (AppearanceState{ColorScheme::dark, true, true, true}));
    EXPECT_TRUE(appearance.isDark());
    appearance.setState(appearance.current());
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.last().at(0).value<AppearanceState>().reduceMotion, true);
}

} // namespace
