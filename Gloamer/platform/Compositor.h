#pragma once

#include <QObject>

class QRegion;
class QWidget;

namespace gloamer {

// Whether a compositing manager draws the screen, and the window trait that matters once one does.
// Without one the X server shows a window's pixels as they are: where a translucent window is clear it
// shows black, so a window with soft edges must be cut to its solid part. With one, clear pixels show
// what lies below, so such a window may reach as far as its soft edges while only its solid part takes
// the pointer. On X11 a compositing manager owns the screen's _NET_WM_CM_S<n> selection; the answer
// follows managers starting and stopping, each change announced once (compositingChanged).
class Compositor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isCompositing() const = 0;

    // The part of `window` (in its own coordinates) that takes presses, hover and the wheel; elsewhere
    // they reach whatever lies below. An empty region gives the whole shown window back. A window that
    // has no native window yet is left alone: its owner sets the shape again when it shows.
    virtual void setInputShape(QWidget& window, const QRegion& region) = 0;

signals:
    void compositingChanged(bool compositing);
};

} // namespace gloamer
