#pragma once

#include <QEasingCurve>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace gloamer {

// One number a view draws with that may glide to a new value: it jumps, or animates over a duration
// and curve, calling `onStep` at every step (the owner repaints). The animation exists only while
// one is asked for, so a strip of many pills keeps few objects alive. Runs on Qt's animation clock.
class Tween {
public:
    explicit Tween(double value = 0, std::function<void()> onStep = {});
    ~Tween();
    // The running animation calls back into this object, so it stays where it was made.
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isRunning() const;

    void jumpTo(double value);
    // Glides from the current value; a glide already heading for `target` is left alone.
    void animateTo(double target, int durationMs, const QEasingCurve& curve);
    void setOnStep(std::function<void()> onStep) { m_onStep = std::move(onStep); }
    // Called when a glide reaches its target (not when it is stopped or replaced); it may destroy the tween.
    void setOnFinished(std::function<void()> onFinished) { m_onFinished = std::move(onFinished); }

private:
    double m_value = 0;
    double m_target = 0;
    std::function<void()> m_onStep;
    std::function<void()> m_onFinished;
    std::unique_ptr<QVariantAnimation> m_animation;
};

} // namespace gloamer
