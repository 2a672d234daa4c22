#include "notch/NotchIslandTexts.h"

namespace gloamer::NotchIslandTexts {

const QStringList& actionLabels()
{
    static const QStringList labels{
        QStringLiteral("Don't suggest here"), QStringLiteral("Reset count"), QStringLiteral("Dismiss for now")};
    return labels;
}

QString fillTooltip()
{
    return QStringLiteral("Fill this value");
}

QString dotsTooltip(qsizetype count)
{
    return QStringLiteral("%1 saved values - click a dot to switch").arg(count);
}

} // namespace gloamer::NotchIslandTexts
