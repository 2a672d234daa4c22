#include "design/SettingsHoverButtonStyle.h"

#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"

#include <QEnterEvent>
#include <QPainter>

namespace gloamer {

QPainterPath SettingsHoverButtonStyle::path(const QRectF& rect) const
{
    QPainterPath shapePath;
    switch (shape) {
    case Shape::circle: {
        const double side = std::min(rect.width(), rect.height());
        shapePath.addEllipse(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
        break;
    }
    case Shape::capsule:
        shapePath = continuousRoundedRect(rect, std::min(rect.width(), rect.height()) / 2);
        break;
    case Shape::roundedRect:
        shapePath = continuousRoundedRect(rect, cornerRadius);
        break;
    }
    return shapePath;
}

void SettingsHoverButtonStyle::paintGround(
    QPainter& painter, const QRectF& rect, bool hot, const AppearanceState& appearance) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path(rect), (hot ? hover : rest).color(appearance));
    painter.restore();
}

SettingsHoverButton::SettingsHoverButton(SettingsHoverButtonStyle style, Appearance* appearance, QWidget* parent)
    : QAbstractButton(parent), m_style(style), m_appearance(appearance)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    // Reached by Tab, not taken by a click: a ring left behind on a clicked control would say the
    // keyboard is there when the user never sent it.
    setFocusPolicy(Qt::TabFocus);
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { update(); });
    connect(this, &QAbstractButton::released, this, [this] { update(); });
}

void SettingsHoverButton::setPaintLabel(PaintLabel paint)
{
    m_paintLabel = std::move(paint);
    update();
}

QSize SettingsHoverButton::sizeHint() const
{
    return QSize(24, 24);
}

void SettingsHoverButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppearanceState appearance = m_appearance ? m_appearance->current() : AppearanceState{};
    const QRectF area = rect();
    m_style.paintGround(painter, area, showsHover(), appearance);
    if (m_paintLabel)
        m_paintLabel(painter, area, appearance);
    else if (!text().isEmpty()) {
        painter.setFont(font());
        painter.drawText(area, Qt::AlignCenter, text());
    }
    FocusRing::paint(painter, *this, m_style.path(FocusRing::inset(area)), appearance);
}

bool SettingsHoverButton::hitButton(const QPoint& pos) const
{
    return m_style.contains(rect(), pos);
}

void SettingsHoverButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsHoverButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace gloamer
