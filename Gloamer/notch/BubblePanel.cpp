#include "notch/BubblePanel.h"

#include <QEvent>
#include <QRegion>

#include "design/AccessibleTraits.h"
#include "design/PanelWindow.h"
#include "notch/NotchIslandView.h"
#include "platform/Compositor.h"
#include "platform/WindowPresenter.h"

namespace gloamer {

BubblePanel::BubblePanel(Compositor* compositor, QWidget* parent)
    : QWidget(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint),
      m_compositor(compositor)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    // A window of its own to a reader, though it never takes the keyboard.
    AccessibleTraits::setRole(*this, QAccessible::Window);
    setAccessibleName(QStringLiteral("Gloamer suggestion"));
    setJoinsAllDesktops(*this, true);
    if (compositor)
        connect(compositor, &Compositor::compositingChanged, this, &BubblePanel::compositingChanged);
}

bool BubblePanel::isGlowing() const
{
    return m_compositor && m_compositor->isCompositing();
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
    view->setGlowShown(isGlowing());
    connect(view, &NotchIslandView::outlineChanged, this, &BubblePanel::reshape);
    view->show();
    reshape();
}

void BubblePanel::compositingChanged()
{
    if (m_view)
        m_view->setGlowShown(isGlowing());
    reshape();
}

void BubblePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
    reshape();
}

void BubblePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The input shape needs the native window, which may be new.
    reshape();
}

bool BubblePanel::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Both shapes are held in device pixels: another screen may have another scale at the same size.
    if (event->type() == QEvent::ScreenChangeInternal)
        reshape();
    return handled;
}

void BubblePanel::reshape()
{
    if (!m_view)
        return;
    const QPolygon outline = m_view->outline().toFillPolygon().toPolygon();
    // An empty mask would mean "no mask" (the whole window); a collapsed island keeps one pixel.
    const QRegion input = outline.isEmpty() ? QRegion(width() / 2, 0, 1, 1) : QRegion(outline);
    if (isGlowing() && !outline.isEmpty())
        PanelWindow::setShape(*this, QRegion(m_view->glowRect().toAlignedRect()) & rect());
    else
        PanelWindow::setShape(*this, input);
    if (m_compositor)
        m_compositor->setInputShape(*this, input);
}

} // namespace gloamer
