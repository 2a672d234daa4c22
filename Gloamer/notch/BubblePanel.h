#pragma once

#include <QPointer>
#include <QWidget>

namespace gloamer {

class Compositor;
class NotchIslandView;

// The island's window: an override-redirect window (no window manager focuses or decorates it) that
// never accepts focus, shows without activating, on every desktop, above others. It is translucent, and
// what the X server shows of it depends on the compositing manager:
// - without one, clear pixels would show black, so the window's shape is the island's animated outline;
// - with one, the shape leaves room around the outline for the island's glow, drawn with alpha, while
//   the input shape stays the outline, so a click on the glow reaches the window below.
// The choice follows a compositing manager starting or stopping while the island shows.
class BubblePanel : public QWidget {
    Q_OBJECT
public:
    // `compositor`: null when nothing ever composites.
    explicit BubblePanel(Compositor* compositor = nullptr, QWidget* parent = nullptr);

    // Hosts the view edge to edge (the panel takes ownership, replacing an earlier one).
    void setView(NotchIslandView* view);
    NotchIslandView* view() const { return m_view; }

    bool isGlowing() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void compositingChanged();
    void reshape();

    QPointer<Compositor> m_compositor;
    NotchIslandView* m_view = nullptr;
};

} // namespace gloamer
