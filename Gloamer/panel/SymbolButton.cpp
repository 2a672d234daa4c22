#include "panel/SymbolButton.h"

#include "design/Symbols.h"
#include "platform/Appearance.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace gloamer {

double HeaderSymbol::strokeWidth() const
{
    // The outlines are drawn on a 24-unit grid; heavier weights thicken the line as a heavier glyph
    // would.
    switch (weight) {
    case FontWeight::medium:
        return 2.2;
    case FontWeight::semibold:
        return 2.5;
    case FontWeight::bold:
    case FontWeight::heavy:
    case FontWeight::black:
        return 2.9;
    default:
        return 2;
    }
}

void HeaderSymbol::paint(QPainter& painter, const QPointF& centre, const QColor& color) const
{
    const double s = side();
    Symbols::paint(painter, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), name, color, strokeWidth());
}

SymbolButton::SymbolButton(
    HeaderSymbol symbol, SemanticToken color, QMarginsF inset, Appearance* appearance, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_color(color), m_inset(inset), m_appearance(appearance)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { update(); });
    connect(this, &QAbstractButton::released, this, [this] { update(); });
}

void SymbolButton::setSymbol(HeaderSymbol symbol, SemanticToken color)
{
    const bool resized = symbol.pointSize != m_symbol.pointSize;
    m_symbol = std::move(symbol);
    m_color = color;
    if (resized)
        updateGeometry();
    update();
}

void SymbolButton::setRevealed(double amount)
{
    if (amount == m_revealed)
        return;
    m_revealed = amount;
    update();
}

QSize SymbolButton::sizeHint() const
{
    const double s = m_symbol.side();
    return QSize(
        int(std::ceil(s + m_inset.left() + m_inset.right())), int(std::ceil(s + m_inset.top() + m_inset.bottom())));
}

void SymbolButton::mousePressEvent(QMouseEvent* event)
{
    if (m_inert) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    if (m_revealed <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppearanceState a = m_appearance ? m_appearance->current() : AppearanceState{};
    const QRectF area = QRectF(rect()).marginsRemoved(m_inset);
    const QPointF centre = area.center();
    // A plain button only dims while it is held down.
    p.setOpacity(std::clamp(m_revealed, 0.0, 1.0) * (isDown() ? 0.55 : 1.0));
    if (m_revealed < 1 && m_revealScales) {
        p.translate(centre);
        p.scale(std::max(m_revealed, 0.00001), std::max(m_revealed, 0.00001));
        p.translate(-centre);
    }
    m_symbol.paint(p, centre, m_color.color(a));
}

} // namespace gloamer
