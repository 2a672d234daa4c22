#pragma once

#include "platform/Appearance.h"

#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

namespace gloamer {

// The ring that shows which control has the keyboard. The settings window's controls are painted by
// hand, so the style draws no focus frame on any of them: each draws this ring, in the accent colour,
// while it has the focus.
namespace FocusRing {

constexpr double width = 2;

// `rect` shrunk so that a ring drawn along it stays whole inside the widget.
QRectF inset(const QRectF& rect);
// Draws the ring along `outline` when `widget` has the keyboard focus.
void paint(QPainter& painter, const QWidget& widget, const QPainterPath& outline, const AppearanceState& appearance);

} // namespace FocusRing

} // namespace gloamer
