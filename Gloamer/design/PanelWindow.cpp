#include "design/PanelWindow.h"

#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "platform/WindowPresenter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace gloamer {

namespace {

QRegion roundedRegion(const QSize& size, double radius)
{
    if (size.isEmpty())
        return {};
    const QPainterPath path = continuousRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Keeps a widget's mask matching its size and, on a top-level window, the X shape matching the scale
// of the screen the window is on.
class MaskKeeper : public QObject {
public:
    MaskKeeper(QWidget& widget, double radius) : QObject(&widget), m_radius(radius) { apply(widget); }

    void setRadius(double radius) { m_radius = radius; }

    void apply(QWidget& widget) const { PanelWindow::setShape(widget, roundedRegion(widget.size(), m_radius)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent())
            return false;
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        // Another screen may have another scale while the window keeps its size in points.
        case QEvent::ScreenChangeInternal:
            apply(*static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    double m_radius;
};

} // namespace

void PanelWindow::setShape(QWidget& widget, const QRegion& region)
{
    QWindow* native = widget.isWindow() ? widget.windowHandle() : nullptr;
    // The toolkit passes a mask to the X server in device pixels at the scale of the moment, and skips a
    // mask equal to the one set before: after a move to a screen of another scale the server would keep
    // the old outline, cutting the window to a part of itself (or leaving room around it).
    if (native && !region.isEmpty() && widget.mask() == region)
        native->setMask(region);
    else
        widget.setMask(region);
}

PanelWindow::PanelWindow(Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags | Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Escape must reach the panel even when no child holds focus.
    setFocusPolicy(Qt::StrongFocus);
    // A panel opens over whatever the user works on, so it follows them from desktop to desktop.
    setJoinsAllDesktops(*this, true);
    applyPanelMask(*this);
    // A frameless top-level widget would otherwise read as a filler, not as a window of its own.
    AccessibleTraits::setRole(*this, QAccessible::Window);
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (!content)
        return;
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!box) {
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    if (m_scrollsContent) {
        if (!m_scroller) {
            m_scroller = new QScrollArea(this);
            m_scroller->setFrameShape(QFrame::NoFrame);
            m_scroller->setFocusPolicy(Qt::NoFocus);
            m_scroller->setWidgetResizable(true);
            // Content of a fixed width keeps it; a vertical scroll bar covers part of its margin.
            m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_scroller->viewport()->setAutoFillBackground(false);
            box->addWidget(m_scroller);
        }
        // The scroll area would fill the content's background; the panel's see-through one stays.
        const bool fills = content->autoFillBackground();
        m_scroller->setWidget(content);
        content->setAutoFillBackground(fills);
    } else {
        box->addWidget(content);
    }
    applyPanelMask(*content);
    setFocusProxy(content);
}

QWidget* PanelWindow::takeContent()
{
    QWidget* content = m_content;
    if (!content)
        return nullptr;
    m_content = nullptr;
    setFocusProxy(nullptr);
    if (m_scroller && m_scroller->widget() == content)
        m_scroller->takeWidget();
    else if (QLayout* box = layout())
        box->removeWidget(content);
    content->hide();
    content->setParent(nullptr);
    return content;
}

void PanelWindow::applyPanelMask(QWidget& widget, double radius)
{
    for (QObject* child : widget.children()) {
        if (auto* keeper = dynamic_cast<MaskKeeper*>(child)) {
            keeper->setRadius(radius);
            keeper->apply(widget);
            return;
        }
    }
    auto* keeper = new MaskKeeper(widget, radius);
    widget.installEventFilter(keeper);
}

void PanelWindow::setHasShadow(bool on)
{
    if (hasShadow() == on)
        return;
    // Changing the flags of a window that is on screen hides it; show it again as it was.
    const bool shown = isVisible();
    setWindowFlag(Qt::NoDropShadowWindowHint, !on);
    if (shown)
        show();
}

void PanelWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelWindow::cancel()
{
    if (onCancel) {
        // The owner may replace the callback while it runs.
        auto callback = onCancel;
        callback();
    }
}

} // namespace gloamer
