#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <array>

#include "design/RGBA.h"
#include "platform/Appearance.h"

class QPainter;

namespace gloamer {

// The brand mark: three stacked rounded scoops of decreasing width, blue, yellow and pink from the
// bottom up, drawn in code on a 120-unit square canvas scaled to the space given.
namespace GloamerMark {

enum class Style {
    color, // for dark backgrounds
    colorOnLight, // deeper colours for light backgrounds
    monochrome, // every scoop in one given colour
};

inline constexpr double canvas = 120;

struct Scoop {
    QRectF rect; // canvas units, y down
    double topRadius = 0;
    double bottomRadius = 0;
    RGBA color;
    RGBA colorOnLight;
    bool operator==(const Scoop&) const = default;
};

// The three scoops in drawing order (bottom, middle, top). `tighten` shortens each scoop by that many
// units about its centre, down to a height of 2.
std::array<Scoop, 3> scoops(double tighten);

struct Radii {
    double top = 0;
    double bottom = 0;
    bool operator==(const Radii&) const = default;
};
// Radii that fit a w x h scoop: together never taller than it, neither more than half its width.
Radii fittedRadii(const QSizeF& size, double topRadius, double bottomRadius);

// The outline of one scoop in `rect`, with its radii fitted.
QPainterPath scoopPath(const QRectF& rect, double topRadius, double bottomRadius);

// The largest square that fits `offered`, centred in it.
QRectF markSquare(const QRectF& offered);

// Draws the mark in the largest square of `offered`. `monochromeColor` is used by `monochrome`.
void paint(
    QPainter& painter, const QRectF& offered, Style style, double tighten, const QColor& monochromeColor = Qt::black);

// The tray mark: a one-colour image at tighten 3, tinted for a light or dark tray (Linux trays do
// not tint template images themselves) and ringed `trayRing` pixels wide in the other tint, so it
// shows on a panel of either kind. `trayIcon` holds renditions from 16 to 64 pixels.
inline constexpr double trayTighten = 3;
inline constexpr int trayPoints = 18;
QColor trayTint(ColorScheme trayBackground);
QImage trayImage(int pixels, ColorScheme trayBackground);
double trayRing(int pixels);
QIcon trayIcon(ColorScheme trayBackground);

} // namespace GloamerMark

// The app-icon tile: a rounded dark square with a faint edge and the colour mark in its middle.
namespace GloamerIconTile {

inline constexpr double cornerFraction = 0.25;
inline constexpr double markFraction = 0.625;

// Draws the tile in the largest square of `offered`.
void paint(QPainter& painter, const QRectF& offered);
QImage image(int pixels, qreal devicePixelRatio = 1);
// The tile as an SVG document `points` square: the application's icon in desktop menus.
QByteArray svg(int points = 128);

} // namespace GloamerIconTile

// The mark as a widget; its accessible name is the product name.
class GloamerMarkView : public QWidget {
    Q_OBJECT
public:
    explicit GloamerMarkView(
        GloamerMark::Style style = GloamerMark::Style::color, double tighten = 0, QWidget* parent = nullptr);

    void setStyle(GloamerMark::Style style);
    void setTighten(double tighten);
    GloamerMark::Style markStyle() const { return m_style; }
    double tighten() const { return m_tighten; }

    QSize sizeHint() const override { return QSize(40, 40); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GloamerMark::Style m_style;
    double m_tighten;
};

// The tile as a widget, decorative (no accessible name).
class GloamerIconTileView : public QWidget {
    Q_OBJECT
public:
    explicit GloamerIconTileView(int size = 64, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

} // namespace gloamer
