#include "app/SlidingPanelPresenter.h"

#include "design/PanelWindow.h"
#include "platform/Appearance.h"
#include "platform/NotificationCenter.h"

namespace gloamer {

SlidingPanelPresenter::SlidingPanelPresenter(WindowPresenter& windows, NotificationCenter& notifications,
    const Appearance* appearance, Notifications names, Motion motion, Animate animate, QObject* parent)
    : QObject(parent), m_windows(windows), m_notifications(notifications), m_appearance(appearance),
      m_names(std::move(names)), m_motion(motion), m_animate(std::move(animate))
{
}

SlidingPanelPresenter::~SlidingPanelPresenter()
{
    delete m_window.data();
}

void SlidingPanelPresenter::adopt(PanelWindow* window)
{
    if (m_window != window)
        delete m_window.data();
    m_window = window;
}

void SlidingPanelPresenter::show(const QRectF& target)
{
    if (!m_window)
        return;
    PanelWindow& window = *m_window;
    m_notifications.post(m_names.willShow);
    m_shown = true;
    ++m_transition;

    // A show during a running hide goes on from where that hide has taken the window.
    if (!m_windows.isVisible(window)) {
        const QRectF start = motionReduced() ? target : target.translated(0, -m_motion.rise);
        m_windows.setFrame(window, start, 0);
    }
    if (m_motion.activatesApp)
        m_windows.activateApp();
    m_windows.showActivated(window);
    if (m_animate)
        m_animate(window, target, 1.0, m_motion.showDuration, AnimationCurve::easeOut, {});
}

void SlidingPanelPresenter::hide()
{
    if (!m_window || !m_shown)
        return;
    PanelWindow& window = *m_window;
    giveUpFocus();
    m_notifications.post(m_names.willHide);
    m_shown = false;
    const int generation = ++m_transition;

    const QRectF current = m_windows.frame(window);
    const QRectF target = motionReduced() ? current : current.translated(0, -m_motion.drop);
    QPointer<SlidingPanelPresenter> self(this);
    QPointer<PanelWindow> hiding(&window);
    auto completion = [self, hiding, generation] {
        // A later show or hide owns the window now.
        if (!self || !hiding || self->m_transition != generation || self->m_shown)
            return;
        self->m_windows.hide(*hiding);
        if (!self->m_names.didHide.isEmpty())
            self->m_notifications.post(self->m_names.didHide);
    };
    if (m_animate)
        m_animate(window, target, 0.0, m_motion.hideDuration, AnimationCurve::easeIn, completion);
    else
        completion();
}

void SlidingPanelPresenter::hideNow()
{
    m_shown = false;
    ++m_transition;
    giveUpFocus();
    m_notifications.post(m_names.willHide);
    if (m_window)
        m_windows.hide(*m_window);
    if (!m_names.didHide.isEmpty())
        m_notifications.post(m_names.didHide);
}

void SlidingPanelPresenter::withdraw()
{
    m_shown = false;
    ++m_transition;
    if (m_window)
        m_windows.hide(*m_window);
}

bool SlidingPanelPresenter::motionReduced() const
{
    return m_motion.stillWhenMotionReduced && m_appearance && m_appearance->reduceMotion();
}

void SlidingPanelPresenter::giveUpFocus()
{
    // Ends any editing in the window before it goes.
    if (m_window)
        if (QWidget* focused = m_window->focusWidget())
            focused->clearFocus();
}

} // namespace gloamer
