#include "settings/SettingsPanel.h"

#include <QMouseEvent>
#include <QWindow>

namespace gloamer {

SettingsPanel::SettingsPanel(QWidget* parent) : PanelWindow(Qt::WindowFlags(), parent)
{
    setObjectName(QStringLiteral("SettingsPanel"));
    setWindowTitle(QStringLiteral("Gloamer Settings"));
    // Never larger than its panes are laid out for; smaller only to fit a small screen, where the panes
    // scroll.
    setMaximumSize(size);
    resize(size);
}

// Presses that reach the panel itself landed on its background (controls take their own), so they
// move the window: through the window manager when it offers a move, by hand otherwise.
void SettingsPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        PanelWindow::mousePressEvent(event);
        return;
    }
    event->accept();
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragging = true;
    m_grabOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SettingsPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_grabOffset);
        event->accept();
        return;
    }
    PanelWindow::mouseMoveEvent(event);
}

void SettingsPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    PanelWindow::mouseReleaseEvent(event);
}

} // namespace gloamer
