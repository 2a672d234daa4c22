#include "panel/Tween.h"

#include <QVariantAnimation>

namespace gloamer {

Tween::Tween(double value, std::function<void()> onStep) : m_value(value), m_target(value), m_onStep(std::move(onStep))
{
}

Tween::~Tween() = default;

bool Tween::isRunning() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void Tween::jumpTo(double value)
{
    if (m_animation)
        m_animation->stop();
    m_target = value;
    if (value == m_value)
        return;
    m_value = value;
    if (m_onStep)
        m_onStep();
}

void Tween::animateTo(double target, int durationMs, const QEasingCurve& curve)
{
    if (target == m_target && (isRunning() || target == m_value))
        return;
    m_target = target;
    if (durationMs <= 0) {
        jumpTo(target);
        return;
    }
    if (!m_animation) {
        m_animation = std::make_unique<QVariantAnimation>();
        QObject::connect(m_animation.get(), &QVariantAnimation::valueChanged, [this](const QVariant& v) {
            m_value = v.toDouble();
            if (m_onStep)
                m_onStep();
        });
        QObject::connect(m_animation.get(), &QVariantAnimation::finished, [this] {
            if (m_onFinished)
                m_onFinished();
        });
    }
    m_animation->stop();
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

} // namespace gloamer
