#include "settings/SettingsFormat.h"

#include "core/BuildInfo.h"

#include <array>
#include <cmath>

namespace gloamer::SettingsFormat {

namespace {
QString withoutTrailingZeros(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString orMissing(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("-") : value;
}
} // namespace

QString bytes(qint64 count)
{
    if (count <= 0)
        return QStringLiteral("Zero KB");
    if (count == 1)
        return QStringLiteral("1 byte");
    if (count < 1000)
        return QStringLiteral("%1 bytes").arg(count);
    struct Unit {
        const char* name;
        int decimals;
    };
    constexpr std::array<Unit, 5> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}}};
    double value = double(count) / 1000.0;
    std::size_t unit = 0;
    while (unit + 1 < units.size()) {
        const double scale = std::pow(10.0, units[unit].decimals);
        // A value that rounds up to 1000 is named in the next unit ("1 MB", never "1000 KB").
        if (std::round(value * scale) / scale < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    return withoutTrailingZeros(value, units[unit].decimals) + u' ' + QLatin1String(units[unit].name);
}

BuildFacts currentBuild()
{
    return BuildFacts{
        BuildInfo::version(), BuildInfo::buildNumber(), BuildInfo::commit(), BuildInfo::branch(), BuildInfo::date()};
}

QString buildLine(const BuildFacts& facts)
{
    const QString separator = QStringLiteral(" \u00B7 ");
    return QStringLiteral("Gloamer ") + orMissing(facts.version) + QStringLiteral(" (") + orMissing(facts.buildNumber)
        + u')' + separator + orMissing(facts.commit) + separator + orMissing(facts.branch) + separator
        + orMissing(facts.date);
}

} // namespace gloamer::SettingsFormat
