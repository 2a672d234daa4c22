#pragma once

#include "platform/AccessibilityGrantSystem.h"

#include <QList>
#include <QString>

#include <optional>

namespace gloamer {

// The page the onboarding window shows.
struct OnboardingPhase {
    enum class Kind { move, waiting, explain, allSet };
    Kind kind = Kind::explain;
    // move: why the last attempt failed, if it did.
    std::optional<MoveFailure> failure;
    // waiting: the desktop was asked for the permission (true) rather than its settings opened.
    bool prompted = false;

    static OnboardingPhase move(std::optional<MoveFailure> failure = std::nullopt)
    {
        return {Kind::move, failure, false};
    }
    static OnboardingPhase waiting(bool prompted) { return {Kind::waiting, std::nullopt, prompted}; }
    static OnboardingPhase explain() { return {}; }
    static OnboardingPhase allSet() { return {Kind::allSet, std::nullopt, false}; }

    bool operator==(const OnboardingPhase& other) const;
    // "move(failure: nil)", "waiting(prompted: true)", "explain", "allSet".
    QString text() const;
};

// Where a grant attempt stands.
struct GrantStep {
    enum class Kind { waiting, idle, moving, clearing, guiding, confirming };
    Kind kind = Kind::idle;
    bool prompted = false; // waiting only

    static GrantStep waiting(bool prompted) { return {Kind::waiting, prompted}; }
    static GrantStep idle() { return {}; }
    static GrantStep moving() { return {Kind::moving, false}; }
    static GrantStep clearing() { return {Kind::clearing, false}; }
    static GrantStep guiding() { return {Kind::guiding, false}; }
    static GrantStep confirming() { return {Kind::confirming, false}; }

    bool isWaiting() const { return kind == Kind::waiting; }
    bool operator==(const GrantStep& other) const
    {
        return kind == other.kind && (kind != Kind::waiting || prompted == other.prompted);
    }
    QString text() const;
};

// What happened, as the flow is told.
struct GrantEvent {
    enum class Kind {
        allow,
        moveFinished,
        resetFinished,
        settingsFrontmost,
        trustChanged,
        openPaneRequested,
        settingsClosed,
        guideClosed,
        confirmLingerElapsed,
        cancel,
    };
    Kind kind = Kind::cancel;
    bool trusted = false; // allow, trustChanged
    bool needsMove = false; // allow
    MoveOutcome outcome; // moveFinished
    int status = 0; // resetFinished
    bool frontmost = false; // settingsFrontmost

    static GrantEvent allow(bool trusted, bool needsMove)
    {
        GrantEvent e;
        e.kind = Kind::allow;
        e.trusted = trusted;
        e.needsMove = needsMove;
        return e;
    }
    static GrantEvent moveFinished(MoveOutcome outcome)
    {
        GrantEvent e;
        e.kind = Kind::moveFinished;
        e.outcome = std::move(outcome);
        return e;
    }
    static GrantEvent resetFinished(int status)
    {
        GrantEvent e;
        e.kind = Kind::resetFinished;
        e.status = status;
        return e;
    }
    static GrantEvent settingsFrontmost(bool frontmost)
    {
        GrantEvent e;
        e.kind = Kind::settingsFrontmost;
        e.frontmost = frontmost;
        return e;
    }
    static GrantEvent trustChanged(bool trusted)
    {
        GrantEvent e;
        e.kind = Kind::trustChanged;
        e.trusted = trusted;
        return e;
    }
    static GrantEvent of(Kind kind)
    {
        GrantEvent e;
        e.kind = kind;
        return e;
    }

    bool operator==(const GrantEvent& other) const;
    // The log's text: the case with its payload, "moveFinished(moved)" without the path.
    QString logLabel() const;
};

// What the controller must do, in the order the flow lists them.
struct GrantEffect {
    enum class Kind {
        relaunch,
        narrator,
        move,
        reset,
        prompt,
        openPane,
        showGuide,
        hideGuide,
        confirmGuide,
        announceGranted,
        hideNarrator,
        startPolling,
        stopPolling,
        scheduleConfirmLinger,
    };
    Kind kind = Kind::move;
    QString destination; // relaunch
    OnboardingPhase phase; // narrator
    bool front = false; // narrator

    static GrantEffect relaunch(QString destination)
    {
        GrantEffect e;
        e.kind = Kind::relaunch;
        e.destination = std::move(destination);
        return e;
    }
    static GrantEffect narrator(OnboardingPhase phase, bool front)
    {
        GrantEffect e;
        e.kind = Kind::narrator;
        e.phase = phase;
        e.front = front;
        return e;
    }
    static GrantEffect of(Kind kind)
    {
        GrantEffect e;
        e.kind = kind;
        return e;
    }

    bool operator==(const GrantEffect& other) const;
    // "relaunch" without the path, "narrator(<phase>, front: true)", else the bare case name.
    QString logLabel() const;
};

// The grant conversation as a pure state machine: one event in, the ordered effects out. It performs
// nothing itself; the onboarding controller carries the effects out.
struct AccessibilityGrantFlow {
    GrantStep step;

    // An event that does not apply to the step returns nothing and leaves the step as it was.
    QList<GrantEffect> handle(const GrantEvent& event);

    bool operator==(const AccessibilityGrantFlow&) const = default;
};

QString logLabels(const QList<GrantEffect>& effects);

} // namespace gloamer
