#include "design/Keycaps.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/AppFont.h"
#include "design/ContinuousCorners.h"

namespace gloamer::Keycaps {

namespace {
constexpr double kMinimumWidth = 19;
constexpr double kTextPadding = 12;
constexpr double kCornerRadius = 5;
constexpr double kEdgeWidth = 0.5;
constexpr double kArrowSize = 8.5;
constexpr double kDimmedOpacity = 0.28;
} // namespace

QFont font(FontLibrary& fonts)
{
    return fonts.ui(11.5, FontWeight::semibold, false);
}

double keycapWidth(FontLibrary& fonts, const QString& symbol)
{
    const double text = QFontMetricsF(font(fonts)).horizontalAdvance(symbol);
    return std::max(std::ceil(text) + kTextPadding, kMinimumWidth);
}

double totalWidth(FontLibrary& fonts, const QStringList& symbols)
{
    if (symbols.isEmpty())
        return 0;
    double sum = 0;
    for (const QString& symbol : symbols)
        sum += keycapWidth(fonts, symbol);
    return sum + spacing * double(symbols.size() - 1);
}

void paintCap(QPainter& painter, const QRectF& rect, const QString& text, const QFont& capFont)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, kCornerRadius), QColor::fromRgbF(1, 1, 1, 0.14f));
    const double inset = kEdgeWidth / 2;
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), kEdgeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset));
    painter.setFont(capFont);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.9f));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

double paint(QPainter& painter, FontLibrary& fonts, const QStringList& symbols, const QPointF& topLeft)
{
    const QFont capFont = font(fonts);
    double x = topLeft.x();
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        if (i > 0)
            x += spacing;
        const double width = keycapWidth(fonts, symbols[i]);
        paintCap(painter, QRectF(x, topLeft.y(), width, height), symbols[i], capFont);
        x += width;
    }
    return x - topLeft.x();
}

void paintArrow(QPainter& painter, FontLibrary& fonts, const QPointF& topLeft, Arrow arrow, bool dimmed)
{
    painter.save();
    painter.setOpacity(painter.opacity() * (dimmed ? kDimmedOpacity : 1.0));
    const QString glyph = arrow == Arrow::left ? QStringLiteral("◀") : QStringLiteral("▶");
    paintCap(
        painter, QRectF(topLeft, QSizeF(arrowWidth, height)), glyph, fonts.ui(kArrowSize, FontWeight::semibold, false));
    painter.restore();
}

} // namespace gloamer::Keycaps

namespace gloamer {

KeycapsWidget::KeycapsWidget(FontLibrary& fonts, QStringList symbols, QWidget* parent)
    : QWidget(parent), m_fonts(fonts), m_symbols(std::move(symbols))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeycapsWidget::setSymbols(const QStringList& symbols)
{
    if (symbols == m_symbols)
        return;
    m_symbols = symbols;
    updateGeometry();
    update();
}

QSize KeycapsWidget::sizeHint() const
{
    return QSize(int(std::ceil(Keycaps::totalWidth(m_fonts, m_symbols))), int(Keycaps::height));
}

void KeycapsWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Keycaps::paint(painter, m_fonts, m_symbols, QPointF(0, (height() - Keycaps::height) / 2));
}

} // namespace gloamer
