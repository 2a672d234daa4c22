#pragma once

#include "design/PanelWindow.h"

#include <QPoint>
#include <QSize>

namespace gloamer {

// The settings window: a frameless panel at the normal window level that the user moves by dragging
// its background, and that reports Escape through `onCancel`.
class SettingsPanel : public PanelWindow {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* parent = nullptr);

    // The size the panes are laid out for. On a screen with less room the window is made smaller to
    // fit it and the shown pane scrolls below its title.
    static constexpr QSize size{760, 600};

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    QPoint m_grabOffset;
};

} // namespace gloamer
