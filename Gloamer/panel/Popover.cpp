#include "panel/Popover.h"

#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "design/PanelWindow.h"
#include "design/Semantic.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace gloamer {

namespace {
Popover::KeyboardTaker& keyboardTaker()
{
    static Popover::KeyboardTaker taker;
    return taker;
}
} // namespace

void Popover::setKeyboardTaker(KeyboardTaker taker)
{
    keyboardTaker() = std::move(taker);
}

Popover::Popover(QWidget* content, QWidget* owner, const HeaderContext& context)
    : QWidget(owner ? owner->window() : nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_context(context), m_content(content)
{
    setObjectName(QStringLiteral("Popover"));
    // A window of its own to a reader, which its owner names; not a bare pane of the panel.
    AccessibleTraits::setRole(*this, QAccessible::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    content->setParent(this);
    column->addWidget(content);
    // Without a compositor the translucent corners would show black: the window takes the rounded shape.
    PanelWindow::applyPanelMask(*this, cornerRadius);
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, [this] { update(); });
}

Popover::~Popover() = default;

QRect Popover::frameFor(const QRect& anchor, Placement placement) const
{
    const QSize size = this->size().isEmpty() ? sizeHint() : this->size();
    int x = anchor.center().x() - size.width() / 2;
    int y = placement == Placement::above ? anchor.top() - int(gap) - size.height() : anchor.bottom() + 1 + int(gap);
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
        y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    }
    return QRect(QPoint(x, y), size);
}

void Popover::present(const QRect& anchor, Placement placement)
{
    m_anchor = anchor;
    m_placement = placement;
    adjustSize();
    setGeometry(frameFor(anchor, placement));
    m_open = true;
    m_wasActive = false;
    show();
    raise();
    if (keyboardTaker() && parentWidget())
        keyboardTaker()(*this, *parentWidget());
    else
        activateWindow();
}

void Popover::dismiss(CloseReason reason)
{
    if (!m_open)
        return;
    m_open = false;
    // Closed from inside (Escape, or by its owner), it hands the keyboard to the window it belongs to
    // before it goes. Hidden first, it would leave the window manager to pass the keyboard on, and one
    // that passes over windows shown on every desktop, as the panel is, gives it to another program.
    if (reason != CloseReason::lostActivation && isActiveWindow())
        if (QWidget* owner = parentWidget(); owner && owner->isVisible())
            owner->activateWindow();
    hide();
    emit closed(reason);
}

void Popover::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_open)
        return;
    if (isActiveWindow())
        m_wasActive = true;
    else if (m_wasActive)
        dismiss(CloseReason::lostActivation);
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss(CloseReason::escape);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content grew or shrank (the picker's list follows its filter): keep the side facing the
    // anchor where it was.
    if (m_open) {
        const QRect frame = frameFor(m_anchor, m_placement);
        if (frame.topLeft() != pos())
            move(frame.topLeft());
    }
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppearanceState a = m_context.appearanceState();
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(area, cornerRadius - 0.5);
    // Without a compositor the X server shows a translucent pixel as its premultiplied colour, so a
    // faint edge turns black. Every pixel inside the window's shape is painted opaque, the edge's tint
    // mixed into the ground by hand; with a compositor this looks the same.
    const QColor ground = Semantic::windowBackground.color(a);
    const QColor tint = Semantic::windowStroke.color(a);
    const double t = tint.alphaF();
    const QColor edge = QColor::fromRgbF(float(ground.redF() * (1 - t) + tint.redF() * t),
        float(ground.greenF() * (1 - t) + tint.greenF() * t), float(ground.blueF() * (1 - t) + tint.blueF() * t));
    p.save();
    p.setClipRegion(mask().isEmpty() ? QRegion(rect()) : mask());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), ground);
    p.restore();
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

} // namespace gloamer
