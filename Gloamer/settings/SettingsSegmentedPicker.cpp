#include "settings/SettingsSegmentedPicker.h"

#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"
#include "design/Semantic.h"

#include <QKeyEvent>
#include <QPainter>

namespace gloamer {

namespace {
constexpr int trackHeight = 24;
constexpr int inset = 2;
constexpr int titlePadding = 14;
constexpr double trackRadius = 7;
constexpr double knobRadius = 5;

// The raised segment stands out from the track: white on a light track, a lighter glass on a dark one
// (the group colour would sink into the dark track).
constexpr SemanticToken raised{RGBA::fromHex("ffffff", 1), RGBA::fromHex("ffffff", 0.16), std::nullopt, std::nullopt};

class Segment : public QAbstractButton {
public:
    Segment(const SettingsLook& look, const QString& title, QWidget* parent) : QAbstractButton(parent), m_look(look)
    {
        // To a reader the picker is a row of tabs, the chosen one selected.
        AccessibleTraits::set(*this, {.role = QAccessible::PageTab, .selected = false, .press = {}});
        connect(this, &QAbstractButton::toggled, this, [this](bool on) { AccessibleTraits::setSelected(*this, on); });
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setAutoExclusive(true);
        // Only the chosen segment is a stop of Tab; the picker moves it along.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Left and Right are the picker's to handle.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up
            || event->key() == Qt::Key_Down) {
            event->ignore();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        repaintPicker();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        repaintPicker();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_look.color(Semantic::cardShadow));
            painter.drawPath(continuousRoundedRect(box.translated(0, 0.5), knobRadius));
            painter.setBrush(m_look.color(raised));
            painter.setPen(QPen(m_look.color(Semantic::groupStroke), 0.5));
            painter.drawPath(continuousRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), knobRadius));
        } else if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_look.color(isDown() ? Semantic::controlFillHover : Semantic::controlFill));
            painter.drawPath(continuousRoundedRect(box, knobRadius));
        }
        painter.setFont(m_look.font(isChecked() ? TypeScale::Style::rowLabelMedium : TypeScale::Style::rowLabel));
        painter.setPen(m_look.color(isEnabled() ? Semantic::textPrimary : Semantic::textSecondary));
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
        // The segments cover the picker's track, so each draws its own stretch of the picker's ring.
        if (const auto* picker = qobject_cast<const SettingsSegmentedPicker*>(parentWidget()))
            if (const QWidget* focused = picker->focusedSegment()) {
                painter.translate(-QPointF(pos()));
                FocusRing::paint(painter, *focused,
                    continuousRoundedRect(FocusRing::inset(QRectF(picker->rect())), trackRadius - 1), m_look.state());
            }
    }

private:
    void repaintPicker()
    {
        if (QWidget* picker = parentWidget()) {
            picker->update();
            for (QWidget* sibling : picker->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
                sibling->update();
        }
    }

    SettingsLook m_look;
};
} // namespace

SettingsSegmentedPicker::SettingsSegmentedPicker(const SettingsLook& look, const QStringList& titles, QWidget* parent)
    : QWidget(parent), m_look(look)
{
    // The keyboard is on a segment, never on the track: a reader names the tab it is on.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AccessibleTraits::setRole(*this, QAccessible::PageTabList);
    for (int index = 0; index < titles.size(); ++index) {
        auto* segment = new Segment(look, titles[index], this);
        connect(segment, &QAbstractButton::clicked, this, [this, index] { choose(index); });
        m_segments.push_back(segment);
    }
    setCurrent(0);
    if (look.appearance)
        connect(look.appearance, &Appearance::changed, this, [this] { repaintAll(); });
    placeSegments();
}

void SettingsSegmentedPicker::repaintAll()
{
    for (QAbstractButton* segment : m_segments)
        segment->update();
    update();
}

QWidget* SettingsSegmentedPicker::focusedSegment() const
{
    for (QAbstractButton* segment : m_segments)
        if (segment->hasFocus())
            return segment;
    return nullptr;
}

void SettingsSegmentedPicker::setCurrent(int index)
{
    if (index < 0 || index >= count())
        return;
    const bool focused = focusedSegment() != nullptr;
    m_current = index;
    QAbstractButton* chosen = m_segments[std::size_t(index)];
    chosen->setChecked(true);
    chosen->setFocusPolicy(Qt::TabFocus);
    // The keyboard follows the choice, so a reader hears the tab now chosen.
    if (focused)
        chosen->setFocus(Qt::OtherFocusReason);
    for (QAbstractButton* segment : m_segments)
        if (segment != chosen)
            segment->setFocusPolicy(Qt::NoFocus);
    update();
}

void SettingsSegmentedPicker::setTitle(int index, const QString& title)
{
    if (index < 0 || index >= count() || m_segments[std::size_t(index)]->text() == title)
        return;
    m_segments[std::size_t(index)]->setText(title);
    m_segments[std::size_t(index)]->setAccessibleName(title);
    updateGeometry();
    placeSegments();
}

QAbstractButton* SettingsSegmentedPicker::segment(int index) const
{
    return index >= 0 && index < count() ? m_segments[std::size_t(index)] : nullptr;
}

void SettingsSegmentedPicker::choose(int index)
{
    // A click on the chosen segment leaves it chosen (the segments are exclusive) and reports nothing.
    const bool changed = index != m_current;
    setCurrent(index);
    if (changed)
        emit chosen(index);
}

int SettingsSegmentedPicker::segmentWidth() const
{
    // Both weights measured, so the chosen segment's medium title never outgrows its segment.
    const QFontMetrics regular(m_look.font(TypeScale::Style::rowLabel));
    const QFontMetrics medium(m_look.font(TypeScale::Style::rowLabelMedium));
    int widest = 0;
    for (const QAbstractButton* segment : m_segments)
        widest
            = std::max({widest, regular.horizontalAdvance(segment->text()), medium.horizontalAdvance(segment->text())});
    return widest + 2 * titlePadding + 2 * inset;
}

QSize SettingsSegmentedPicker::sizeHint() const
{
    return {segmentWidth() * count(), trackHeight};
}

void SettingsSegmentedPicker::placeSegments()
{
    const int width = segmentWidth();
    for (int index = 0; index < count(); ++index)
        m_segments[std::size_t(index)]->setGeometry(index * width, 0, width, trackHeight);
    setFixedSize(sizeHint());
}

void SettingsSegmentedPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSegments();
}

void SettingsSegmentedPicker::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeSegments();
    QWidget::changeEvent(event);
}

void SettingsSegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int next = std::clamp(m_current + (layoutDirection() == Qt::RightToLeft ? -step : step), 0, count() - 1);
    choose(next);
    event->accept();
}

void SettingsSegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    painter.fillPath(continuousRoundedRect(track, trackRadius), m_look.color(Semantic::controlFill));
    // A line parts two neighbours only when neither is raised.
    painter.setPen(Qt::NoPen);
    const QColor line = m_look.color(Semantic::separator);
    for (int index = 1; index < count(); ++index)
        if (index != m_current && index - 1 != m_current) {
            const double x = m_segments[std::size_t(index)]->x();
            painter.fillRect(QRectF(x - 0.5, track.center().y() - 6, 1, 12), line);
        }
    if (const QWidget* focused = focusedSegment())
        FocusRing::paint(
            painter, *focused, continuousRoundedRect(FocusRing::inset(track), trackRadius - 1), m_look.state());
}

} // namespace gloamer
