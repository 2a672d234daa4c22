#include "onboarding/OnboardingDemoView.h"

#include "design/ContinuousCorners.h"
#include "design/Keycaps.h"
#include "design/NotchShape.h"
#include "design/Palette.h"
#include "onboarding/OnboardingControls.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace gloamer {

namespace {
constexpr RGBA accent = RGBA::fromHex("5e9eff", 1);
constexpr QRectF fieldRect{22, 66, 428, 32};
constexpr QRectF islandRect{135, 0, 202, 28};
// The least room between the island's content and its sides.
constexpr double islandPadding = 12;
constexpr QSizeF pointerSize{13, 20};
} // namespace

OnboardingDemoView::OnboardingDemoView(QStringList chordSymbols, FontLibrary* fonts, QWidget* parent)
    : QWidget(parent), m_chordSymbols(std::move(chordSymbols)), m_fonts(fonts)
{
    setFixedSize(int(OnboardingDemo::cardWidth), int(OnboardingDemo::cardHeight));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    m_clock.setInterval(33);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, [this] { step(); });
}

void OnboardingDemoView::setAnimating(bool animating)
{
    if (m_animating == animating)
        return;
    m_animating = animating;
    if (!animating) {
        m_clock.stop();
        m_frame = OnboardingDemoFrame::still();
        update();
        return;
    }
    // The film starts again from its first frame.
    m_frame = OnboardingDemoFrame::start();
    if (isVisible())
        startClock();
    update();
}

void OnboardingDemoView::step()
{
    const double seconds = double(m_sinceStart.elapsed()) / 1000.0;
    const OnboardingDemoFrame frame = OnboardingDemo::frameAt(seconds);
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
}

void OnboardingDemoView::startClock()
{
    m_sinceStart.start();
    m_clock.start();
}

void OnboardingDemoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_animating && !m_clock.isActive())
        startClock();
}

void OnboardingDemoView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock.stop();
    if (m_animating)
        m_frame = OnboardingDemoFrame::start();
}

void OnboardingDemoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCard(painter, m_frame, m_chordSymbols, m_fonts);
}

QPainterPath OnboardingDemoView::pointerArrow(const QRectF& rect)
{
    const double w = rect.width();
    const double h = rect.height();
    QPolygonF outline{QPointF(0, 0), QPointF(0, 0.875 * h), QPointF(0.323 * w, 0.71 * h), QPointF(0.508 * w, 0.97 * h),
        QPointF(0.692 * w, 0.915 * h), QPointF(0.508 * w, 0.635 * h), QPointF(0.877 * w, 0.62 * h)};
    outline.translate(rect.topLeft());
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

void OnboardingDemoView::paintCard(
    QPainter& painter, const OnboardingDemoFrame& f, const QStringList& chordSymbols, FontLibrary* fonts)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF card(0, 0, OnboardingDemo::cardWidth, OnboardingDemo::cardHeight);
    const QPainterPath cardShape = continuousRoundedRect(card, 14);
    painter.setClipPath(cardShape);
    painter.fillPath(cardShape, Palette::cardFill.color());

    QFont labelFont = onboardingFont(fonts, 9.5, FontWeight::semibold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    painter.setFont(labelFont);
    painter.setPen(Palette::textSecondary.color());
    painter.drawText(QRectF(22, 46, 200, 14), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("EMAIL"));

    // The field's edge: the accent, as strong as the focus, over a faint white hairline.
    painter.fillPath(continuousRoundedRect(fieldRect, 8), QColor(0, 0, 0, int(0.22 * 255)));
    RGBA accentEdge = accent;
    accentEdge.alpha = f.fieldFocus * 0.6;
    const RGBA hairline{1, 1, 1, 0.1};
    RGBA edge = accentEdge.compositedOver(hairline);
    if (edge.alpha <= 0)
        edge = hairline;
    painter.setPen(QPen(edge.color(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(fieldRect.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));

    const QString address = QString::fromLatin1(OnboardingDemo::sampleAddress);
    painter.setOpacity(f.valueOpacity);
    painter.setFont(onboardingFont(fonts, 12.5, FontWeight::medium));
    painter.setPen(Palette::textPrimary.color());
    painter.drawText(QRectF(34, 74 + f.valueOffsetY, 400, 16), Qt::AlignLeft | Qt::AlignVCenter, address);

    painter.setOpacity(f.caretOpacity);
    painter.fillRect(QRectF(34, 74, 1.5, 16), accent.color());

    // The island grows and shrinks about the middle of its top edge, never leaving the card's top.
    painter.setOpacity(1);
    painter.save();
    painter.translate(islandRect.center().x(), 0);
    painter.scale(f.notchScaleX, 1);
    painter.translate(-islandRect.center().x(), 0);
    const QFont islandFont = onboardingFont(fonts, 11, FontWeight::medium);
    const double textWidth = QFontMetricsF(islandFont).horizontalAdvance(address);
    const double capsWidth = fonts ? Keycaps::totalWidth(*fonts, chordSymbols) : 0;
    const double gap = chordSymbols.isEmpty() ? 0 : 8;
    // A chord of many modifiers widens the island about its middle rather than spilling out of it.
    const double spill = std::max(0.0, textWidth + gap + capsWidth + 2 * islandPadding - islandRect.width()) / 2;
    painter.fillPath(NotchShape{8, 12}.path(islandRect.adjusted(-spill, 0, spill, 0)), Qt::black);
    if (f.notchContentOpacity > 0) {
        painter.setOpacity(f.notchContentOpacity);
        double x = islandRect.center().x() - (textWidth + gap + capsWidth) / 2;
        painter.setFont(islandFont);
        painter.setPen(QColor(255, 255, 255, int(0.92 * 255)));
        painter.drawText(QRectF(x, 0, textWidth + 1, islandRect.height()), Qt::AlignLeft | Qt::AlignVCenter, address);
        x += textWidth + gap;
        if (fonts)
            Keycaps::paint(painter, *fonts, chordSymbols, QPointF(x, (islandRect.height() - Keycaps::height) / 2));
    }
    painter.restore();

    painter.setOpacity(f.pointerOpacity);
    painter.translate(f.pointer);
    painter.scale(f.pointerScale, f.pointerScale);
    const QPainterPath arrow = pointerArrow(QRectF(QPointF(0, 0), pointerSize));
    painter.fillPath(arrow, Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, int(0.45 * 255)), 1));
    painter.drawPath(arrow);
    painter.restore();
}

} // namespace gloamer
