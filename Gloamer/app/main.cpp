#include "app/GloamerApp.h"
#include "app/Migrations.h"
#include "core/AppDefaults.h"
#include "core/AppIconProvider.h"
#include "core/DebugLog.h"
#include "platform/DefaultsDomain.h"
#include "platform/NotificationCenter.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveAccessoryMode.h"
#include "platform/linux/LiveAppearance.h"
#include "platform/linux/LiveApplicationDirectory.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LivePasteboard.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveSingleInstance.h"
#include "platform/linux/LiveTextRecognition.h"
#include "platform/linux/LiveTrayIcon.h"
#include "platform/linux/LiveWindowPresenter.h"

#include <QApplication>

#include <memory>

using namespace gloamer;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Gloamer"));
    QApplication::setDesktopFileName(QStringLiteral("com.brackenloft.gloamer"));
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch only asks the running instance to come forward.
    LiveSingleInstance singleInstance;
    switch (singleInstance.claim()) {
    case InstanceClaim::forwarded:
        return 0;
    case InstanceClaim::failed:
        DebugLog::shared().warn(QStringLiteral("app"),
                                QStringLiteral("single-instance rendezvous unavailable; reopen requests will not arrive"));
        break;
    case InstanceClaim::primary:
        break;
    }

    AppIconProvider::installDirectory(std::make_shared<LiveApplicationDirectory>());

    LiveScheduler scheduler;
    LiveScreens screens;
    LiveWindowPresenter windows(screens);
    LiveHotKeyRegistrar hotKeys;
    LiveAppearance appearance;
    LiveTrayIcon tray;
    LiveAccessoryMode accessory;
    LiveFrontmostApplication frontmost(scheduler);
    LivePasteboard pasteboard;
    LiveKeySender keys;
    LiveAccessibilityTrust trust;
    LiveTextRecognition textRecognition;
    const auto legacyDefaults = Migrations::openLegacyDomain();

    Platform platform;
    platform.scheduler = &scheduler;
    platform.notifications = &NotificationCenter::defaultCenter();
    platform.defaults = &AppDefaults::shared();
    platform.legacyDefaults = legacyDefaults.get();
    platform.hotKeys = &hotKeys;
    platform.windows = &windows;
    platform.screens = &screens;
    platform.appearance = &appearance;
    platform.tray = &tray;
    platform.accessory = &accessory;
    platform.singleInstance = &singleInstance;
    platform.frontmost = &frontmost;
    platform.pasteboard = &pasteboard;
    platform.keys = &keys;
    platform.accessibilityTrust = &trust;
    platform.textRecognition = &textRecognition;

    GloamerApp gloamer(platform, [] { QApplication::quit(); });
    gloamer.start();
    app.exec();
    return 0;
}
