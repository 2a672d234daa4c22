// Holds the panel's chord (Super+D) through the program's hot keys on the display it is started on
// and says so on standard output: "ready" once registered (or "taken" / "failed"), "chord" at each press,
// then "remembered <window>": the window a paste from the panel would go back to, remembered as the
// program remembers it when the chord opens the panel.

#include <QGuiApplication>

#include <cstdio>

#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/LiveScheduler.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    gloamer::LiveHotKeyRegistrar registrar;
    gloamer::LiveScheduler scheduler;
    gloamer::LiveFrontmostApplication frontmost(scheduler);
    constexpr std::uint32_t kD = 2;
    auto registration = registrar.registerChord(kD, gloamer::CarbonModifier::command, [&frontmost] {
        std::printf("chord\n");
        frontmost.forgetRememberedWindow();
        frontmost.rememberActiveWindow();
        std::printf("remembered %llu\n", static_cast<unsigned long long>(frontmost.rememberedWindow()));
        std::fflush(stdout);
    });
    std::printf("%s\n", registration ? "ready" : "failed");
    std::fflush(stdout);
    if (!registration)
        return 1;
    return app.exec();
}
