#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/AccessibleParts.h"
#include "design/SoftShadow.h"
#include "notch/NotchGeometry.h"
#include "platform/Scheduler.h"

namespace gloamer {

class FontLibrary;
class IslandState;

// The island: a black shape growing down from the top edge, white on black whatever the appearance,
// holding the selected value, the key caps of the magic-paste chord, arrow caps while the arrows are
// live, page dots for several values, and on hover three actions with their labels. Drawn with the
// painter from `IslandState`; the size follows the state on springs. Never takes focus: every press,
// hover and wheel event acts without it.
class NotchIslandView : public QWidget {
    Q_OBJECT
public:
    struct Config {
        NotchMetrics metrics;
        QStringList keycapSymbols;
        double valueZoneWidth = 0;
        double expandedWidth = 0;
        bool arrowsReserved = false;
    };

    NotchIslandView(FontLibrary& fonts, Scheduler& scheduler, IslandState& state, QWidget* parent = nullptr);
    ~NotchIslandView() override;

    // A new showing: the configuration of this show, not hovering, collapsed.
    void rebuild(const Config& config);
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    // The two white glows around the island; drawn only where the pixels around the outline blend
    // with what lies below (else they would show black).
    void setGlowShown(bool shown);
    bool isGlowShown() const { return m_glowShown; }
    // Draws the parts every showing draws (key caps, arrows, the wand, a value) once offscreen, so
    // their fonts and glyphs are ready before the first showing.
    void warmUp(const QStringList& keycapSymbols);

    std::function<void()> onFill, onBlock, onReset, onDismiss;
    std::function<void(int)> onScrollStep;

    // What the view shows now (for tests and the window's shape).
    bool isHovering() const { return m_hovering; }
    std::optional<int> hoveredAction() const { return m_hoveredAction; }
    QSizeF targetIslandSize() const;
    QSizeF islandSize() const { return m_size; }
    QRectF islandRect() const;
    QPainterPath outline() const;
    // The island grown by the widest glow's reach: all the glow may touch.
    QRectF glowRect() const;
    double contentOpacity() const { return m_contentOpacity; }

    // Where the parts sit, in the view's coordinates (empty when not shown).
    QRectF valueRect() const;
    QRectF dotRect(int index) const;
    QRectF actionRect(int index) const;

    // Pointer entering or leaving the island, or resting on an action button (public for tests and
    // the window).
    void setHovering(bool hovering);
    void pointerOverAction(int index, bool inside);
    void selectDot(int index);

signals:
    // The island's outline moved (the window reshapes to it).
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<AccessiblePart> accessibleParts() const;
    void stateChanged();
    void stateSnapped();
    void animateSize(const struct Spring& spring);
    void animateContent(bool shown);
    void paintContent(QPainter& painter);
    void paintGlow(QPainter& painter);
    double valueRowWidth() const;
    double contentTop() const;
    std::optional<int> actionAt(const QPointF& point) const;

    FontLibrary& m_fonts;
    Scheduler& m_scheduler;
    QPointer<IslandState> m_state;
    Config m_config;
    bool m_reduceMotion = false;

    bool m_hovering = false;
    std::optional<int> m_hoveredAction;
    ScheduledTask m_hoverTask;
    NotchScrollStepper m_scroll;

    // What was drawn last, to tell which change to animate.
    bool m_expanded = false;
    bool m_contentShown = false;
    int m_index = 0;
    QStringList m_candidates;
    QString m_shownText;
    QString m_previousText;
    int m_slideDirection = 1;

    QSizeF m_size;
    double m_contentOpacity = 0;
    double m_valueProgress = 1; // 0: the previous value, 1: the current one
    double m_arrowOpacity = 0;
    // The glows last drawn, kept while the size, the hover look and the pixel ratio stay.
    struct Glow {
        QSizeF size;
        double hover = 0;
        qreal ratio = 0;
        SoftShadow::Image wide, fine;
    };
    bool m_glowShown = false;
    std::optional<Glow> m_glow;
    // The glow's way from its look at rest (0) to its hovered one (1), on the hover spring.
    double m_hoverGlow = 0;
    QVariantAnimation m_hoverGlowAnimation;

    QVariantAnimation m_sizeAnimation;
    QVariantAnimation m_contentAnimation;
    QVariantAnimation m_valueAnimation;
    QVariantAnimation m_arrowAnimation;
};

} // namespace gloamer
