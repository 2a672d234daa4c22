#pragma once

#include "design/SemanticToken.h"
#include "platform/Appearance.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>

#include <functional>

class QPainter;

namespace gloamer {

// A hover button: a shape filled with a resting colour, or with the hover colour while the pointer is
// over it or it is pressed; the whole shape takes clicks, not only its label. Used as a painted hit
// region inside a card and, through `SettingsHoverButton`, as a real button.
struct SettingsHoverButtonStyle {
    enum class Shape { circle, capsule, roundedRect };

    Shape shape = Shape::circle;
    SemanticToken rest;
    SemanticToken hover;
    double cornerRadius = 6; // of a rounded rectangle

    // The shape in `rect`: a circle centred in it, a capsule or a rounded rectangle filling it.
    QPainterPath path(const QRectF& rect) const;
    bool contains(const QRectF& rect, const QPointF& point) const { return path(rect).contains(point); }
    // The ground of the button; the label is drawn over it by the caller.
    void paintGround(QPainter& painter, const QRectF& rect, bool hot, const AppearanceState& appearance) const;
};

// A button drawn with a `SettingsHoverButtonStyle`; the label is a symbol or a text, drawn centred by
// `paintLabel` (set by the owner) over the ground.
class SettingsHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    using PaintLabel = std::function<void(QPainter&, const QRectF&, const AppearanceState&)>;

    SettingsHoverButton(SettingsHoverButtonStyle style, Appearance* appearance, QWidget* parent = nullptr);

    const SettingsHoverButtonStyle& buttonStyle() const { return m_style; }
    void setPaintLabel(PaintLabel paint);
    bool isHovered() const { return m_hovered; }
    // Whether the ground shows the hover colour now.
    bool showsHover() const { return m_hovered || isDown(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsHoverButtonStyle m_style;
    QPointer<Appearance> m_appearance;
    PaintLabel m_paintLabel;
    bool m_hovered = false;
};

} // namespace gloamer
