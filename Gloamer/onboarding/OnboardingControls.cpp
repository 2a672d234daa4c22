#include "onboarding/OnboardingControls.h"

#include "design/AccessibleTraits.h"
#include "design/AppFont.h"
#include "design/ContinuousCorners.h"
#include "design/Palette.h"
#include "onboarding/OnboardingTexts.h"

#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace gloamer {

QFont onboardingFont(FontLibrary* fonts, double size, FontWeight weight)
{
    if (fonts)
        return fonts->ui(size, weight);
    QFont font;
    font.setPointSizeF(size);
    font.setWeight(qtWeight(weight));
    return font;
}

QLabel* onboardingText(
    const QString& text, const QFont& font, const RGBA& color, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new OnboardingText(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.color());
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

namespace {
// Sizes by `OnboardingText::measureKey`. A handful of texts at the window's one width; the bound only
// guards against a text that keeps changing.
QHash<QString, QSize>& rememberedSizes()
{
    static QHash<QString, QSize> sizes;
    return sizes;
}
int g_measured = 0;

template <class Measure> QSize remembered(const QString& key, Measure measure)
{
    QHash<QString, QSize>& sizes = rememberedSizes();
    if (auto it = sizes.constFind(key); it != sizes.constEnd())
        return *it;
    if (sizes.size() >= 512)
        sizes.clear();
    ++g_measured;
    const QSize size = measure();
    sizes.insert(key, size);
    return size;
}
} // namespace

QString OnboardingText::measureKey(char what, int width) const
{
    const QMargins m = contentsMargins();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8,%9,%10,%11 %12\n%13\n")
        .arg(QChar::fromLatin1(what))
        .arg(width)
        .arg(int(alignment()))
        .arg(int(wordWrap()))
        .arg(int(textInteractionFlags()))
        .arg(margin())
        .arg(indent())
        .arg(m.left())
        .arg(m.top())
        .arg(m.right())
        .arg(m.bottom())
        .arg(logicalDpiY())
        .arg(font().key())
        + text();
}

QSize OnboardingText::sizeHint() const
{
    return remembered(measureKey('s', -1), [this] { return QLabel::sizeHint(); });
}

QSize OnboardingText::minimumSizeHint() const
{
    return remembered(measureKey('m', -1), [this] { return QLabel::minimumSizeHint(); });
}

int OnboardingText::heightForWidth(int width) const
{
    return remembered(measureKey('h', width), [&] { return QSize(0, QLabel::heightForWidth(width)); }).height();
}

int OnboardingText::measuredCount()
{
    return g_measured;
}

namespace {
constexpr double focusRingWidth = 2;
constexpr int linkRingPadding = 6;

// Return presses the button that holds the keyboard, as Space does; the window's default button acts
// only when no button holds it.
bool pressesFocusedButton(const QKeyEvent& event)
{
    const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier
        && !event.isAutoRepeat();
}

bool clickOnReturn(QAbstractButton& button, QKeyEvent& event)
{
    if (!pressesFocusedButton(event))
        return false;
    event.accept();
    button.click();
    return true;
}
} // namespace

OnboardingPrimaryButton::OnboardingPrimaryButton(const QFont& font, QWidget* parent) : QAbstractButton(parent)
{
    setFont(font);
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void OnboardingPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::selection.color();
    if (isDown())
        fill = fill.darker(115);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 11), fill);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // The slab is the accent colour, so the ring that shows the keyboard is white, inside it.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, focusRingWidth));
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8));
    }
}

void OnboardingPrimaryButton::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

OnboardingLinkButton::OnboardingLinkButton(const QFont& font, const RGBA& color, bool underlined, QWidget* parent)
    : QAbstractButton(parent), m_color(color)
{
    QFont f = font;
    f.setUnderline(underlined);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Room beside the words for the ring that shows the keyboard; the height stays the line's.
    return {metrics.horizontalAdvance(text()) + 2 + 2 * linkRingPadding, metrics.height()};
}

void OnboardingLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.color());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::selection.color(), focusRingWidth));
        const double half = focusRingWidth / 2;
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 5));
    }
}

void OnboardingLinkButton::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

namespace {
constexpr RGBA withAlpha(RGBA color, double alpha)
{
    color.alpha = alpha;
    return color;
}

constexpr double pulseLow = 0.35;
constexpr int pulseMs = 900;
constexpr int glyphBox = 14;
} // namespace

OnboardingStatusRow::OnboardingStatusRow(const QFont& font, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(glyphBox + 8, 0, 0, 0);
    row->setSpacing(0);
    m_label = onboardingText(QString(), font, Palette::textSecondary, Qt::AlignLeft | Qt::AlignVCenter, this);
    m_label->setWordWrap(false);
    row->addWidget(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A line of text to a reader, not an unnamed part of the layout.
    AccessibleTraits::setRole(*this, QAccessible::StaticText);
    // The dot breathes 0.9 s each way until the permission is held.
    m_pulse.setStartValue(pulseLow);
    m_pulse.setKeyValueAt(0.5, 1.0);
    m_pulse.setEndValue(pulseLow);
    m_pulse.setDuration(2 * pulseMs);
    m_pulse.setEasingCurve(QEasingCurve::InOutSine);
    m_pulse.setLoopCount(-1);
    // Only the glyph changes while it breathes.
    connect(&m_pulse, &QVariantAnimation::valueChanged, this,
        [this] { update(QRect(contentsRect().x(), 0, glyphBox + 2, height())); });
    m_bounce.setStartValue(1.0);
    m_bounce.setKeyValueAt(0.4, 1.3);
    m_bounce.setEndValue(1.0);
    m_bounce.setDuration(360);
    connect(&m_bounce, &QVariantAnimation::valueChanged, this,
        [this] { update(QRect(contentsRect().x() - 4, 0, glyphBox + 10, height())); });
}

void OnboardingStatusRow::setState(bool held, const QString& text, bool reduceMotion)
{
    m_held = held;
    m_reduceMotion = reduceMotion;
    m_label->setText(text);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, (held ? Palette::success : Palette::textSecondary).color());
    m_label->setPalette(palette);
    setAccessibleName(text);
    breathe(isVisible());
    updateGeometry();
    update();
}

void OnboardingStatusRow::breathe(bool shown)
{
    const bool pulse = shown && !m_held && !m_reduceMotion;
    if (pulse && m_pulse.state() != QAbstractAnimation::Running)
        m_pulse.start();
    else if (!pulse)
        m_pulse.stop();
}

void OnboardingStatusRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    breathe(true);
}

void OnboardingStatusRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    breathe(false);
}

void OnboardingStatusRow::bounce(bool reduceMotion)
{
    if (!reduceMotion)
        m_bounce.start();
}

double OnboardingStatusRow::glyphOpacity() const
{
    if (m_held || m_reduceMotion)
        return 1;
    return m_pulse.state() == QAbstractAnimation::Running ? m_pulse.currentValue().toDouble() : pulseLow;
}

void OnboardingStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(glyphOpacity());
    const QRectF area = QRectF(contentsRect());
    const QRectF box(area.x(), area.y() + (area.height() - glyphBox) / 2.0, glyphBox, glyphBox);
    const double scale = m_bounce.state() == QAbstractAnimation::Running ? m_bounce.currentValue().toDouble() : 1.0;
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    if (m_held) {
        const QRectF check = box.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Palette::success.color());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(check);
        QPen pen(QColor(0x1c, 0x1c, 0x22), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c = check.center();
        painter.drawPolyline(QPolygonF{c + QPointF(-3.2, 0.2), c + QPointF(-0.9, 2.5), c + QPointF(3.3, -2.4)});
    } else {
        painter.setBrush(Palette::textSecondary.color());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(box.center(), 2.5, 2.5);
    }
}

namespace {

QWidget* detailColumn(FontLibrary* fonts, const QString& title, const RGBA& tint, const QStringList& lines)
{
    auto* column = new QWidget();
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    QFont titleFont = onboardingFont(fonts, 10.5, FontWeight::semibold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    auto* heading = onboardingText(title.toUpper(), titleFont, tint, Qt::AlignLeft);
    heading->setContentsMargins(0, 0, 0, 3);
    box->addWidget(heading);
    for (const QString& line : lines)
        box->addWidget(onboardingText(
            line, onboardingFont(fonts, 12, FontWeight::regular), Palette::textSecondary, Qt::AlignLeft));
    box->addStretch();
    column->setAttribute(Qt::WA_TransparentForMouseEvents);
    return column;
}

class Chevron : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(9, 9); }
    bool down = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(rect().center() + QPointF(0.5, 0.5));
        if (down)
            painter.rotate(90);
        painter.setPen(QPen(Palette::success.color(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{QPointF(-1.8, -3.5), QPointF(1.8, 0), QPointF(-1.8, 3.5)});
    }
};

} // namespace

OnboardingTrustBlock::OnboardingTrustBlock(FontLibrary* fonts, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), m_onToggle(std::move(onToggle))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Drawn as a card, it acts as a button that shows or hides the details.
    AccessibleTraits::set(*this, {.role = QAccessible::Button, .selected = std::nullopt, .press = [this] {
                                      if (m_onToggle)
                                          m_onToggle();
                                  }});
    setAccessibleName(OnboardingTexts::trustAccessibleName());
    setAccessibleDescription(OnboardingTexts::trustAccessibleHint(false));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(18, 15, 18, 15);
    box->setSpacing(0);
    box->addWidget(onboardingText(OnboardingTexts::trustHeadline(), onboardingFont(fonts, 13.5, FontWeight::semibold),
        Palette::textPrimary, Qt::AlignLeft));
    auto* detailLine = onboardingText(OnboardingTexts::trustDetailLine(),
        onboardingFont(fonts, 12, FontWeight::regular), Palette::textSecondary, Qt::AlignLeft);
    detailLine->setContentsMargins(0, 4, 0, 0);
    box->addWidget(detailLine);

    auto* disclosure = new QWidget(this);
    disclosure->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(disclosure);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(5);
    auto* words = onboardingText(OnboardingTexts::trustDisclosure(), onboardingFont(fonts, 11.5, FontWeight::semibold),
        Palette::success, Qt::AlignLeft | Qt::AlignVCenter);
    words->setWordWrap(false);
    row->addWidget(words);
    m_chevron = new Chevron(disclosure);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    row->addStretch();
    box->addWidget(disclosure);

    // The detail takes exactly 78 points, its 14 of padding included, so the window grows by as much.
    m_detail = new QWidget(this);
    m_detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_detail->setFixedHeight(78);
    auto* columns = new QHBoxLayout(m_detail);
    columns->setContentsMargins(0, 14, 0, 0);
    columns->setSpacing(18);
    columns->addWidget(detailColumn(fonts, QStringLiteral("It can"), Palette::success, OnboardingTexts::canLines()), 1);
    columns->addWidget(
        detailColumn(fonts, QStringLiteral("It cannot"), Palette::danger, OnboardingTexts::cannotLines()), 1);
    box->addWidget(m_detail);
    m_detail->hide();
    setAccessibleDescription(OnboardingTexts::trustAccessibleHint(false));
}

void OnboardingTrustBlock::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    static_cast<Chevron*>(m_chevron)->down = expanded;
    m_chevron->update();
    m_detail->setVisible(expanded);
    layout()->invalidate();
    updateGeometry();
    setAccessibleDescription(OnboardingTexts::trustAccessibleHint(expanded));
}

void OnboardingTrustBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(rect());
    painter.fillPath(continuousRoundedRect(outer, 12), withAlpha(Palette::success, 0.08).color());
    painter.setBrush(Qt::NoBrush);
    if (hasFocus()) {
        const double half = focusRingWidth / 2;
        painter.setPen(QPen(Palette::selection.color(), focusRingWidth));
        painter.drawPath(continuousRoundedRect(outer.adjusted(half, half, -half, -half), 12 - half));
        return;
    }
    const QRectF inner = outer.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(Palette::success, 0.22).color(), 1));
    painter.drawPath(continuousRoundedRect(inner, 11.5));
}

void OnboardingTrustBlock::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggle) {
        event->accept();
        m_onToggle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OnboardingTrustBlock::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Space || pressesFocusedButton(*event)) && m_onToggle) {
        event->accept();
        m_onToggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace gloamer
