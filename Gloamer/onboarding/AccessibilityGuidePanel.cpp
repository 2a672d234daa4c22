#include "onboarding/AccessibilityGuidePanel.h"

#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "design/GlassPanel.h"
#include "design/GloamerMark.h"
#include "design/Palette.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingTexts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace gloamer {

namespace {

// The state glyph: a switch while waiting, a check mark once on.
class GuideGlyph : public QWidget {
public:
    GuideGlyph(GuideState& state, QWidget* parent) : QWidget(parent), m_state(state) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_state.confirmed()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::success.color());
            painter.drawEllipse(box);
            painter.setPen(QPen(QColor(0x1c, 0x1c, 0x22), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = box.center();
            painter.drawPolyline(QPolygonF{c + QPointF(-3.8, 0.2), c + QPointF(-1.1, 2.9), c + QPointF(3.9, -2.8)});
            return;
        }
        const QColor tint = Palette::selection.color();
        const QRectF track(box.x(), box.center().y() - 4.5, box.width(), 9);
        painter.setPen(QPen(tint, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, 4.5, 4.5);
        painter.setBrush(tint);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(track.right() - 4.5, track.center().y()), 2.6, 2.6);
    }

private:
    GuideState& m_state;
};

class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Close the guide"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::cardFill.color());
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(QPen(Palette::textSecondary.color(), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-3.2, -3.2), c + QPointF(3.2, 3.2));
        painter.drawLine(c + QPointF(-3.2, 3.2), c + QPointF(3.2, -3.2));
    }
};

// The bottom row: the program's tile and the command that switches accessibility on by hand.
class FallbackRow : public QWidget {
public:
    FallbackRow(FontLibrary* fonts, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        row->addWidget(new GloamerIconTileView(44, this), 0, Qt::AlignVCenter);
        auto* text = onboardingText(OnboardingTexts::fallback(false), onboardingFont(fonts, 12, FontWeight::medium),
            Palette::textSecondary, Qt::AlignLeft | Qt::AlignVCenter, this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 12), Palette::cardFill.color());
    }
};

// The glass with, once the permission is on, a 2-point success-coloured edge inside its outline.
class GuideSurface : public GlassPanelWidget {
public:
    explicit GuideSurface(GuideState& state) : m_state(state) { setGlass(GlassPanel{1.0, false}); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        GlassPanelWidget::paintEvent(event);
        if (!m_state.confirmed())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor edge = Palette::success.color();
        edge.setAlphaF(0.75);
        painter.setPen(QPen(edge, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 23));
    }

private:
    GuideState& m_state;
};

} // namespace

AccessibilityGuidePanel::AccessibilityGuidePanel(GuideState& state, FontLibrary* fonts, QWidget* parent)
    : PanelWindow(Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus, parent), m_state(state)
{
    setObjectName(QStringLiteral("AccessibilityGuidePanel"));
    setWindowTitle(QStringLiteral("Gloamer guide"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    auto* surface = new GuideSurface(state);
    auto* box = new QVBoxLayout(surface);
    box->setContentsMargins(18, 18, 18, 18);
    box->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    m_glyph = new GuideGlyph(state, surface);
    header->addWidget(m_glyph, 0, Qt::AlignVCenter);
    m_title = onboardingText(QString(), onboardingFont(fonts, 15, FontWeight::semibold), Palette::textPrimary,
        Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setWordWrap(false);
    AccessibleTraits::setRole(*m_title, QAccessible::Heading);
    header->addWidget(m_title);
    header->addStretch();
    auto* close = new CloseButton(surface);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose) {
            auto callback = onClose;
            callback();
        }
    });
    header->addWidget(close, 0, Qt::AlignVCenter);
    box->addLayout(header);

    auto* instruction = onboardingText(OnboardingTexts::guideInstruction(),
        onboardingFont(fonts, 12.5, FontWeight::regular), Palette::textSecondary, Qt::AlignLeft);
    instruction->setContentsMargins(0, 10, 0, 0);
    box->addWidget(instruction);
    box->addStretch();
    box->addWidget(new FallbackRow(fonts, surface));

    setContent(surface);
    setFixedSize(width, height);
    setHasShadow(true);
    connect(&state, &GuideState::changed, this, [this] { refresh(); });
    refresh();
}

void AccessibilityGuidePanel::refresh()
{
    const bool confirmed = m_state.confirmed();
    m_title->setText(OnboardingTexts::guideTitle(confirmed));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, (confirmed ? Palette::success : Palette::textPrimary).color());
    m_title->setPalette(palette);
    m_glyph->update();
    if (content())
        content()->update();
}

} // namespace gloamer
