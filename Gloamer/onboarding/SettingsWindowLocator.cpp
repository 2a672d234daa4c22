#include "onboarding/SettingsWindowLocator.h"

namespace gloamer::SettingsWindowLocator {

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

std::optional<QRectF> boundsOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QRectF)
        return value.toRectF();
    if (value.typeId() == QMetaType::QRect)
        return QRectF(value.toRect());
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant x = map.value(QStringLiteral("X"));
    const QVariant y = map.value(QStringLiteral("Y"));
    const QVariant w = map.value(QStringLiteral("Width"));
    const QVariant h = map.value(QStringLiteral("Height"));
    if (!isNumber(x) || !isNumber(y) || !isNumber(w) || !isNumber(h))
        return std::nullopt;
    return QRectF(x.toDouble(), y.toDouble(), w.toDouble(), h.toDouble());
}

} // namespace

std::optional<QRectF> pick(const QList<QVariantMap>& entries, qint64 pid)
{
    std::optional<QRectF> kept;
    double keptArea = 0;
    for (const QVariantMap& entry : entries) {
        const QVariant owner = entry.value(QStringLiteral("ownerPID"));
        const QVariant layer = entry.value(QStringLiteral("layer"));
        if (!isNumber(owner) || owner.toLongLong() != pid)
            continue;
        if (!isNumber(layer) || layer.toLongLong() != 0)
            continue;
        const QVariant alpha = entry.value(QStringLiteral("alpha"));
        if (isNumber(alpha) && !(alpha.toDouble() > 0))
            continue;
        const auto bounds = boundsOf(entry.value(QStringLiteral("bounds")));
        if (!bounds || bounds->width() < minimumWidth || bounds->height() < minimumHeight)
            continue;
        const double area = bounds->width() * bounds->height();
        if (!kept || area > keptArea) {
            kept = bounds;
            keptArea = area;
        }
    }
    return kept;
}

} // namespace gloamer::SettingsWindowLocator
