// Follows the desktop's appearance on the display it is started on as the program does, and prints
// "dark" or "light" (followed by " contrast" under increased contrast) once at start and again at every change, so a test can hold a desktop's own
// settings daemon beside it on an X display of the test's own.

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

#include "platform/linux/LiveAppearance.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    gloamer::LiveAppearance appearance;
    const auto report = [](const gloamer::AppearanceState& state) {
        std::printf("%s%s\n", state.isDark() ? "dark" : "light", state.increasedContrast ? " contrast" : "");
        std::fflush(stdout);
    };
    QObject::connect(&appearance, &gloamer::Appearance::changed, report);
    report(appearance.current());
    return app.exec();
}
