#pragma once

#include "onboarding/AccessibilityGrantFlow.h"

#include <QString>
#include <QStringList>

namespace gloamer {

// The onboarding's words, chosen from the page and the flags. On Linux the permission is the
// session's accessibility switch, so the texts say that and how to switch it off again.
namespace OnboardingTexts {

QString title(const OnboardingPhase& phase);
// `switchedOn`: the session's switch is on already (the permission is held).
QString subtitle(bool switchedOn = false);
// The primary button of the page; empty on the waiting page, which has none.
QString primaryButton(const OnboardingPhase& phase, bool permissionHeld);
QString status(const OnboardingPhase& phase, bool permissionHeld);
// What is happening to the switch: being flipped, refused by the session (`switchFailed` after a
// request), impossible without the service, or left to the user.
QString promptLine(bool prompted, bool switchFailed, bool serviceMissing);
QString openSettingsLink(bool prompted);
QString moveLine();
QString moveFailureLine(MoveFailure failure);
// The line shown when the switch could not be flipped for the user.
QString fallback(bool serviceMissing);
// The secondary action; empty when there is none (held, and no settings page to open).
QString secondaryAction(bool permissionHeld, bool canOpenSettings);
QString tryItLine();
QString tryItAccessibleName(const QStringList& chordWords);

QString trustHeadline();
QString trustDetailLine();
QString trustDisclosure();
QString trustAccessibleName();
QString trustAccessibleHint(bool expanded);
QStringList canLines();
QStringList cannotLines();

QString guideTitle(bool confirmed);
QString guideInstruction();

} // namespace OnboardingTexts

} // namespace gloamer
