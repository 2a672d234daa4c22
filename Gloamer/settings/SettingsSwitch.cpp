#include "settings/SettingsSwitch.h"

#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"
#include "design/Semantic.h"

#include <QPainter>

namespace gloamer {

SettingsSwitch::SettingsSwitch(
    const SettingsLook& look, const QString& label, bool isOn, bool disabled, QWidget* parent)
    : QAbstractButton(parent), m_look(look)
{
    setCheckable(true);
    setChecked(isOn);
    setEnabled(!disabled);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached by Tab; a click flips it without leaving a ring behind.
    setFocusPolicy(Qt::TabFocus);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    FocusRing::paint(painter, *this, continuousRoundedRect(FocusRing::inset(bounds), bounds.height() / 2 - 1),
        m_look.state());
    const QRectF track = bounds.adjusted(ringMargin + 0.5, ringMargin + 0.5, -ringMargin - 0.5, -ringMargin - 0.5);
    const double radius = track.height() / 2;
    if (!isEnabled())
        painter.setOpacity(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? m_look.color(Semantic::accentFill) : m_look.color(Semantic::switchTrackOff));
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(Qt::white));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace gloamer
