#pragma once

#include <QBrush>

class QWidget;

// The mask of rows that scroll sideways: opaque to 95 % of the width, then fading out towards the
// trailing edge, so a row that goes on past its end says so.
namespace gloamer::EdgeFade {

// Black to 0.95, clear at 1.0, across whatever rectangle it fills; built once.
const QBrush& brush();

// Masks `widget` and its children with the fade (an opacity effect the widget owns).
void apply(QWidget& widget);

} // namespace gloamer::EdgeFade
