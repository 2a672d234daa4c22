// Holds the panel's chord (Super+D) through the program's hot keys on the display it is started on
// and says so on standard output: "ready" once registered (or "taken" / "failed"), "chord" at each press.

#include <QGuiApplication>

#include <cstdio>

#include "platform/linux/LiveHotKeyRegistrar.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    gloamer::LiveHotKeyRegistrar registrar;
    constexpr std::uint32_t kD = 2;
    auto registration = registrar.registerChord(kD, gloamer::CarbonModifier::command, [] {
        std::printf("chord\n");
        std::fflush(stdout);
    });
    std::printf("%s\n", registration ? "ready" : "failed");
    std::fflush(stdout);
    if (!registration)
        return 1;
    return app.exec();
}
