#include "platform/sim/SimulatedWindowPresenter.h"

#include "platform/Screens.h"

#include <utility>

namespace gloamer {

QString describe(const WindowCall& call)
{
    switch (call.kind) {
    case WindowCall::Kind::animateSlide:
        return QStringLiteral("animateSlide(%1,%2,%3,%4 alpha=%5)")
            .arg(call.frame.x())
            .arg(call.frame.y())
            .arg(call.frame.width())
            .arg(call.frame.height())
            .arg(call.alpha);
    case WindowCall::Kind::activateApp:
        return QStringLiteral("activateApp");
    case WindowCall::Kind::showActivated:
        return QStringLiteral("showActivated");
    case WindowCall::Kind::showWithoutFocus:
        return QStringLiteral("showWithoutFocus");
    case WindowCall::Kind::hide:
        return QStringLiteral("hide");
    }
    return {};
}

SimulatedWindowPresenter::SimulatedWindowPresenter(const Screens& screens) : m_screens(screens) { }

SimulatedWindowPresenter::WindowState& SimulatedWindowPresenter::state(QWidget& window)
{
    auto it = m_windows.find(&window);
    // A destroyed window's address may be reused by a new one: start that one afresh.
    if (it != m_windows.end() && it->second.window != &window)
        m_windows.erase(it);
    auto& s = m_windows[&window];
    s.window = &window;
    return s;
}

const SimulatedWindowPresenter::WindowState* SimulatedWindowPresenter::findState(const QWidget& window) const
{
    auto it = m_windows.find(&window);
    if (it == m_windows.end() || it->second.window != &window)
        return nullptr;
    return &it->second;
}

void SimulatedWindowPresenter::activateApp()
{
    m_calls.push_back(WindowCall::activate());
}

void SimulatedWindowPresenter::showActivated(QWidget& window)
{
    m_calls.push_back(WindowCall::shownActivated());
    state(window).visible = true;
    if (!window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        m_keyWindow = &window;
}

void SimulatedWindowPresenter::moveKeyboardTo(QWidget& window)
{
    if (state(window).visible)
        m_keyWindow = &window;
}

void SimulatedWindowPresenter::giveKeyboardAsOfInput(QWidget& window, const QWidget&)
{
    if (state(window).visible || window.isVisible())
        m_keyWindow = &window;
}

void SimulatedWindowPresenter::showWithoutFocus(QWidget& window)
{
    m_calls.push_back(WindowCall::shownWithoutFocus());
    state(window).visible = true;
}

void SimulatedWindowPresenter::hide(QWidget& window)
{
    m_calls.push_back(WindowCall::hidden());
    state(window).visible = false;
    if (m_keyWindow == &window)
        m_keyWindow = nullptr;
}

void SimulatedWindowPresenter::animateSlide(QWidget& window, const QRectF& frame, double alpha,
    Scheduler::Duration duration, AnimationCurve curve, std::function<void()> onComplete)
{
    m_calls.push_back(WindowCall::slide(frame, alpha));
    setFrame(window, frame, alpha);
    auto& s = state(window);
    s.lastDuration = duration;
    s.lastCurve = curve;
    if (onComplete)
        m_pending.push_back(std::move(onComplete));
}

bool SimulatedWindowPresenter::isVisible(const QWidget& window) const
{
    const WindowState* s = findState(window);
    return s && s->visible;
}

QRectF SimulatedWindowPresenter::frame(const QWidget& window) const
{
    const WindowState* s = findState(window);
    if (s && s->hasFrame)
        return s->frame;
    return m_screens.fromQt(window.geometry());
}

void SimulatedWindowPresenter::setFrame(QWidget& window, const QRectF& frame, double alpha)
{
    auto& s = state(window);
    s.frame = frame;
    s.hasFrame = true;
    s.alpha = alpha;
    window.setGeometry(m_screens.toQt(frame));
    window.setWindowOpacity(alpha);
}

std::vector<QWidget*> SimulatedWindowPresenter::visibleWindows() const
{
    std::vector<QWidget*> result;
    for (const auto& [key, s] : m_windows)
        if (s.window && s.visible)
            result.push_back(s.window);
    return result;
}

double SimulatedWindowPresenter::alpha(const QWidget& window) const
{
    const WindowState* s = findState(window);
    return s ? s->alpha : 1.0;
}

Scheduler::Duration SimulatedWindowPresenter::lastDuration(const QWidget& window) const
{
    const WindowState* s = findState(window);
    return s ? s->lastDuration : Scheduler::Duration{0};
}

AnimationCurve SimulatedWindowPresenter::lastCurve(const QWidget& window) const
{
    const WindowState* s = findState(window);
    return s ? s->lastCurve : AnimationCurve::linear;
}

void SimulatedWindowPresenter::finishAnimations()
{
    // Completions may start new slides; those wait for the next call.
    auto pending = std::exchange(m_pending, {});
    for (auto& done : pending)
        done();
}

} // namespace gloamer
