#include "notch/Spring.h"

#include <cmath>
#include <numbers>

namespace gloamer {

const Spring Spring::open{0.5, 0.76};
const Spring Spring::close{0.4, 0.82};
const Spring Spring::grow{0.42, 0.86};

double Spring::value(double seconds) const
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::min(damping, 0.999);
    const double decay = zeta * omega;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

int Spring::durationMs() const
{
    const double omega = 2 * std::numbers::pi / response;
    return int(std::ceil(std::log(1000.0) / (std::min(damping, 0.999) * omega) * 1000));
}

namespace {
// QEasingCurve takes a plain function, so each of the island's springs gets its own.
template <const Spring& S> qreal curve(qreal progress)
{
    if (progress >= 1)
        return 1;
    return S.value(progress * S.durationMs() / 1000.0);
}
} // namespace

QEasingCurve Spring::easingCurve() const
{
    QEasingCurve easing;
    if (this == &open)
        easing.setCustomType(&curve<open>);
    else if (this == &close)
        easing.setCustomType(&curve<close>);
    else
        easing.setCustomType(&curve<grow>);
    return easing;
}

} // namespace gloamer
