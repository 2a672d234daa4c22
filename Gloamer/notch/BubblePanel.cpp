#include "notch/BubblePanel.h"

#include <QRegion>

#include "notch/NotchIslandView.h"
#include "platform/WindowPresenter.h"

namespace gloamer {

BubblePanel::BubblePanel(QWidget* parent)
    : QWidget(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setJoinsAllDesktops(*this, true);
}

void BubblePanel::setView(NotchIslandView* view)
{
    if (m_view == view)
        return;
    delete m_view;
    m_view = view;
    if (!view)
        return;
    view->setParent(this);
    view->setFocusPolicy(Qt::NoFocus);
    view->setGeometry(rect());
    connect(view, &NotchIslandView::outlineChanged, this, &BubblePanel::reshape);
    view->show();
    reshape();
}

void BubblePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
    reshape();
}

void BubblePanel::reshape()
{
    if (!m_view)
        return;
    const QPolygon outline = m_view->outline().toFillPolygon().toPolygon();
    // An empty mask would mean "no mask" (the whole window); a collapsed island keeps one pixel.
    setMask(outline.isEmpty() ? QRegion(width() / 2, 0, 1, 1) : QRegion(outline));
}

} // namespace gloamer
