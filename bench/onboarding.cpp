// The onboarding's speed and cost under Xvfb (run with QT_QPA_PLATFORM=xcb and a display):
//   present() to the first painted frame, a first time and again; a page change and a demo frame to
//   paint; CPU while the demo loops; the switch flipped elsewhere to the granted state painted; the
//   memory the open window adds; and a fresh launch of the real program (GLOAMER_BINARY, else
//   ../bin/gloamer beside this benchmark) to the window on screen, on a session bus of its own.

#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "onboarding/AccessibilityTrustMonitor.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingController.h"
#include "onboarding/OnboardingDemoView.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/LiveScheduler.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveWindowPresenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityGrantSystem.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "stores/SettingsStore.h"

#include "ProcessFigures.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace gloamer;
using gloamer::bench::treePssMb;

namespace {

class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    void watch(QWidget& root)
    {
        root.installEventFilter(this);
        for (QWidget* widget : root.findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    bool painted = false;
};

struct Stats {
    std::vector<double> ms;
    void print(const char* name) const
    {
        if (ms.empty())
            return;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        std::printf("%-40s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  (n=%zu)\n", name, s[s.size() / 2],
            s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))], s.back(), s.size());
    }
};

// Runs the event loop until `done` or a second has passed; the milliseconds since `clock` started.
template <class Done> double until(const QElapsedTimer& clock, Done done)
{
    while (!done() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Lets the event loop run for a while without spinning (the CPU figure must see only the program).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
}

// The program's fonts: beside an installed benchmark, else in the build's staging folder (../bin/fonts).
FontLibrary& fonts()
{
    static FontLibrary library([] {
        const QStringList roots = AppFont::installedRoots()
            << QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/fonts");
        return AppFont::registerFonts(AppFont::fontDirectory(roots), DebugLog::shared());
    });
    return library;
}

void inProcess()
{
    LiveScheduler scheduler;
    LiveScreens screens;
    LiveWindowPresenter presenter(screens);
    NotificationCenter notifications;
    SimulatedAccessibilityTrust trust{false};
    DebugLog log;
    AccessibilityTrustMonitor monitor(trust, notifications, scheduler, log);
    monitor.start();
    InMemoryDefaultsDomain defaults;
    SettingsStore settings(defaults, {});
    SimulatedAccessibilityGrantSystem system;
    OnboardingServices services{settings,
        [] {
            return QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("V")};
        },
        monitor, system, scheduler, presenter, notifications, log};
    services.screens = &screens;
    services.fonts = &fonts();
    OnboardingController controller(std::move(services));

    // What the program's launch does before any window can be asked for is not the window's cost: the
    // font registration and the system's font list (a worker at launch), and the accessibility bridge
    // (the first event-loop turn), which connects to the accessibility bus.
    if (fonts().registeredNames().isEmpty())
        std::printf("the program's fonts were not found: the figures are for the system font\n");
    AppFont::readSystemFonts();
    QAccessible::setRootObject(qApp);
    spin(300);
    const double idlePss = treePssMb(QCoreApplication::applicationPid());
    PaintWatch watch;
    Stats first, again;
    for (int i = 0; i < 12; ++i) {
        QElapsedTimer clock;
        clock.start();
        controller.present();
        watch.painted = false;
        watch.watch(*controller.window());
        (i == 0 ? first : again).ms.push_back(until(clock, [&] { return watch.painted; }));
        if (i == 0) {
            spin(500);
            std::printf("PSS: %.1f MB before the window, %.1f MB with it open (+%.1f MB)\n", idlePss,
                treePssMb(QCoreApplication::applicationPid()), treePssMb(QCoreApplication::applicationPid()) - idlePss);
        }
        controller.dismiss();
        QCoreApplication::processEvents();
    }
    first.print("present() to first paint (first)");
    again.print("present() to first paint (again)");

    controller.present();
    watch.watch(*controller.window());
    spin(300);
    Stats page;
    const OnboardingPhase pages[] = {OnboardingPhase::waiting(true), OnboardingPhase::allSet(),
        OnboardingPhase::explain(), OnboardingPhase::waiting(false)};
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer clock;
        clock.start();
        watch.painted = false;
        controller.state().setPhase(pages[i % 4]);
        page.ms.push_back(until(clock, [&] { return watch.painted; }));
    }
    page.print("page change to paint");

    Stats demo;
    QImage card(QSize(472, 122) * 2, QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(2);
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer clock;
        clock.start();
        QPainter p(&card);
        OnboardingDemoView::paintCard(
            p, OnboardingDemo::frameAt(i * 0.016), {QStringLiteral("Ctrl"), QStringLiteral("V")}, &fonts());
        p.end();
        demo.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    demo.print("demo frame painted (2x)");

    controller.state().setPhase(OnboardingPhase::explain());
    const double cpuBefore = processCpuMs();
    spin(10000);
    std::printf("CPU while the demo loops: %.1f%% of a core (10 s mean)\n", (processCpuMs() - cpuBefore) / 10000 * 100);

    Stats granted;
    for (int i = 0; i < 20; ++i) {
        controller.dismiss();
        trust.setTrusted(false);
        QElapsedTimer settle;
        settle.start();
        until(settle, [&] { return !monitor.isTrusted(); });
        controller.present();
        watch.watch(*controller.window());
        QElapsedTimer clock;
        clock.start();
        watch.painted = false;
        trust.setTrusted(true);
        granted.ms.push_back(until(clock, [&] { return controller.state().granted() && watch.painted; }));
    }
    granted.print("switch flipped to granted painted");
}

void freshLaunch()
{
    QString binary = qEnvironmentVariable("GLOAMER_BINARY");
    if (binary.isEmpty())
        binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/gloamer");
    if (!QFileInfo(binary).isExecutable() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::printf("fresh launch: needs the gloamer program (GLOAMER_BINARY, else ../bin/gloamer) and xdotool\n");
        return;
    }
    Stats launch;
    for (int i = 0; i < 7; ++i) {
        QTemporaryDir home;
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon.waitForReadyRead(5000);
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        QProcess app;
        app.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        app.start(binary, {});
        double shown = -1;
        while (clock.elapsed() < 10000) {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Welcome to Gloamer$")});
            search.waitForFinished(2000);
            if (!search.readAllStandardOutput().trimmed().isEmpty()) {
                shown = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        if (shown > 0)
            launch.ms.push_back(shown);
        app.terminate();
        app.waitForFinished(3000);
        daemon.kill();
        daemon.waitForFinished();
    }
    launch.print("fresh launch to the window on screen");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("needs an X display: run under Xvfb with QT_QPA_PLATFORM=xcb\n");
        return 1;
    }
    inProcess();
    freshLaunch();
    return 0;
}
