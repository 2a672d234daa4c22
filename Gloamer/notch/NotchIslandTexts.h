#pragma once

#include <QString>
#include <QStringList>

namespace gloamer::NotchIslandTexts {

// The hover actions, by index: 0 "Don't suggest here", 1 "Reset count", 2 "Dismiss for now".
const QStringList& actionLabels();
QString fillTooltip();
QString dotsTooltip(qsizetype count);

} // namespace gloamer::NotchIslandTexts
