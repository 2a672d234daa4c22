#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QRectF>
#include <QVariant>

#include <functional>

class QWidget;

namespace gloamer {

// Whether a window shows on whichever desktop (workspace) is current, as the floating panels do, rather
// than only on the desktop where it was first shown. A trait of the window that the live presenter
// hands to the window manager each time it shows the window; false unless set.
inline constexpr const char* joinsAllDesktopsProperty = "gloamer.joinsAllDesktops";
inline void setJoinsAllDesktops(QObject& window, bool joins)
{
    window.setProperty(joinsAllDesktopsProperty, joins);
}
inline bool joinsAllDesktops(const QObject& window)
{
    return window.property(joinsAllDesktopsProperty).toBool();
}

// The timing curves of the window animations (cubic Bézier curves, as the usual named ones).
enum class AnimationCurve { linear, easeIn, easeOut, easeInEaseOut };

// Orders, activates and slides the application's own top-level windows. Frames are in the model's
// screen coordinates: origin at the bottom-left of the primary screen, y growing upwards (see
// Screens.h); the implementations convert them once to Qt's top-left coordinates. Main thread only.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;

    // Brings the application forward (its most recent visible window takes focus).
    virtual void activateApp() = 0;
    // Shows the window above others and gives it keyboard focus.
    virtual void showActivated(QWidget& window) = 0;
    // Shows the window above others without moving focus.
    virtual void showWithoutFocus(QWidget& window) = 0;
    // Hides the window at once.
    virtual void hide(QWidget& window) = 0;
    // Moves the keyboard to `window`, a shown window of the application, while another of its windows
    // holds it, without asking the window manager: one window manager will not pass it to a window under
    // a modal alert, and once that alert has gone it passes it on by its own rules first.
    virtual void moveKeyboardTo(QWidget& window) = 0;
    // Gives `window`, just shown, the keyboard once it is on the screen, as of the person's last input to
    // `openedFrom` (the application's window it opens from, which held the keyboard then). Should the
    // person have given the keyboard to something else since, as by a click on another program while
    // this one was slow to show the window, that later choice stands: a window manager asked to
    // activate the window would not weigh the one against the other.
    virtual void giveKeyboardAsOfInput(QWidget& window, const QWidget& openedFrom) = 0;
    // Slides the window to `frame` while fading it to `alpha` (0...1), both together over `duration`;
    // `onComplete` runs on the main thread when the animation ends (also when a later
    // animation of the same window replaces it). Alpha 0 leaves the window shown: hiding it is the
    // caller's business, in `onComplete`.
    virtual void animateSlide(QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
        AnimationCurve curve, std::function<void()> onComplete = {})
        = 0;
    virtual bool isVisible(const QWidget& window) const = 0;

    // The window's frame in model coordinates, and setting it (with its alpha) at once, without
    // animation; used to place a window before it slides in.
    virtual QRectF frame(const QWidget& window) const = 0;
    virtual void setFrame(QWidget& window, const QRectF& frame, double alpha) = 0;
};

} // namespace gloamer
