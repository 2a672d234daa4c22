#pragma once

#include "platform/WindowPresenter.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

namespace gloamer {

class Screens;

// One call made on a SimulatedWindowPresenter. The window, duration and curve are not recorded; two
// slides are equal when their frames and alphas are.
struct WindowCall {
    enum class Kind { animateSlide, activateApp, showActivated, showWithoutFocus, hide };
    Kind kind = Kind::activateApp;
    QRectF frame;
    double alpha = 0;

    static WindowCall slide(const QRectF& frame, double alpha) { return {Kind::animateSlide, frame, alpha}; }
    static WindowCall activate() { return {Kind::activateApp, {}, 0}; }
    static WindowCall shownActivated() { return {Kind::showActivated, {}, 0}; }
    static WindowCall shownWithoutFocus() { return {Kind::showWithoutFocus, {}, 0}; }
    static WindowCall hidden() { return {Kind::hide, {}, 0}; }

    bool operator==(const WindowCall& other) const
    {
        if (kind != other.kind)
            return false;
        return kind != Kind::animateSlide || (frame == other.frame && alpha == other.alpha);
    }
};

QString describe(const WindowCall& call);

// A presenter that orders nothing on screen: it records the calls and keeps its own idea of which
// windows are visible and which holds focus. Slides set the frame and alpha at once; their completions
// wait until the test calls finishAnimations(), so a test can act in the middle of an animation.
class SimulatedWindowPresenter : public WindowPresenter {
public:
    explicit SimulatedWindowPresenter(const Screens& screens);

    void activateApp() override;
    void showActivated(QWidget& window) override;
    void showWithoutFocus(QWidget& window) override;
    void hide(QWidget& window) override;
    void moveKeyboardTo(QWidget& window) override;
    void giveKeyboardAsOfInput(QWidget& window, const QWidget& openedFrom) override;
    void animateSlide(QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
        AnimationCurve curve, std::function<void()> onComplete = {}) override;
    bool isVisible(const QWidget& window) const override;
    QRectF frame(const QWidget& window) const override;
    void setFrame(QWidget& window, const QRectF& frame, double alpha) override;

    const std::vector<WindowCall>& calls() const { return m_calls; }
    QWidget* keyWindow() const { return m_keyWindow; }
    std::vector<QWidget*> visibleWindows() const;
    // The alpha last set on the window (1 for a window never touched).
    double alpha(const QWidget& window) const;
    // Duration and curve of the window's last slide.
    Scheduler::Duration lastDuration(const QWidget& window) const;
    AnimationCurve lastCurve(const QWidget& window) const;

    int pendingAnimations() const { return int(m_pending.size()); }
    // Runs the completions of every slide started so far, oldest first.
    void finishAnimations();

private:
    struct WindowState {
        QPointer<QWidget> window;
        QRectF frame;
        bool hasFrame = false;
        double alpha = 1.0;
        bool visible = false;
        Scheduler::Duration lastDuration{0};
        AnimationCurve lastCurve = AnimationCurve::linear;
    };

    WindowState& state(QWidget& window);
    const WindowState* findState(const QWidget& window) const;

    const Screens& m_screens;
    std::vector<WindowCall> m_calls;
    std::map<const QWidget*, WindowState> m_windows;
    QPointer<QWidget> m_keyWindow;
    std::vector<std::function<void()>> m_pending;
};

} // namespace gloamer
