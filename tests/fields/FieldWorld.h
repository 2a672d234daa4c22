#pragma once

#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimulatedAccessibility.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedScheduler.h"

namespace gloamer::test {

// Attributes of a node in the simulated tree, written briefly.
inline SimulatedAccessibility::Attributes attrs(std::initializer_list<std::pair<QString, QString>> texts)
{
    SimulatedAccessibility::Attributes attributes;
    for (const auto& [name, text] : texts)
        attributes.insert(name, text);
    return attributes;
}

// A small desktop: one form application with a window, the frontmost-window seam, a manual clock that
// every accessibility read moves by its application's answer time, and the source under test.
struct FieldWorld {
    static constexpr qint64 formPid = 4100;
    static inline const QString formBus = QStringLiteral(":1.41");

    SimulatedScheduler scheduler;
    SimulatedAccessibility ax;
    SimulatedFrontmostApplication frontmost;
    SimulatedAccessibilityTrust trust{true};
    ChromiumAccessibility chromium{ax};
    FocusedFieldSource source{ax, frontmost, trust, chromium, scheduler};
    FieldNode app;
    FieldNode window;

    explicit FieldWorld(const QString& bundleID = QStringLiteral("org.example.form"))
    {
        ax.setClock([this](std::chrono::milliseconds spent) { scheduler.advance(spent); });
        frontmost.setOwnPid(1);
        app = ax.addApplication(formBus, formPid, QStringLiteral("form"));
        window = ax.addNode(app, attrs({{AX::role, AX::window}, {AX::title, QStringLiteral("Form")}}));
        ax.activateWindow(window);
        frontmost.activate(RunningApplication{bundleID, QStringLiteral("Form"), formPid, 0x400001});
    }

    FieldNode textField(const FieldNode& parent, std::initializer_list<std::pair<QString, QString>> extra = {})
    {
        SimulatedAccessibility::Attributes attributes = attrs(extra);
        if (!attributes.contains(AX::role))
            attributes.insert(AX::role, AX::textField);
        return ax.addNode(parent, attributes);
    }
    FieldNode staticText(const FieldNode& parent, const QString& text)
    {
        return ax.addNode(parent, attrs({{AX::role, AX::staticText}, {AX::value, text}}));
    }
};

} // namespace gloamer::test
