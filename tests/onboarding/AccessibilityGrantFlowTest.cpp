#include "onboarding/AccessibilityGrantFlow.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using E = GrantEvent::Kind;
using X = GrantEffect::Kind;

GrantEffect fx(X kind)
{
    return GrantEffect::of(kind);
}

struct Case {
    const char* name;
    GrantStep before;
    GrantEvent event;
    GrantStep after;
    QList<GrantEffect> effects;
};

const GrantStep idle = GrantStep::idle();
const GrantStep waitingPrompted = GrantStep::waiting(true);
const GrantStep waitingPlain = GrantStep::waiting(false);

const Case cases[] = {
    {"trustedAllowDoesNothing", idle, GrantEvent::allow(true, true), idle, {}},
    {"allowThatMustMove", idle, GrantEvent::allow(false, true), GrantStep::moving(), {fx(X::move)}},
    {"allowResetsFirst", idle, GrantEvent::allow(false, false), GrantStep::clearing(),
        {fx(X::startPolling), fx(X::reset)}},
    {"moved", GrantStep::moving(), GrantEvent::moveFinished(MoveOutcome::moved(QStringLiteral("/opt/Gloamer"))), idle,
        {GrantEffect::relaunch(QStringLiteral("/opt/Gloamer"))}},
    {"moveFailed", GrantStep::moving(), GrantEvent::moveFinished(MoveOutcome::failed(MoveFailure::notOurApp)), idle,
        {GrantEffect::narrator(OnboardingPhase::move(MoveFailure::notOurApp), false)}},
    {"resetDone", GrantStep::clearing(), GrantEvent::resetFinished(0), waitingPrompted,
        {GrantEffect::narrator(OnboardingPhase::waiting(true), false), fx(X::prompt)}},
    {"resetFailed", GrantStep::clearing(), GrantEvent::resetFinished(-1), waitingPlain,
        {GrantEffect::narrator(OnboardingPhase::waiting(false), false), fx(X::openPane)}},
    {"settingsInFront", waitingPlain, GrantEvent::settingsFrontmost(true), GrantStep::guiding(),
        {fx(X::hideNarrator), fx(X::showGuide)}},
    {"settingsBehindWhileWaiting", waitingPrompted, GrantEvent::settingsFrontmost(false), waitingPrompted, {}},
    {"guideReplaced", GrantStep::guiding(), GrantEvent::settingsFrontmost(true), GrantStep::guiding(),
        {fx(X::showGuide)}},
    {"guideHidden", GrantStep::guiding(), GrantEvent::settingsFrontmost(false), GrantStep::guiding(),
        {fx(X::hideGuide)}},
    {"grantedWhileWaiting", waitingPrompted, GrantEvent::trustChanged(true), GrantStep::confirming(),
        {fx(X::announceGranted), fx(X::stopPolling), fx(X::scheduleConfirmLinger)}},
    {"lostWhileWaiting", waitingPrompted, GrantEvent::trustChanged(false), waitingPrompted, {}},
    {"grantedWhileGuiding", GrantStep::guiding(), GrantEvent::trustChanged(true), GrantStep::confirming(),
        {fx(X::confirmGuide), fx(X::announceGranted), fx(X::stopPolling), fx(X::scheduleConfirmLinger)}},
    {"openPaneFromPrompt", waitingPrompted, GrantEvent::of(E::openPaneRequested), waitingPlain,
        {GrantEffect::narrator(OnboardingPhase::waiting(false), false), fx(X::openPane)}},
    {"openPaneWhileGuiding", GrantStep::guiding(), GrantEvent::of(E::openPaneRequested), GrantStep::guiding(), {}},
    {"settingsClosed", GrantStep::guiding(), GrantEvent::of(E::settingsClosed), idle,
        {fx(X::hideGuide), fx(X::stopPolling), GrantEffect::narrator(OnboardingPhase::explain(), true)}},
    {"guideClosed", GrantStep::guiding(), GrantEvent::of(E::guideClosed), idle,
        {fx(X::hideGuide), fx(X::stopPolling), GrantEffect::narrator(OnboardingPhase::explain(), true)}},
    {"lingerElapsed", GrantStep::confirming(), GrantEvent::of(E::confirmLingerElapsed), idle,
        {fx(X::hideGuide), GrantEffect::narrator(OnboardingPhase::allSet(), true)}},
    {"confirmingIgnoresTrust", GrantStep::confirming(), GrantEvent::trustChanged(true), GrantStep::confirming(), {}},
    {"confirmingIgnoresSettings", GrantStep::confirming(), GrantEvent::settingsFrontmost(true), GrantStep::confirming(),
        {}},
    {"confirmingIgnoresClose", GrantStep::confirming(), GrantEvent::of(E::settingsClosed), GrantStep::confirming(), {}},
    {"cancelIdle", idle, GrantEvent::of(E::cancel), idle, {}},
    {"cancelMoving", GrantStep::moving(), GrantEvent::of(E::cancel), idle, {fx(X::hideGuide), fx(X::stopPolling)}},
    {"cancelConfirming", GrantStep::confirming(), GrantEvent::of(E::cancel), idle,
        {fx(X::hideGuide), fx(X::stopPolling)}},
    {"secondAllowWhileClearing", GrantStep::clearing(), GrantEvent::allow(false, false), GrantStep::clearing(), {}},
    {"resetOutsideClearing", waitingPlain, GrantEvent::resetFinished(0), waitingPlain, {}},
    {"moveOutsideMoving", idle, GrantEvent::moveFinished(MoveOutcome::failed(MoveFailure::copyFailed)), idle, {}},
    {"lingerOutsideConfirming", GrantStep::guiding(), GrantEvent::of(E::confirmLingerElapsed), GrantStep::guiding(),
        {}},
    {"closedOutsideGuiding", waitingPlain, GrantEvent::of(E::settingsClosed), waitingPlain, {}},
    {"trustInIdle", idle, GrantEvent::trustChanged(true), idle, {}},
    {"trustWhileClearing", GrantStep::clearing(), GrantEvent::trustChanged(true), GrantStep::clearing(), {}},
};

class GrantFlowTable : public testing::TestWithParam<Case> { };

TEST_P(GrantFlowTable, StepAndEffects)
{
    const Case& c = GetParam();
    AccessibilityGrantFlow flow{c.before};
    const QList<GrantEffect> effects = flow.handle(c.event);
    EXPECT_EQ(flow.step, c.after) << flow.step.text().toStdString();
    EXPECT_EQ(effects, c.effects) << logLabels(effects).toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllPairs, GrantFlowTable, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(GrantFlow, AFreshFlowIsIdleAndStartsAgainAfterAnAttempt)
{
    AccessibilityGrantFlow flow;
    EXPECT_EQ(flow.step, GrantStep::idle());
    flow.handle(GrantEvent::allow(false, false));
    flow.handle(GrantEvent::resetFinished(0));
    flow.handle(GrantEvent::trustChanged(true));
    flow.handle(GrantEvent::of(E::confirmLingerElapsed));
    EXPECT_EQ(flow.step, GrantStep::idle());
    EXPECT_EQ(flow.handle(GrantEvent::allow(false, false)), (QList<GrantEffect>{fx(X::startPolling), fx(X::reset)}));
}

TEST(GrantFlow, LabelsCarryPayloadsButNeverAPath)
{
    const QString path = QStringLiteral("/home/someone/Applications/Gloamer");
    struct Label {
        QString actual;
        QString expected;
    };
    const Label labels[] = {
        {GrantEvent::allow(false, true).logLabel(), QStringLiteral("allow(trusted: false, needsMove: true)")},
        {GrantEvent::resetFinished(1).logLabel(), QStringLiteral("resetFinished(status: 1)")},
        {GrantEvent::settingsFrontmost(true).logLabel(), QStringLiteral("settingsFrontmost(true)")},
        {GrantEvent::of(E::cancel).logLabel(), QStringLiteral("cancel")},
        {GrantEvent::moveFinished(MoveOutcome::moved(path)).logLabel(), QStringLiteral("moveFinished(moved)")},
        {GrantEffect::relaunch(path).logLabel(), QStringLiteral("relaunch")},
        {GrantEffect::narrator(OnboardingPhase::waiting(true), false).logLabel(),
            QStringLiteral("narrator(waiting(prompted: true), front: false)")},
        {GrantEffect::narrator(OnboardingPhase::move(), true).logLabel(),
            QStringLiteral("narrator(move(failure: nil), front: true)")},
        {GrantEffect::of(X::startPolling).logLabel(), QStringLiteral("startPolling")},
        {GrantStep::waiting(true).text(), QStringLiteral("waiting(prompted: true)")},
        {GrantStep::confirming().text(), QStringLiteral("confirming")},
    };
    for (const Label& l : labels) {
        EXPECT_EQ(l.actual, l.expected);
        EXPECT_FALSE(l.actual.contains(u'/')) << l.actual.toStdString();
    }
}

} // namespace
} // namespace gloamer
