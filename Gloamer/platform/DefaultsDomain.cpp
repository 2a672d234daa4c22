#include "platform/DefaultsDomain.h"

#include <limits>

namespace gloamer {

DefaultsDomain::~DefaultsDomain() = default;

std::optional<QVariant> DefaultsDomain::value(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

QStringList DefaultsDomain::keys() const
{
    QMutexLocker locker(&m_lock);
    return m_values.keys();
}

bool DefaultsDomain::noteKept(const std::optional<QString>& failure, bool& flipped)
{
    flipped = m_unsaved != failure.has_value();
    m_unsaved = failure.has_value();
    return !failure;
}

void DefaultsDomain::announce(const std::optional<QString>& failure, bool flipped)
{
    // The reason first, so that a follower of the unsaved state can say why.
    if (failure)
        emit saveFailed(*failure);
    if (flipped)
        emit unsavedChangesChanged(failure.has_value());
}

bool DefaultsDomain::hasUnsavedChanges() const
{
    QMutexLocker locker(&m_lock);
    return m_unsaved;
}

bool DefaultsDomain::setValue(const QString& key, const QVariant& value)
{
    const auto stored = normalized(value);
    if (!stored)
        return false;
    std::optional<QString> failure;
    bool flipped = false;
    {
        QMutexLocker locker(&m_lock);
        if (!acceptsChanges())
            return false;
        const auto it = m_values.constFind(key);
        // After a change that was not kept, the same value is written again: it is not on disk yet.
        if (it != m_values.constEnd() && identical(*it, *stored) && !m_unsaved)
            return true;
        const bool changed = it == m_values.constEnd() || !identical(*it, *stored);
        m_values.insert(key, *stored);
        failure = valuesChanged(m_values);
        noteKept(failure, flipped);
        if (!changed) {
            locker.unlock();
            announce(failure, flipped);
            return !failure;
        }
    }
    emit valueChanged(key);
    announce(failure, flipped);
    return !failure;
}

bool DefaultsDomain::setValues(const QVariantMap& values)
{
    QVariantMap stored;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const auto value = normalized(it.value());
        if (!value)
            return false;
        stored.insert(it.key(), *value);
    }
    QStringList changed;
    std::optional<QString> failure;
    bool flipped = false;
    {
        QMutexLocker locker(&m_lock);
        if (!acceptsChanges())
            return false;
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            const auto old = m_values.constFind(it.key());
            if (old != m_values.constEnd() && identical(*old, it.value()))
                continue;
            m_values.insert(it.key(), it.value());
            changed << it.key();
        }
        if (!changed.isEmpty() || (m_unsaved && !stored.isEmpty())) {
            failure = valuesChanged(m_values);
            noteKept(failure, flipped);
        }
    }
    for (const QString& key : changed)
        emit valueChanged(key);
    announce(failure, flipped);
    return !failure;
}

void DefaultsDomain::remove(const QString& key)
{
    std::optional<QString> failure;
    bool flipped = false;
    {
        QMutexLocker locker(&m_lock);
        if (!acceptsChanges() || m_values.remove(key) == 0)
            return;
        failure = valuesChanged(m_values);
        noteKept(failure, flipped);
    }
    emit valueChanged(key);
    announce(failure, flipped);
}

void DefaultsDomain::replaceValues(QVariantMap values)
{
    QMutexLocker locker(&m_lock);
    m_values = std::move(values);
}

std::optional<QVariant> DefaultsDomain::normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return QVariant(value.toString());
    case QMetaType::QStringList:
        return QVariant(value.toStringList());
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return std::nullopt;
            strings.append(element.toString());
        }
        return QVariant(strings);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap result;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto element = normalized(it.value());
            if (!element)
                return std::nullopt;
            result.insert(it.key(), *element);
        }
        return QVariant(result);
    }
    default:
        return std::nullopt;
    }
}

std::optional<DefaultsDomain::Type> DefaultsDomain::typeOfVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Type::Bool;
    case QMetaType::LongLong:
        return Type::Int;
    case QMetaType::Double:
        return Type::Double;
    case QMetaType::QString:
        return Type::String;
    case QMetaType::QStringList:
        return Type::StringList;
    case QMetaType::QVariantMap:
        return Type::Dictionary;
    case QMetaType::QByteArray:
        return Type::Data;
    default:
        break;
    }
    if (auto n = normalized(value))
        return typeOfVariant(*n);
    return std::nullopt;
}

bool DefaultsDomain::identical(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() != QMetaType::QVariantMap)
        return a == b;
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    if (left.size() != right.size())
        return false;
    for (auto it = left.begin(); it != left.end(); ++it) {
        const auto other = right.constFind(it.key());
        if (other == right.constEnd() || !identical(it.value(), *other))
            return false;
    }
    return true;
}

std::optional<DefaultsDomain::Type> DefaultsDomain::typeOf(const QString& key) const
{
    const auto v = value(key);
    return v ? typeOfVariant(*v) : std::nullopt;
}

std::optional<bool> DefaultsDomain::boolValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::Bool)
        return v->toBool();
    return std::nullopt;
}

std::optional<qint64> DefaultsDomain::intValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::LongLong)
        return v->toLongLong();
    return std::nullopt;
}

std::optional<double> DefaultsDomain::doubleValue(const QString& key) const
{
    const auto v = value(key);
    if (v && (v->typeId() == QMetaType::Double || v->typeId() == QMetaType::LongLong))
        return v->toDouble();
    return std::nullopt;
}

std::optional<QString> DefaultsDomain::stringValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QString)
        return v->toString();
    return std::nullopt;
}

std::optional<QStringList> DefaultsDomain::stringListValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QStringList)
        return v->toStringList();
    return std::nullopt;
}

std::optional<QVariantMap> DefaultsDomain::dictionaryValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QVariantMap)
        return v->toMap();
    return std::nullopt;
}

std::optional<QByteArray> DefaultsDomain::dataValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QByteArray)
        return v->toByteArray();
    return std::nullopt;
}

} // namespace gloamer
