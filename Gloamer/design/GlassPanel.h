#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace gloamer {

// The frosted look behind the onboarding window, the permission guide and the Fill All panel: a
// 24-point continuous-cornered slab of the fixed panel colour with a one-point light edge inside its
// outline, drawn over the content. No compositor here blurs what lies behind a window, so a blurred
// surface stands in with the tint the clipboard panel gives the same setting; an unblurred one is
// exactly as opaque as asked and shows the window's clear background around the fill.
struct GlassPanel {
    static constexpr double cornerRadius = 24;
    static constexpr double edgeWidth = 1;

    double fillOpacity = 1; // 0...1
    bool blurred = false;

    // The alpha the fill is painted at.
    double paintedFillOpacity() const;

    static QPainterPath shape(const QRectF& rect);
    static QPainterPath edgePath(const QRectF& rect);

    // Behind the content.
    void paintFill(QPainter& painter, const QRectF& rect) const;
    // Over the content.
    static void paintEdge(QPainter& painter, const QRectF& rect);

    bool operator==(const GlassPanel&) const = default;
};

// A container that draws the glass fill behind its children and the edge over them. Adds no padding
// of its own: the caller lays out the children. Its window needs a translucent background for the
// corners to show what lies behind (`prepareWindow`).
class GlassPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit GlassPanelWidget(QWidget* parent = nullptr);

    GlassPanel glass() const { return m_glass; }
    void setGlass(const GlassPanel& glass);

    static void prepareWindow(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    class Edge;
    GlassPanel m_glass;
    QPointer<QWidget> m_edge;
};

} // namespace gloamer
