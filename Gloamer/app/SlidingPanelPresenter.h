#pragma once

#include "design/PanelWindow.h"
#include "platform/Scheduler.h"
#include "platform/WindowPresenter.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

class QWidget;

namespace gloamer {

class Appearance;
class NotificationCenter;

// Shows and hides one panel window by sliding and fading it, and tells the rest of the program
// through its notifications: "will show" before a show, "will hide" when a hide begins and "did hide"
// once the window is off screen. Every show and hide starts a new transition; only the completion of
// the latest hide may take the window off screen, so a show during a running hide keeps it up. The
// presenter owns its window from `adopt` on. Used by the clipboard panel and the settings window.
// Main thread only.
class SlidingPanelPresenter : public QObject {
    Q_OBJECT
public:
    // One slide: the window to `frame` and `alpha` together over `duration`, then `onComplete`.
    using Animate = std::function<void(QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
        AnimationCurve curve, std::function<void()> onComplete)>;

    // The notification names; an empty `didHide` posts nothing when a hide ends.
    struct Notifications {
        QString willShow;
        QString willHide;
        QString didHide;
    };

    // How the window moves. Distances are in points; "below" is towards the bottom of the screen.
    struct Motion {
        double rise = 0; // a show from off screen starts this far below the target frame
        double drop = 0; // a hide ends this far below the frame it starts from
        Scheduler::Duration showDuration{0};
        Scheduler::Duration hideDuration{0};
        // With the desktop's reduce-motion setting on, the window only fades, in place.
        bool stillWhenMotionReduced = false;
        // Brings the application forward before the window takes the keyboard.
        bool activatesApp = false;
    };

    // `animate` runs the slides; without one a show only places the window and a hide completes at
    // once. `appearance` (may be null: motion is never reduced) must outlive the presenter.
    SlidingPanelPresenter(WindowPresenter& windows, NotificationCenter& notifications, const Appearance* appearance,
        Notifications names, Motion motion, Animate animate, QObject* parent = nullptr);
    ~SlidingPanelPresenter() override;

    // Takes `window` over (deleting any earlier one).
    void adopt(PanelWindow* window);
    PanelWindow* window() const { return m_window; }

    // True from a show until a hide begins (false while a hide is still sliding out).
    bool isShown() const { return m_shown; }
    // Counts every show and hide.
    int transition() const { return m_transition; }

    // Slides the window in to `target`, from `rise` below it when it is off screen, else from where it
    // stands, and gives it the keyboard. Shows again when already shown. Needs a window.
    void show(const QRectF& target);
    // Slides the window out and takes it off screen at the end; nothing unless shown.
    void hide();
    // Takes the window off screen at once and posts "will hide" and "did hide", shown or not.
    void hideNow();
    // Takes the window off screen at once without a notification and voids a running hide.
    void withdraw();

private:
    bool motionReduced() const;
    void giveUpFocus();

    WindowPresenter& m_windows;
    NotificationCenter& m_notifications;
    const Appearance* m_appearance;
    Notifications m_names;
    Motion m_motion;
    Animate m_animate;
    QPointer<PanelWindow> m_window;
    bool m_shown = false;
    int m_transition = 0;
};

} // namespace gloamer
