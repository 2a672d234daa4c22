#include "app/SlidingPanelPresenter.h"

#include "design/PanelWindow.h"
#include "platform/Appearance.h"
#include "platform/NotificationCenter.h"

namespace gloamer {

SlidingPanelPresenter::SlidingPanelPresenter(WindowPresenter& windows, NotificationCenter& notifications,
                                             const Appearance* appearance, Notifications names, Motion motion,
                                             Animate animate, QObject* parent)
    : QObject(parent)
    , windows_(windows)
    , notifications_(notifications)
    , appearance_(appearance)
    , names_(std::move(names))
    , motion_(motion)
    , animate_(std::move(animate))
{
}

SlidingPanelPresenter::~SlidingPanelPresenter()
{
    delete window_.data();
}

void SlidingPanelPresenter::adopt(PanelWindow* window)
{
    if (window_ != window)
        delete window_.data();
    window_ = window;
}

void SlidingPanelPresenter::show(const QRectF& target)
{
    if (!window_)
        return;
    PanelWindow& window = *window_;
    notifications_.post(names_.willShow);
    shown_ = true;
    ++transition_;

    // A show during a running hide goes on from where that hide has taken the window.
    if (!windows_.isVisible(window)) {
        const QRectF start = motionReduced() ? target : target.translated(0, -motion_.rise);
        windows_.setFrame(window, start, 0);
    }
    if (motion_.activatesApp)
        windows_.activateApp();
    windows_.showActivated(window);
    if (animate_)
        animate_(window, target, 1.0, motion_.showDuration, AnimationCurve::easeOut, {});
}

void SlidingPanelPresenter::hide()
{
    if (!window_ || !shown_)
        return;
    PanelWindow& window = *window_;
    giveUpFocus();
    notifications_.post(names_.willHide);
    shown_ = false;
    const int generation = ++transition_;

    const QRectF current = windows_.frame(window);
    const QRectF target = motionReduced() ? current : current.translated(0, -motion_.drop);
    QPointer<SlidingPanelPresenter> self(this);
    QPointer<PanelWindow> hiding(&window);
    auto completion = [self, hiding, generation] {
        // A later show or hide owns the window now.
        if (!self || !hiding || self->transition_ != generation || self->shown_)
            return;
        self->windows_.hide(*hiding);
        if (!self->names_.didHide.isEmpty())
            self->notifications_.post(self->names_.didHide);
    };
    if (animate_)
        animate_(window, target, 0.0, motion_.hideDuration, AnimationCurve::easeIn, completion);
    else
        completion();
}

void SlidingPanelPresenter::hideNow()
{
    shown_ = false;
    ++transition_;
    giveUpFocus();
    notifications_.post(names_.willHide);
    if (window_)
        windows_.hide(*window_);
    if (!names_.didHide.isEmpty())
        notifications_.post(names_.didHide);
}

void SlidingPanelPresenter::withdraw()
{
    shown_ = false;
    ++transition_;
    if (window_)
        windows_.hide(*window_);
}

bool SlidingPanelPresenter::motionReduced() const
{
    return motion_.stillWhenMotionReduced && appearance_ && appearance_->reduceMotion();
}

void SlidingPanelPresenter::giveUpFocus()
{
    // Ends any editing in the window before it goes.
    if (window_)
        if (QWidget* focused = window_->focusWidget())
            focused->clearFocus();
}

} // namespace gloamer
