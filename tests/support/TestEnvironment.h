#pragma once

#include "support/TestSupport.h"

#include "app/AppEnvironment.h"
#include "core/AppIconProvider.h"
#include "design/AppFont.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityGrantSystem.h"
#include "platform/sim/SimulatedAccessibility.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAccessoryMode.h"
#include "platform/sim/SimulatedAnnouncer.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedClipboardReader.h"
#include "platform/sim/SimulatedCompositor.h"
#include "platform/sim/SimulatedDesktopServices.h"
#include "platform/sim/SimulatedDialogs.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "platform/sim/SimulatedApplicationDirectory.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedGlobalKeyMonitor.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "platform/sim/SimulatedKeySender.h"
#include "platform/sim/SimulatedPasteboard.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedSingleInstance.h"
#include "platform/sim/SimulatedTextRecognition.h"
#include "platform/sim/SimulatedTrayIcon.h"
#include "platform/sim/SimulatedWindowPresenter.h"

namespace gloamer::test {

// The fonts the build staged, registered the way the program registers its installed ones.
inline FontLibrary::Registration stagedFonts()
{
    return [] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); };
}

// A test's environment: every operating-system object in its simulated form, on a 1512 x 982 screen,
// the application's notifications on a centre of their own, inert application lookups, the staged
// fonts, every application counted as installed and the test process's data directory.
struct TestEnvironment {
    SimulatedScheduler scheduler;
    NotificationCenter notifications;
    InMemoryDefaultsDomain defaults;
    InMemoryDefaultsDomain legacyDefaults;
    bool hasLegacyDefaults = false;
    SimulatedApplicationDirectory applications;
    SimulatedHotKeyRegistrar hotKeys;
    SimulatedScreens screens{{SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1512, 982))}};
    SimulatedWindowPresenter windows{screens};
    SimulatedAppearance appearance;
    SimulatedTrayIcon tray;
    SimulatedAccessoryMode accessory;
    SimulatedSingleInstance singleInstance;
    SimulatedFrontmostApplication frontmost;
    SimulatedPasteboard pasteboard;
    SimulatedKeySender keys;
    SimulatedAccessibilityTrust trust;
    SimulatedAccessibilityGrantSystem accessibilityGrant;
    SimulatedTextRecognition textRecognition;
    SimulatedAnnouncer announcer;
    SimulatedAccessibility accessibility;
    SimulatedGlobalKeyMonitor keyMonitor;
    SimulatedClipboardReader clipboardReader{pasteboard};
    SimulatedDesktopServices desktop;
    SimulatedDialogs dialogs;
    SimulatedScreenCapture screenCapture;
    SimulatedCompositor compositor;
    AppIconProvider appIcons{&applications, true};
    FontLibrary fonts{stagedFonts()};

    Platform platform()
    {
        return Platform{
            .scheduler = scheduler,
            .notifications = notifications,
            .defaults = defaults,
            .hotKeys = hotKeys,
            .windows = windows,
            .legacyDefaults = hasLegacyDefaults ? &legacyDefaults : nullptr,
            .applications = &applications,
            .screens = &screens,
            .appearance = &appearance,
            .tray = &tray,
            .accessory = &accessory,
            .singleInstance = &singleInstance,
            .frontmost = &frontmost,
            .pasteboard = &pasteboard,
            .keys = &keys,
            .textRecognition = &textRecognition,
            .accessibilityTrust = &trust,
            .accessibilityGrant = &accessibilityGrant,
            .announcer = &announcer,
            .accessibility = &accessibility,
            .keyMonitor = &keyMonitor,
            .clipboardReader = &clipboardReader,
            .desktop = &desktop,
            .dialogs = &dialogs,
            .screenCapture = &screenCapture,
            .compositor = &compositor,
        };
    }

    AppEnvironment environment()
    {
        return AppEnvironment{
            .dataDirectory = dataDirectory(),
            .testRun = true,
            .platform = platform(),
            .appIcons = appIcons,
            .fonts = fonts,
            .isAppInstalled = [](const QString&) { return true; },
            .desktopDirectory = AppPaths::testSupportDirectory() + QStringLiteral("/Desktop"),
            .temporaryDirectory = AppPaths::testSupportDirectory() + QStringLiteral("/tmp"),
        };
    }
};

} // namespace gloamer::test
