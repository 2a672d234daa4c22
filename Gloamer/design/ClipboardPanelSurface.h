#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QImage>
#include <QWidget>

#include "platform/Appearance.h"

class QPainter;

namespace gloamer {

// The background of the floating clipboard panel: a rounded slab, tinted over a translucent window or
// solid, always with a thin edge inside its outline. The kind follows the panel-opacity setting and
// the appearance; a tinted fill over whatever the compositor shows (blurred where it blurs) stands in
// for the frosted material.
struct ClipboardPanelSurface {
    struct Kind {
        enum class Type { translucent, opaque };
        Type type = Type::opaque;
        double opacity = 1; // of the tint; 1 for opaque

        static constexpr Kind translucent(double opacity) { return Kind{Type::translucent, opacity}; }
        static constexpr Kind opaque() { return Kind{Type::opaque, 1}; }
        bool operator==(const Kind&) const = default;
    };

    static constexpr double cornerRadius = 24;
    static constexpr double edgeWidth = 1;
    static constexpr double minimumSetting = 0.15;
    static constexpr double maximumSetting = 0.9;

    double transparency = 0.5; // the panel-opacity setting
    bool reduceTransparency = false;
    bool increasedContrast = false;

    static ClipboardPanelSurface forSetting(double transparency, const AppearanceState& appearance);

    // Reduce transparency gives opaque whatever else holds; increased contrast a 0.95 tint; otherwise
    // the setting, held to 0.15...0.9 (not-a-number counts as 0.15), maps linearly onto 0.6...0.95.
    Kind kind() const;
    static double tintOpacity(double transparency);

    // The rounded outline, and the edge's path: the outline inset by half the edge width.
    static QPainterPath shape(const QRectF& rect);
    static QPainterPath edgePath(const QRectF& rect);

    // Background of the kind, then the edge, in `rect`. Colours resolve against `appearance`.
    void paint(QPainter& painter, const QRectF& rect, const AppearanceState& appearance) const;

    // The slab drawn small, `sliceSide` points square at `ratio` pixels a point: whole corners (the
    // curve reaches 1.53 radii along each side; a point more is spare) around one point of straight
    // edge and fill, from which a slab of any larger size is pieced together.
    static constexpr int sliceCorner = 38;
    static constexpr int sliceSide = 2 * sliceCorner + 1;
    // The most device rows one blend of the slab covers (see `paintSliced`).
    static constexpr int maxRowsPerBlend = 64;
    QImage renderSlice(const AppearanceState& appearance, qreal ratio) const;
    // Draws the slab in `rect` from `slice`: its corners as they are, its middle row and column
    // stretched, which gives the same pixels as `paint`. False, drawing nothing, where that cannot hold:
    // a side shorter than the slice, or a fractional pixel ratio.
    static bool paintSliced(QPainter& painter, const QRect& rect, const QImage& slice);

    bool operator==(const ClipboardPanelSurface&) const = default;
};

// A widget that draws the panel surface behind its children and repaints when the appearance changes.
// Its window needs a translucent background for the corners (and the translucent kind) to show what
// lies behind: `prepareWindow` sets that up.
class ClipboardPanelSurfaceWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardPanelSurfaceWidget(Appearance* appearance, QWidget* parent = nullptr);

    double transparency() const { return m_transparency; }
    void setTransparency(double transparency);
    ClipboardPanelSurface surface() const;

    static void prepareWindow(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Appearance> m_appearance;
    double m_transparency = 0.5;
    // The slab's small render, for the pixel ratio it was drawn at; dropped by anything that changes
    // its look, kept across sizes.
    QImage m_slice;
};

} // namespace gloamer
