#include "onboarding/AccessibilityGrantFlow.h"

#include <QStringList>

namespace gloamer {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool OnboardingPhase::operator==(const OnboardingPhase& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::move:
        return failure == other.failure;
    case Kind::waiting:
        return prompted == other.prompted;
    case Kind::explain:
    case Kind::allSet:
        break;
    }
    return true;
}

QString OnboardingPhase::text() const
{
    switch (kind) {
    case Kind::move:
        return QStringLiteral("move(failure: %1)").arg(failure ? moveFailureName(*failure) : QStringLiteral("nil"));
    case Kind::waiting:
        return QStringLiteral("waiting(prompted: %1)").arg(boolText(prompted));
    case Kind::explain:
        return QStringLiteral("explain");
    case Kind::allSet:
        break;
    }
    return QStringLiteral("allSet");
}

QString GrantStep::text() const
{
    switch (kind) {
    case Kind::waiting:
        return QStringLiteral("waiting(prompted: %1)").arg(boolText(prompted));
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::moving:
        return QStringLiteral("moving");
    case Kind::clearing:
        return QStringLiteral("clearing");
    case Kind::guiding:
        return QStringLiteral("guiding");
    case Kind::confirming:
        break;
    }
    return QStringLiteral("confirming");
}

bool GrantEvent::operator==(const GrantEvent& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::allow:
        return trusted == other.trusted && needsMove == other.needsMove;
    case Kind::moveFinished:
        return outcome == other.outcome;
    case Kind::resetFinished:
        return status == other.status;
    case Kind::settingsFrontmost:
        return frontmost == other.frontmost;
    case Kind::trustChanged:
        return trusted == other.trusted;
    default:
        break;
    }
    return true;
}

QString GrantEvent::logLabel() const
{
    switch (kind) {
    case Kind::allow:
        return QStringLiteral("allow(trusted: %1, needsMove: %2)").arg(boolText(trusted), boolText(needsMove));
    case Kind::moveFinished:
        return outcome.kind == MoveOutcome::Kind::moved
            ? QStringLiteral("moveFinished(moved)")
            : QStringLiteral("moveFinished(failed(%1))").arg(moveFailureName(outcome.failure));
    case Kind::resetFinished:
        return QStringLiteral("resetFinished(status: %1)").arg(status);
    case Kind::settingsFrontmost:
        return QStringLiteral("settingsFrontmost(%1)").arg(boolText(frontmost));
    case Kind::trustChanged:
        return QStringLiteral("trustChanged(%1)").arg(boolText(trusted));
    case Kind::openPaneRequested:
        return QStringLiteral("openPaneRequested");
    case Kind::settingsClosed:
        return QStringLiteral("settingsClosed");
    case Kind::guideClosed:
        return QStringLiteral("guideClosed");
    case Kind::confirmLingerElapsed:
        return QStringLiteral("confirmLingerElapsed");
    case Kind::cancel:
        break;
    }
    return QStringLiteral("cancel");
}

bool GrantEffect::operator==(const GrantEffect& other) const
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::relaunch)
        return destination == other.destination;
    if (kind == Kind::narrator)
        return phase == other.phase && front == other.front;
    return true;
}

QString GrantEffect::logLabel() const
{
    switch (kind) {
    case Kind::relaunch:
        return QStringLiteral("relaunch");
    case Kind::narrator:
        return QStringLiteral("narrator(%1, front: %2)").arg(phase.text(), boolText(front));
    case Kind::move:
        return QStringLiteral("move");
    case Kind::reset:
        return QStringLiteral("reset");
    case Kind::prompt:
        return QStringLiteral("prompt");
    case Kind::openPane:
        return QStringLiteral("openPane");
    case Kind::showGuide:
        return QStringLiteral("showGuide");
    case Kind::hideGuide:
        return QStringLiteral("hideGuide");
    case Kind::confirmGuide:
        return QStringLiteral("confirmGuide");
    case Kind::announceGranted:
        return QStringLiteral("announceGranted");
    case Kind::hideNarrator:
        return QStringLiteral("hideNarrator");
    case Kind::startPolling:
        return QStringLiteral("startPolling");
    case Kind::stopPolling:
        return QStringLiteral("stopPolling");
    case Kind::scheduleConfirmLinger:
        break;
    }
    return QStringLiteral("scheduleConfirmLinger");
}

QString logLabels(const QList<GrantEffect>& effects)
{
    QStringList labels;
    for (const GrantEffect& effect : effects)
        labels.append(effect.logLabel());
    return labels.join(QStringLiteral(", "));
}

QList<GrantEffect> AccessibilityGrantFlow::handle(const GrantEvent& event)
{
    using E = GrantEvent::Kind;
    using S = GrantStep::Kind;
    using X = GrantEffect::Kind;
    const auto fx = [](X kind) { return GrantEffect::of(kind); };

    if (event.kind == E::cancel) {
        if (step.kind == S::idle)
            return {};
        step = GrantStep::idle();
        return {fx(X::hideGuide), fx(X::stopPolling)};
    }

    switch (step.kind) {
    case S::idle:
        if (event.kind != E::allow || event.trusted)
            return {};
        if (event.needsMove) {
            step = GrantStep::moving();
            return {fx(X::move)};
        }
        step = GrantStep::clearing();
        return {fx(X::startPolling), fx(X::reset)};

    case S::moving:
        if (event.kind != E::moveFinished)
            return {};
        step = GrantStep::idle();
        if (event.outcome.kind == MoveOutcome::Kind::moved)
            return {GrantEffect::relaunch(event.outcome.destination)};
        return {GrantEffect::narrator(OnboardingPhase::move(event.outcome.failure), false)};

    case S::clearing:
        if (event.kind != E::resetFinished)
            return {};
        if (event.status == 0) {
            step = GrantStep::waiting(true);
            return {GrantEffect::narrator(OnboardingPhase::waiting(true), false), fx(X::prompt)};
        }
        step = GrantStep::waiting(false);
        return {GrantEffect::narrator(OnboardingPhase::waiting(false), false), fx(X::openPane)};

    case S::waiting:
        switch (event.kind) {
        case E::settingsFrontmost:
            if (!event.frontmost)
                return {};
            step = GrantStep::guiding();
            return {fx(X::hideNarrator), fx(X::showGuide)};
        case E::trustChanged:
            if (!event.trusted)
                return {};
            step = GrantStep::confirming();
            return {fx(X::announceGranted), fx(X::stopPolling), fx(X::scheduleConfirmLinger)};
        case E::openPaneRequested:
            step = GrantStep::waiting(false);
            return {GrantEffect::narrator(OnboardingPhase::waiting(false), false), fx(X::openPane)};
        default:
            return {};
        }

    case S::guiding:
        switch (event.kind) {
        case E::settingsFrontmost:
            return {fx(event.frontmost ? X::showGuide : X::hideGuide)};
        case E::trustChanged:
            if (!event.trusted)
                return {};
            step = GrantStep::confirming();
            return {fx(X::confirmGuide), fx(X::announceGranted), fx(X::stopPolling), fx(X::scheduleConfirmLinger)};
        case E::settingsClosed:
        case E::guideClosed:
            step = GrantStep::idle();
            return {fx(X::hideGuide), fx(X::stopPolling), GrantEffect::narrator(OnboardingPhase::explain(), true)};
        default:
            return {};
        }

    case S::confirming:
        if (event.kind != E::confirmLingerElapsed)
            return {};
        step = GrantStep::idle();
        return {fx(X::hideGuide), GrantEffect::narrator(OnboardingPhase::allSet(), true)};
    }
    return {};
}

} // namespace gloamer
