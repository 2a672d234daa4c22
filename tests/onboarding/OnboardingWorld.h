#pragma once

#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "onboarding/AccessibilityTrustMonitor.h"
#include "onboarding/OnboardingController.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityGrantSystem.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAnnouncer.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedDesktopServices.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedWindowPresenter.h"
#include "stores/SettingsStore.h"

#include <memory>

namespace gloamer::test {

// A controller over the simulated desktop: trust starts off, the clock is manual, the log's gate open,
// the window drawn in the shipped fonts.
struct OnboardingWorld {
    OnboardingWorld()
    {
        screens.setScreens({SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1440, 900))});
        monitor.start();
    }

    OnboardingController& controller()
    {
        if (!m_controller) {
            OnboardingServices services{settings,
                [] {
                    return QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("V")};
                },
                monitor, system, scheduler, presenter, notifications, log};
            services.screens = &screens;
            services.appearance = &appearance;
            services.announcer = &announcer;
            services.fonts = &fonts;
            services.desktop = m_withoutDesktop ? nullptr : &desktop;
            m_controller = std::make_unique<OnboardingController>(std::move(services));
        }
        return *m_controller;
    }

    // Built afterwards, the controller has no desktop services at all.
    void withoutDesktopServices() { m_withoutDesktop = true; }

    // The lines of one category, oldest first.
    QStringList lines(const QString& category) const
    {
        QStringList out;
        for (const auto& e : log.entries())
            if (e.category == category)
                out.append(e.message);
        return out;
    }

    SimulatedAccessibilityTrust trust{false};
    NotificationCenter notifications;
    SimulatedScheduler scheduler;
    DebugLog log{[] { return true; }};
    AccessibilityTrustMonitor monitor{trust, notifications, scheduler, log};
    InMemoryDefaultsDomain defaults;
    SettingsStore settings{defaults, {}};
    SimulatedAccessibilityGrantSystem system;
    SimulatedScreens screens;
    SimulatedWindowPresenter presenter{screens};
    SimulatedAppearance appearance;
    SimulatedAnnouncer announcer;
    SimulatedDesktopServices desktop;
    // The shipped faces, as the program draws the window: its height follows the text, so with the
    // system's font it would depend on the machine.
    FontLibrary fonts{[] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); }};

private:
    bool m_withoutDesktop = false;
    std::unique_ptr<OnboardingController> m_controller;
};

} // namespace gloamer::test
