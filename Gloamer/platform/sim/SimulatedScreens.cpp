#include "platform/sim/SimulatedScreens.h"

namespace gloamer {

SimulatedScreens::SimulatedScreens(QObject* parent)
    : SimulatedScreens({screen(QStringLiteral("sim-1"), QRectF(0, 0, 1440, 900))}, parent)
{
}

SimulatedScreens::SimulatedScreens(std::vector<ScreenInfo> screens, QObject* parent)
    : Screens(parent), m_screens(std::move(screens))
{
}

std::optional<ScreenInfo> SimulatedScreens::mainScreen() const
{
    if (m_screens.empty())
        return std::nullopt;
    if (m_mainIndex >= 0 && m_mainIndex < int(m_screens.size()))
        return m_screens[size_t(m_mainIndex)];
    return m_screens.front();
}

QRect SimulatedScreens::primaryQtGeometry() const
{
    if (m_screens.empty())
        return QRect(0, 0, 1440, 900);
    const QRectF f = m_screens.front().frame;
    return QRect(0, 0, int(f.width()), int(f.height()));
}

void SimulatedScreens::setScreens(std::vector<ScreenInfo> screens)
{
    m_screens = std::move(screens);
    emit screensChanged();
}

ScreenInfo SimulatedScreens::screen(const QString& name, const QRectF& frame)
{
    return ScreenInfo{name, frame, frame, 1.0};
}

} // namespace gloamer
