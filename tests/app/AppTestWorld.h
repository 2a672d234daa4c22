#pragma once

#include "core/AppPaths.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAccessoryMode.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "platform/sim/SimulatedKeySender.h"
#include "platform/sim/SimulatedPasteboard.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedSingleInstance.h"
#include "platform/sim/SimulatedTextRecognition.h"
#include "platform/sim/SimulatedTrayIcon.h"
#include "platform/sim/SimulatedWindowPresenter.h"

#include <QDir>
#include <QStringList>

namespace gloamer::test {

// Every operating-system object of the application in its simulated form, on a 1512 x 982 screen,
// with the application's notifications on a centre of their own.
struct SimulatedPlatform {
    SimulatedScheduler scheduler;
    NotificationCenter notifications;
    InMemoryDefaultsDomain defaults;
    InMemoryDefaultsDomain legacyDefaults;
    bool hasLegacyDefaults = false;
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
    SimulatedTextRecognition textRecognition;

    Platform platform()
    {
        Platform p;
        p.scheduler = &scheduler;
        p.notifications = &notifications;
        p.defaults = &defaults;
        p.legacyDefaults = hasLegacyDefaults ? &legacyDefaults : nullptr;
        p.hotKeys = &hotKeys;
        p.windows = &windows;
        p.screens = &screens;
        p.appearance = &appearance;
        p.tray = &tray;
        p.accessory = &accessory;
        p.singleInstance = &singleInstance;
        p.frontmost = &frontmost;
        p.pasteboard = &pasteboard;
        p.keys = &keys;
        p.accessibilityTrust = &trust;
        p.textRecognition = &textRecognition;
        return p;
    }
};

// The test run's data directory, emptied so each test starts without store files or images.
inline void clearDataDirectory()
{
    QDir dir(AppPaths::dataDirectory());
    dir.removeRecursively();
    QDir().mkpath(dir.path());
}

// Records the names of the notifications posted on a centre, in order.
class NotificationLog {
public:
    NotificationLog(NotificationCenter& center, const QStringList& names)
    {
        for (const QString& name : names)
            observations_.push_back(
                center.observe(name, nullptr, [this](const Notification& n) { posted.push_back(n.name); }));
    }
    QStringList posted;

private:
    std::vector<NotificationObservation> observations_;
};

} // namespace gloamer::test
