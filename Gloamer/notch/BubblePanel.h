#pragma once

#include <QWidget>

namespace gloamer {

class NotchIslandView;

// The island's window: an override-redirect window (no window manager focuses or decorates it) that
// never accepts focus, shows without activating, on every desktop, above others. Its X shape follows
// the island's animated outline, so the rest of the transparent window neither shows nor takes clicks
// on any X server, with or without a compositor.
class BubblePanel : public QWidget {
    Q_OBJECT
public:
    explicit BubblePanel(QWidget* parent = nullptr);

    // Hosts the view edge to edge (the panel takes ownership, replacing an earlier one).
    void setView(NotchIslandView* view);
    NotchIslandView* view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reshape();

    NotchIslandView* m_view = nullptr;
};

} // namespace gloamer
