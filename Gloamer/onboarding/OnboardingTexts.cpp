#include "onboarding/OnboardingTexts.h"

#include "platform/AccessibilitySwitch.h"

namespace gloamer::OnboardingTexts {

using Kind = OnboardingPhase::Kind;

QString title(const OnboardingPhase& phase)
{
    return phase.kind == Kind::allSet ? QStringLiteral("You're all set")
                                      : QStringLiteral("One keystroke fills the form");
}

QString subtitle(bool switchedOn)
{
    // Once the switch is on, telling what Allow would do is out of date; how to undo it is not.
    return (switchedOn ? QStringLiteral("To fill a form, Gloamer has to see it. Accessibility is now on for your "
                                        "whole session. To switch it off: ")
                       : QStringLiteral("To fill a form, Gloamer has to see it. Allow switches on accessibility for "
                                        "your whole session. To switch it off: "))
        + AccessibilitySwitch::offCommand;
}

QString primaryButton(const OnboardingPhase& phase, bool permissionHeld)
{
    switch (phase.kind) {
    case Kind::explain:
        return permissionHeld ? QStringLiteral("Done") : QStringLiteral("Allow Accessibility...");
    case Kind::move:
        return QStringLiteral("Move to Applications");
    case Kind::allSet:
        return QStringLiteral("Done");
    case Kind::waiting:
        break;
    }
    return {};
}

QString status(const OnboardingPhase& phase, bool permissionHeld)
{
    if (!permissionHeld)
        return QStringLiteral("Waiting for permission");
    // Browsers that were open before look for the switch only when they start.
    return phase.kind == Kind::allSet ? QStringLiteral("Allowed - restart browsers that were open")
                                      : QStringLiteral("Allowed");
}

QString promptLine(bool prompted, bool switchFailed, bool serviceMissing)
{
    if (serviceMissing)
        return QStringLiteral("This session has no accessibility service.");
    if (prompted && switchFailed)
        return QStringLiteral("The session did not switch accessibility on.");
    return prompted ? QStringLiteral("Switching on accessibility…")
                    : QStringLiteral("Switch on accessibility by hand.");
}

QString openSettingsLink(bool prompted)
{
    return prompted ? QStringLiteral("Didn't work? Show how...") : QStringLiteral("Show how...");
}

QString moveLine()
{
    return QStringLiteral("Gloamer is running from a read-only copy. Move it to your applications first, so the "
                          "permission lasts.");
}

QString moveFailureLine(MoveFailure failure)
{
    if (failure == MoveFailure::otherCopyRunning)
        return QStringLiteral("Quit the other Gloamer, then try again.");
    return QStringLiteral("Gloamer could not move itself. Move it into your applications, then open it from there.");
}

QString fallback(bool serviceMissing)
{
    if (serviceMissing)
        return QStringLiteral(
            "The accessibility service (at-spi2-core) is not running. Install it, then log in again.");
    return QStringLiteral("In a terminal: ") + AccessibilitySwitch::onCommand;
}

QString secondaryAction(bool permissionHeld, bool canOpenSettings)
{
    if (!permissionHeld)
        return QStringLiteral("Not Now");
    return canOpenSettings ? QStringLiteral("Open Accessibility Settings...") : QString();
}

QString tryItLine()
{
    return QStringLiteral("Try it: click an email field, then press ");
}

QString tryItAccessibleName(const QStringList& chordWords)
{
    return tryItLine() + chordWords.join(u'+');
}

QString trustHeadline()
{
    return QStringLiteral("Nothing you copy ever leaves this computer");
}

QString trustDetailLine()
{
    return QStringLiteral("No account - Never reads password fields");
}

QString trustDisclosure()
{
    return QStringLiteral("See the details");
}

QString trustAccessibleName()
{
    return QStringLiteral("Nothing you copy ever leaves this computer. No account. Never reads password fields.");
}

QString trustAccessibleHint(bool expanded)
{
    return expanded ? QStringLiteral("Hide the details") : QStringLiteral("Show the details");
}

QStringList canLines()
{
    return {QStringLiteral("Read the field and what you type"), QStringLiteral("Type what you confirmed")};
}

QStringList cannotLines()
{
    return {QStringLiteral("Read password fields"), QStringLiteral("Send what you copy anywhere")};
}

QString guideTitle(bool confirmed)
{
    return confirmed ? QStringLiteral("Gloamer is on") : QStringLiteral("Switch on Gloamer");
}

QString guideInstruction()
{
    return QStringLiteral("Turn on accessibility for your session.");
}

} // namespace gloamer::OnboardingTexts
