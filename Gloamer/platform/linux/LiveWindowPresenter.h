#pragma once

#include "platform/WindowPresenter.h"

namespace gloamer {

class Screens;

// Orders and animates real Qt windows. A slide animates the geometry and the window opacity together
// (opacity shows only where a compositor runs; without one the window simply moves).
class LiveWindowPresenter : public WindowPresenter {
public:
    explicit LiveWindowPresenter(const Screens& screens);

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

private:
    const Screens& m_screens;
};

} // namespace gloamer
