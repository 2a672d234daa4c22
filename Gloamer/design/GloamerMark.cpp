#include "design/GloamerMark.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>

#include "design/ContinuousCorners.h"
#include "design/Semantic.h"

namespace gloamer {

namespace GloamerMark {

std::array<Scoop, 3> scoops(double t)
{
    auto scoop = [t](double left, double top, double width, double height, double topR, double botR,
                     std::string_view color, std::string_view onLight) {
        return Scoop{QRectF(left, top + t / 2, width, std::max(height - t, 2.0)), topR, botR, RGBA::fromHex(color, 1),
            RGBA::fromHex(onLight, 1)};
    };
    return {
        scoop(10, 80, 100, 26, 24, 10, "5e9eff", "4a86e8"),
        scoop(22, 48, 76, 28, 26, 6, "ffd60a", "d9a600"),
        scoop(34, 14, 52, 30, 26, 5, "ff6482", "ec4c6d"),
    };
}

Radii fittedRadii(const QSizeF& size, double topRadius, double bottomRadius)
{
    const double w = size.width();
    const double h = size.height();
    const double top = std::min(h - std::min(h / 2, bottomRadius), std::min(w / 2, topRadius));
    const double bottom = std::min(h - top, std::min(w / 2, bottomRadius));
    return Radii{std::max(top, 0.0), std::max(bottom, 0.0)};
}

QPainterPath scoopPath(const QRectF& r, double topRadius, double bottomRadius)
{
    const Radii radii = fittedRadii(r.size(), topRadius, bottomRadius);
    const double t = radii.top;
    const double b = radii.bottom;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() - b);
    path.lineTo(r.left(), r.top() + t);
    path.arcTo(QRectF(r.left(), r.top(), 2 * t, 2 * t), 180, -90);
    path.lineTo(r.right() - t, r.top());
    path.arcTo(QRectF(r.right() - 2 * t, r.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(r.right(), r.bottom() - b);
    path.arcTo(QRectF(r.right() - 2 * b, r.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(r.left() + b, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.closeSubpath();
    return path;
}

QRectF markSquare(const QRectF& offered)
{
    const double side = std::min(offered.width(), offered.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(offered.center());
    return square;
}

void paint(QPainter& painter, const QRectF& offered, Style style, double tighten, const QColor& monochromeColor)
{
    const QRectF square = markSquare(offered);
    const double s = square.width() / canvas;
    if (s <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Scoop& scoop : scoops(tighten)) {
        const QRectF rect(square.left() + s * scoop.rect.left(), square.top() + s * scoop.rect.top(),
            s * scoop.rect.width(), s * scoop.rect.height());
        QColor fill = monochromeColor;
        if (style == Style::color)
            fill = scoop.color.color();
        else if (style == Style::colorOnLight)
            fill = scoop.colorOnLight.color();
        painter.setBrush(fill);
        painter.drawPath(scoopPath(rect, s * scoop.topRadius, s * scoop.bottomRadius));
    }
    painter.restore();
}

QColor trayTint(ColorScheme trayBackground)
{
    // The primary text colour of the matching scheme: near-black on a light tray, near-white on a dark one.
    return Semantic::textPrimary.resolve(SemanticToken::Variant{trayBackground == ColorScheme::dark, false}).color();
}

QImage trayImage(int pixels, ColorScheme trayBackground)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A tray shows an icon on the panel's own ground, which need not follow the desktop's scheme (LXDE's
    // panel is dark under a light theme) and which no tray tells reliably: the mark is ringed in the
    // other scheme's tint, so either its fill or its ring stands out from any ground.
    const QRectF square = markSquare(QRectF(0, 0, pixels, pixels));
    const double s = square.width() / canvas;
    QPainterPath outline;
    for (const Scoop& scoop : scoops(trayTighten)) {
        const QRectF rect(square.left() + s * scoop.rect.left(), square.top() + s * scoop.rect.top(),
            s * scoop.rect.width(), s * scoop.rect.height());
        outline.addPath(scoopPath(rect, s * scoop.topRadius, s * scoop.bottomRadius));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme other = trayBackground == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    painter.setPen(QPen(trayTint(other), 2 * trayRing(pixels), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(trayTint(other));
    painter.drawPath(outline.simplified());
    paint(painter, QRectF(0, 0, pixels, pixels), Style::monochrome, trayTighten, trayTint(trayBackground));
    return image;
}

double trayRing(int pixels)
{
    return std::max(1.25, pixels / 16.0);
}

QIcon trayIcon(ColorScheme trayBackground)
{
    QIcon icon;
    for (int pixels : {16, 18, 22, 24, 32, 36, 48, 64})
        icon.addPixmap(QPixmap::fromImage(trayImage(pixels, trayBackground)));
    return icon;
}

} // namespace GloamerMark

namespace GloamerIconTile {

void paint(QPainter& painter, const QRectF& offered)
{
    const QRectF square = GloamerMark::markSquare(offered);
    const double side = square.width();
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const QPainterPath shape = continuousRoundedRect(square, side * cornerFraction);
    QLinearGradient ground(square.topLeft(), square.bottomRight());
    ground.setColorAt(0, RGBA::fromHex("3a3a44", 1).color());
    ground.setColorAt(1, RGBA::fromHex("1e1e24", 1).color());
    painter.fillPath(shape, ground);

    constexpr double edge = 0.5;
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.12 * 255)), edge));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(
        square.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), side * cornerFraction - edge / 2));

    QRectF mark(0, 0, side * markFraction, side * markFraction);
    mark.moveCenter(square.center());
    GloamerMark::paint(painter, mark, GloamerMark::Style::color, 0);
    painter.restore();
}

QImage image(int pixels, qreal devicePixelRatio)
{
    const int device = qRound(pixels * devicePixelRatio);
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, pixels, pixels));
    return image;
}

QByteArray svg(int points)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(points, points));
    generator.setViewBox(QRect(0, 0, points, points));
    generator.setTitle(QStringLiteral("Gloamer"));
    {
        QPainter painter(&generator);
        paint(painter, QRectF(0, 0, points, points));
    }
    // The generator gives the size in millimetres; an icon's natural size is in pixels.
    QString document = QString::fromUtf8(buffer.data());
    static const QRegularExpression physicalSize(QStringLiteral(R"(<svg width="[^"]*" height="[^"]*")"));
    document.replace(physicalSize, QStringLiteral(R"(<svg width="%1" height="%1")").arg(points));
    return document.toUtf8();
}

} // namespace GloamerIconTile

GloamerMarkView::GloamerMarkView(GloamerMark::Style style, double tighten, QWidget* parent)
    : QWidget(parent), m_style(style), m_tighten(tighten)
{
    setAccessibleName(QStringLiteral("Gloamer"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void GloamerMarkView::setStyle(GloamerMark::Style style)
{
    m_style = style;
    update();
}

void GloamerMarkView::setTighten(double tighten)
{
    m_tighten = tighten;
    update();
}

void GloamerMarkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GloamerMark::paint(painter, QRectF(rect()), m_style, m_tighten, palette().color(QPalette::WindowText));
}

GloamerIconTileView::GloamerIconTileView(int size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
}

void GloamerIconTileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GloamerIconTile::paint(painter, QRectF(rect()));
}

} // namespace gloamer
