#include "panel/ClipboardView.h"

namespace gloamer {

ClipboardView::ClipboardView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ClipboardView"));
    // The panel window paints its own surface; the view must not cover it.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

ClipboardView::~ClipboardView() = default;

} // namespace gloamer
