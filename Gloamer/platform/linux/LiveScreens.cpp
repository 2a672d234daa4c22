#include "platform/linux/LiveScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace gloamer {

LiveScreens::LiveScreens(QObject* parent) : Screens(parent)
{
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &Screens::screensChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &Screens::screensChanged);
}

void LiveScreens::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::screensChanged);
}

ScreenInfo LiveScreens::info(const QScreen& screen) const
{
    return ScreenInfo{
        screen.name(), fromQt(screen.geometry()), fromQt(screen.availableGeometry()), screen.devicePixelRatio()};
}

std::vector<ScreenInfo> LiveScreens::screens() const
{
    std::vector<ScreenInfo> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        result.push_back(info(*primary));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            result.push_back(info(*screen));
    return result;
}

// X11 has no per-application "key screen"; the screen under the pointer is where the user looks.
std::optional<ScreenInfo> LiveScreens::mainScreen() const
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return info(*screen);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return info(*primary);
    return std::nullopt;
}

QRect LiveScreens::primaryQtGeometry() const
{
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->geometry();
    return QRect(0, 0, 1440, 900);
}

} // namespace gloamer
