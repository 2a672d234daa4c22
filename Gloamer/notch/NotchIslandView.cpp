#include "notch/NotchIslandView.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "design/AppFont.h"
#include "design/Keycaps.h"
#include "design/Motion.h"
#include "design/NotchShape.h"
#include "design/Symbols.h"
#include "notch/IslandState.h"
#include "notch/NotchArrowRules.h"
#include "notch/NotchIslandTexts.h"
#include "notch/Spring.h"

namespace gloamer {

namespace {

constexpr NotchShape kShape{10, 20};
constexpr double kRowHeight = 22;
constexpr double kSpacing = 5;
constexpr double kDotsHeight = 14;
constexpr double kDotCell = 15;
constexpr double kButton = 28;
constexpr double kLabelHeight = 15;
constexpr double kWand = 18;
constexpr double kGap = 12;
// The glows: a wide one that widens and brightens on hover, and a fine one along the edge.
struct GlowLook {
    double opacity;
    double radius;
};
constexpr GlowLook kGlowAtRest{0.24, 7};
constexpr GlowLook kGlowHovered{0.34, 9};
constexpr GlowLook kGlowFine{0.16, 2};
const QColor kTypedPrefix = QColor(0x78, 0xAE, 0xFF);
const QStringList kIcons{QStringLiteral("nosign"), QStringLiteral("arrow.counterclockwise"), QStringLiteral("xmark")};

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

} // namespace

NotchIslandView::NotchIslandView(FontLibrary& fonts, Scheduler& scheduler, IslandState& state, QWidget* parent)
    : QWidget(parent), m_fonts(fonts), m_scheduler(scheduler), m_state(&state)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    connect(&state, &IslandState::changed, this, &NotchIslandView::stateChanged);
    connect(&state, &IslandState::snapped, this, &NotchIslandView::stateSnapped);
    // Everything here is painted: a reader is told the value on offer and the keys that fill it.
    setAccessibleName(QStringLiteral("Suggested value"));
    AccessibleParts::install(*this, QAccessible::Grouping, [this] { return accessibleParts(); });

    connect(&m_sizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_size = value.toSizeF();
        emit outlineChanged();
        update();
    });
    connect(&m_contentAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_contentOpacity = value.toDouble();
        update();
    });
    connect(&m_valueAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_valueProgress = value.toDouble();
        update();
    });
    connect(&m_arrowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_arrowOpacity = value.toDouble();
        update();
    });
    connect(&m_hoverGlowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverGlow = std::clamp(value.toDouble(), 0.0, 1.0);
        update();
    });
    for (QVariantAnimation* animation : {&m_valueAnimation, &m_arrowAnimation})
        Motion::apply(Motion::standard, *animation);
    stateSnapped();
}

NotchIslandView::~NotchIslandView() = default;

std::vector<AccessiblePart> NotchIslandView::accessibleParts() const
{
    std::vector<AccessiblePart> parts;
    const QRectF value = valueRect();
    if (!m_state || value.isEmpty())
        return parts;
    const auto text = [&](const QString& id, const QString& name, const QString& description, const QRectF& at) {
        parts.push_back({.id = id,
            .role = QAccessible::StaticText,
            .name = name,
            .description = description,
            .rect = at.toAlignedRect(),
            .selected = {},
            .checked = {},
            .focused = false,
            .press = {}});
    };
    const qsizetype count = m_state->candidates().size();
    text(QStringLiteral("value"), m_state->selectedValue().value_or(QString()),
        count > 1 ? QStringLiteral("Value %1 of %2").arg(m_state->index() + 1).arg(count) : QString(), value);
    if (!m_config.keycapSymbols.isEmpty())
        text(QStringLiteral("keys"), m_config.keycapSymbols.join(u'+'), QStringLiteral("Keys that fill the value"),
            QRectF(value.right() + kGap, value.top(), Keycaps::totalWidth(m_fonts, m_config.keycapSymbols),
                value.height()));
    return parts;
}

void NotchIslandView::rebuild(const Config& config)
{
    m_config = config;
    m_hoverTask.cancel();
    m_hovering = false;
    m_hoveredAction.reset();
    m_hoverGlowAnimation.stop();
    m_hoverGlow = 0;
    setProperty("gloamer.pointerAction", QVariant());
    m_scroll = NotchScrollStepper();
    stateSnapped();
}

QSizeF NotchIslandView::targetIslandSize() const
{
    if (!m_state || !m_state->expanded())
        return QSizeF(m_config.metrics.notchWidth, m_config.metrics.notchHeight);
    const qsizetype count = m_state->candidates().size();
    const bool arrows = NotchIslandLayout::showsArrows(m_state->arrowsLive(), count);
    const bool action = m_hoveredAction.has_value();
    return QSizeF(NotchIslandLayout::islandWidth(m_config.expandedWidth, m_config.arrowsReserved, arrows, count,
                      m_hovering, action, NotchIslandLayout::labelZoneWidth(m_fonts)),
        NotchIslandLayout::expandedHeight(m_config.metrics.notchHeight, count, m_hovering, action));
}

QRectF NotchIslandView::islandRect() const
{
    return QRectF((width() - m_size.width()) / 2, 0, m_size.width(), m_size.height());
}

QPainterPath NotchIslandView::outline() const
{
    return kShape.path(islandRect());
}

QRectF NotchIslandView::glowRect() const
{
    const double reach = SoftShadow::reach(std::max({kGlowAtRest.radius, kGlowHovered.radius, kGlowFine.radius}));
    return islandRect().adjusted(-reach, -reach, reach, reach);
}

void NotchIslandView::setGlowShown(bool shown)
{
    if (shown == m_glowShown)
        return;
    m_glowShown = shown;
    if (!shown)
        m_glow.reset();
    update();
}

void NotchIslandView::paintGlow(QPainter& painter)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (!m_glow || m_glow->size != m_size || m_glow->hover != m_hoverGlow || m_glow->ratio != ratio) {
        // Made at the origin, so the island's horizontal centring does not spoil them.
        const QPainterPath shape = kShape.path(QRectF(QPointF(0, 0), m_size));
        const auto towardsHovered
            = [this](double rest, double hovered) { return rest + (hovered - rest) * m_hoverGlow; };
        const GlowLook wide{towardsHovered(kGlowAtRest.opacity, kGlowHovered.opacity),
            towardsHovered(kGlowAtRest.radius, kGlowHovered.radius)};
        m_glow = Glow{m_size, m_hoverGlow, ratio, SoftShadow::of(shape, wide.radius, white(wide.opacity), ratio),
            SoftShadow::of(shape, kGlowFine.radius, white(kGlowFine.opacity), ratio)};
    }
    const QPointF origin = islandRect().topLeft();
    for (const SoftShadow::Image* glow : {&m_glow->wide, &m_glow->fine})
        painter.drawPixmap(origin + glow->offset, glow->pixmap);
}

void NotchIslandView::animateSize(const Spring& spring)
{
    const QSizeF target = targetIslandSize();
    m_sizeAnimation.stop();
    if (m_reduceMotion || target == m_size) {
        m_size = target;
        emit outlineChanged();
        update();
        return;
    }
    m_sizeAnimation.setStartValue(m_size);
    m_sizeAnimation.setEndValue(target);
    m_sizeAnimation.setDuration(spring.durationMs());
    m_sizeAnimation.setEasingCurve(spring.easingCurve());
    m_sizeAnimation.start();
}

void NotchIslandView::animateContent(bool shown)
{
    m_contentAnimation.stop();
    if (m_reduceMotion) {
        m_contentOpacity = shown ? 1 : 0;
        update();
        return;
    }
    m_contentAnimation.setKeyValues({});
    m_contentAnimation.setEasingCurve(QEasingCurve::Linear);
    if (shown) {
        // 0.22 s of ease-out after a 0.15 s wait.
        m_contentAnimation.setDuration(370);
        m_contentAnimation.setKeyValueAt(0, m_contentOpacity);
        m_contentAnimation.setKeyValueAt(150.0 / 370, m_contentOpacity);
        m_contentAnimation.setKeyValueAt(0.7, 0.95);
        m_contentAnimation.setKeyValueAt(1, 1.0);
    } else {
        m_contentAnimation.setDuration(140);
        m_contentAnimation.setKeyValueAt(0, m_contentOpacity);
        m_contentAnimation.setKeyValueAt(1, 0.0);
    }
    m_contentAnimation.start();
}

void NotchIslandView::stateChanged()
{
    if (!m_state)
        return;
    const bool expanded = m_state->expanded();
    if (expanded != m_expanded) {
        m_expanded = expanded;
        animateSize(expanded ? Spring::open : Spring::close);
    } else {
        animateSize(Spring::grow);
    }
    if (m_state->contentShown() != m_contentShown) {
        m_contentShown = m_state->contentShown();
        animateContent(m_contentShown);
    }
    const bool arrows = NotchIslandLayout::showsArrows(m_state->arrowsLive(), m_state->candidates().size());
    if ((arrows ? 1.0 : 0.0) != m_arrowAnimation.endValue().toDouble()
        || m_arrowAnimation.state() == QAbstractAnimation::Stopped) {
        m_arrowAnimation.stop();
        m_arrowAnimation.setStartValue(m_arrowOpacity);
        m_arrowAnimation.setEndValue(arrows ? 1.0 : 0.0);
        m_arrowAnimation.start();
    }
    const QString text = NotchArrowRules::cut(m_state->selectedValue().value_or(QString()));
    if (m_state->index() != m_index || m_state->candidates() != m_candidates || text != m_shownText) {
        m_slideDirection = m_state->index() >= m_index ? 1 : -1;
        m_index = m_state->index();
        m_candidates = m_state->candidates();
        if (text != m_shownText) {
            m_previousText = m_shownText;
            m_shownText = text;
            m_valueAnimation.stop();
            m_valueAnimation.setStartValue(0.0);
            m_valueAnimation.setEndValue(1.0);
            m_valueAnimation.start();
        }
        AccessibleParts::changed(*this);
    }
    update();
}

void NotchIslandView::stateSnapped()
{
    for (QVariantAnimation* animation : {&m_sizeAnimation, &m_contentAnimation, &m_valueAnimation, &m_arrowAnimation})
        animation->stop();
    if (!m_state)
        return;
    m_expanded = m_state->expanded();
    m_contentShown = m_state->contentShown();
    m_index = m_state->index();
    m_candidates = m_state->candidates();
    m_shownText = NotchArrowRules::cut(m_state->selectedValue().value_or(QString()));
    m_previousText.clear();
    m_valueProgress = 1;
    m_contentOpacity = m_contentShown ? 1 : 0;
    m_arrowOpacity = NotchIslandLayout::showsArrows(m_state->arrowsLive(), m_candidates.size()) ? 1 : 0;
    m_arrowAnimation.setEndValue(m_arrowOpacity);
    m_size = targetIslandSize();
    emit outlineChanged();
    update();
}

double NotchIslandView::valueRowWidth() const
{
    double width = kWand + kGap + m_config.valueZoneWidth + kGap + Keycaps::totalWidth(m_fonts, m_config.keycapSymbols);
    if (m_state && NotchIslandLayout::showsArrows(m_state->arrowsLive(), m_state->candidates().size()))
        width += 2 * (Keycaps::arrowWidth + kGap);
    return width;
}

double NotchIslandView::contentTop() const
{
    return m_config.metrics.notchHeight + 8;
}

QRectF NotchIslandView::valueRect() const
{
    if (!m_state || m_contentOpacity <= 0)
        return {};
    const double rowLeft = (width() - valueRowWidth()) / 2;
    const bool arrows = NotchIslandLayout::showsArrows(m_state->arrowsLive(), m_state->candidates().size());
    const double left = rowLeft + (arrows ? Keycaps::arrowWidth + kGap : 0) + kWand + kGap;
    return QRectF(left, contentTop(), m_config.valueZoneWidth, kRowHeight);
}

QRectF NotchIslandView::dotRect(int index) const
{
    if (!m_state || m_contentOpacity <= 0)
        return {};
    const qsizetype count = m_state->candidates().size();
    if (count < 2 || index < 0 || index >= count)
        return {};
    const double left = (width() - count * kDotCell) / 2;
    return QRectF(left + index * kDotCell, contentTop() + kRowHeight + kSpacing, kDotCell, kDotsHeight);
}

QRectF NotchIslandView::actionRect(int index) const
{
    if (!m_state || !m_hovering || !m_state->contentShown() || index < 0 || index > 2)
        return {};
    const double rowWidth = 3 * kButton + 2 * 1 + 4 * 10;
    double top = contentTop() + kRowHeight + kSpacing;
    if (m_state->candidates().size() >= 2)
        top += kDotsHeight + kSpacing;
    const double left = (width() - rowWidth) / 2 + index * (kButton + 1 + 2 * 10);
    return QRectF(left, top, kButton, kButton);
}

std::optional<int> NotchIslandView::actionAt(const QPointF& point) const
{
    for (int i = 0; i < 3; ++i) {
        const QRectF rect = actionRect(i);
        if (!rect.isEmpty() && QLineF(rect.center(), point).length() <= kButton / 2)
            return i;
    }
    return std::nullopt;
}

void NotchIslandView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (!hovering) {
        m_hoverTask.cancel();
        m_hoveredAction.reset();
    }
    animateSize(Spring::grow);
    m_hoverGlowAnimation.stop();
    if (m_reduceMotion) {
        m_hoverGlow = hovering ? 1 : 0;
    } else {
        m_hoverGlowAnimation.setStartValue(m_hoverGlow);
        m_hoverGlowAnimation.setEndValue(hovering ? 1.0 : 0.0);
        m_hoverGlowAnimation.setDuration(Spring::grow.durationMs());
        m_hoverGlowAnimation.setEasingCurve(Spring::grow.easingCurve());
        m_hoverGlowAnimation.start();
    }
    update();
}

void NotchIslandView::pointerOverAction(int index, bool inside)
{
    m_hoverTask.cancel();
    QPointer<NotchIslandView> self(this);
    if (inside && m_hoveredAction) {
        m_hoveredAction = index;
        animateSize(Spring::grow);
        update();
    } else if (inside) {
        m_hoverTask = m_scheduler.runAfter(Scheduler::Duration(150), [self, index] {
            if (!self)
                return;
            self->m_hoveredAction = index;
            self->animateSize(Spring::grow);
            self->update();
        });
    } else {
        m_hoverTask = m_scheduler.runAfter(Scheduler::Duration(110), [self] {
            if (!self)
                return;
            self->m_hoveredAction.reset();
            self->animateSize(Spring::grow);
            self->update();
        });
    }
}

void NotchIslandView::selectDot(int index)
{
    if (!m_state || index < 0 || index >= m_state->candidates().size() || index == m_state->index())
        return;
    m_state->setIndex(index);
}

void NotchIslandView::warmUp(const QStringList& keycapSymbols)
{
    QImage image(QSize(320, 32) * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Keycaps::paintArrow(painter, m_fonts, QPointF(0, 4), Keycaps::Arrow::left, true);
    Symbols::paint(painter, QRectF(30, 8, 16, 16), u"wand.and.stars", Qt::white, 2.2);
    painter.setFont(m_fonts.ui(15, FontWeight::medium, false));
    painter.setPen(Qt::white);
    painter.drawText(QPointF(56, 22), QStringLiteral("Value"));
    Keycaps::paint(painter, m_fonts, keycapSymbols, QPointF(120, 4));
}

void NotchIslandView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_size.isEmpty())
        return;
    const QPainterPath path = outline();
    if (m_glowShown)
        paintGlow(painter);
    painter.fillPath(path, Qt::black);
    if (m_contentOpacity <= 0)
        return;
    painter.save();
    painter.setClipPath(path);
    painter.setOpacity(m_contentOpacity);
    paintContent(painter);
    painter.restore();
}

void NotchIslandView::paintContent(QPainter& painter)
{
    if (!m_state)
        return;
    const qsizetype count = m_state->candidates().size();
    const double top = contentTop();
    const double capTop = top + (kRowHeight - Keycaps::height) / 2;
    double x = (width() - valueRowWidth()) / 2;
    const bool arrows = NotchIslandLayout::showsArrows(m_state->arrowsLive(), count);
    if (arrows) {
        painter.save();
        painter.setOpacity(painter.opacity() * m_arrowOpacity);
        Keycaps::paintArrow(painter, m_fonts, QPointF(x, capTop), Keycaps::Arrow::left, m_state->index() <= 0);
        painter.restore();
        x += Keycaps::arrowWidth + kGap;
    }
    Symbols::paint(painter, QRectF(x, top + (kRowHeight - 16) / 2, 16, 16), u"wand.and.stars", Qt::white, 2.2);
    x += kWand + kGap;

    // The value column: the new value slides in from the right as the old one leaves to the left.
    const QRectF zone(x, top, m_config.valueZoneWidth, kRowHeight);
    const QFont font = m_fonts.ui(15, FontWeight::medium, false);
    const QFontMetricsF metrics(font);
    const double baseline = top + (kRowHeight + metrics.ascent() - metrics.descent()) / 2;
    auto drawValue = [&](const QString& text, double offset, double opacity) {
        if (text.isEmpty() || opacity <= 0)
            return;
        painter.save();
        painter.setClipRect(zone);
        painter.setOpacity(painter.opacity() * opacity);
        painter.setFont(font);
        const qsizetype highlighted = NotchIslandLayout::highlightedLength(text, m_state->typed());
        const QPointF at(zone.left() + offset, baseline);
        painter.setPen(kTypedPrefix);
        painter.drawText(at, text.left(highlighted));
        painter.setPen(Qt::white);
        painter.drawText(at + QPointF(metrics.horizontalAdvance(text.left(highlighted)), 0), text.mid(highlighted));
        painter.restore();
    };
    const double p = m_valueProgress;
    const double travel = m_reduceMotion ? 0 : 10;
    drawValue(m_previousText, -travel * p * m_slideDirection, 1 - p);
    drawValue(m_shownText, travel * (1 - p) * m_slideDirection, p);
    x += m_config.valueZoneWidth + kGap;

    x += Keycaps::paint(painter, m_fonts, m_config.keycapSymbols, QPointF(x, capTop));
    if (arrows) {
        painter.save();
        painter.setOpacity(painter.opacity() * m_arrowOpacity);
        Keycaps::paintArrow(
            painter, m_fonts, QPointF(x + kGap, capTop), Keycaps::Arrow::right, m_state->index() >= count - 1);
        painter.restore();
    }

    for (int i = 0; i < count && count >= 2; ++i) {
        const QRectF cell = dotRect(i);
        const QRectF dot(cell.center() - QPointF(2.5, 2.5), QSizeF(5, 5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(i == m_state->index() ? 0.9 : 0.32));
        painter.drawEllipse(dot);
    }

    if (m_hovering) {
        for (int i = 0; i < 3; ++i) {
            const QRectF rect = actionRect(i);
            if (rect.isEmpty())
                continue;
            const bool hovered = m_hoveredAction == i;
            painter.setPen(Qt::NoPen);
            painter.setBrush(white(hovered ? 0.16 : 0));
            painter.drawEllipse(rect);
            Symbols::paint(painter, rect.adjusted(7.5, 7.5, -7.5, -7.5), kIcons[i], white(hovered ? 1 : 0.65), 2.4);
            if (i < 2)
                painter.fillRect(QRectF(rect.right() + 10, rect.center().y() - 8, 1, 16), white(0.16));
        }
        if (m_hoveredAction) {
            const QRectF row(0, actionRect(0).bottom() + kSpacing, width(), kLabelHeight);
            painter.setFont(m_fonts.ui(12, FontWeight::medium, false));
            painter.setPen(white(0.85));
            painter.drawText(row, Qt::AlignCenter, NotchIslandTexts::actionLabels().value(*m_hoveredAction));
        }
    }
}

void NotchIslandView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    event->accept();
    if (!outline().contains(point))
        return;
    if (const auto action = actionAt(point)) {
        const std::function<void()>* callbacks[] = {&onBlock, &onReset, &onDismiss};
        if (*callbacks[*action])
            (*callbacks[*action])();
        return;
    }
    if (m_state) {
        for (int i = 0; i < m_state->candidates().size(); ++i) {
            if (dotRect(i).contains(point)) {
                selectDot(i);
                return;
            }
        }
    }
    if (valueRect().contains(point) && onFill)
        onFill();
}

void NotchIslandView::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = outline().contains(event->position());
    setHovering(inside);
    const auto action = inside ? actionAt(event->position()) : std::nullopt;
    static constexpr int none = -1;
    const int now = action.value_or(none);
    const int before = property("gloamer.pointerAction").isValid() ? property("gloamer.pointerAction").toInt() : none;
    if (now == before)
        return;
    setProperty("gloamer.pointerAction", now);
    if (now != none)
        pointerOverAction(now, true);
    else
        pointerOverAction(before, false);
}

void NotchIslandView::enterEvent(QEnterEvent* event)
{
    setHovering(outline().contains(event->position()));
}

void NotchIslandView::leaveEvent(QEvent*)
{
    setProperty("gloamer.pointerAction", QVariant());
    setHovering(false);
}

void NotchIslandView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!onScrollStep)
        return;
    int steps = 0;
    if (!event->pixelDelta().isNull() || event->phase() != Qt::NoScrollPhase) {
        using Phase = NotchScrollStepper::Phase;
        Phase phase = Phase::changed;
        switch (event->phase()) {
        case Qt::ScrollBegin:
            phase = Phase::began;
            break;
        case Qt::ScrollEnd:
            phase = Phase::ended;
            break;
        case Qt::ScrollMomentum:
            phase = Phase::momentum;
            break;
        default:
            break;
        }
        if (!event->pixelDelta().isNull())
            steps = m_scroll.pixels(event->pixelDelta().x(), event->pixelDelta().y(), phase);
        else if (phase == Phase::ended)
            m_scroll.pixels(0, 0, phase);
    } else {
        steps = m_scroll.wheel(event->angleDelta().x(), event->angleDelta().y());
    }
    for (int i = 0; i < std::abs(steps); ++i)
        onScrollStep(steps > 0 ? 1 : -1);
}

bool NotchIslandView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF point = help->pos();
        QString text;
        if (actionAt(point)) {
            // The label row beneath already names the action: a tooltip would only cover it with the
            // same words.
        } else if (valueRect().contains(point))
            text = NotchIslandTexts::fillTooltip();
        else if (m_state && m_state->candidates().size() >= 2) {
            for (int i = 0; i < m_state->candidates().size(); ++i) {
                if (dotRect(i).contains(point))
                    text = NotchIslandTexts::dotsTooltip(m_state->candidates().size());
            }
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace gloamer
