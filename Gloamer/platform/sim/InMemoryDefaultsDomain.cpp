#include "platform/sim/InMemoryDefaultsDomain.h"

namespace gloamer {

InMemoryDefaultsDomain::InMemoryDefaultsDomain(QObject* parent) : DefaultsDomain(parent) {}

InMemoryDefaultsDomain::~InMemoryDefaultsDomain() = default;

std::optional<QVariant> InMemoryDefaultsDomain::value(const QString& key) const
{
    QMutexLocker locker(&lock_);
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

QStringList InMemoryDefaultsDomain::keys() const
{
    QMutexLocker locker(&lock_);
    return values_.keys();
}

bool InMemoryDefaultsDomain::setValue(const QString& key, const QVariant& value)
{
    const auto stored = normalized(value);
    if (!stored)
        return false;
    {
        QMutexLocker locker(&lock_);
        const auto it = values_.constFind(key);
        if (it != values_.constEnd() && identical(*it, *stored))
            return true;
        values_.insert(key, *stored);
    }
    emit valueChanged(key);
    return true;
}

void InMemoryDefaultsDomain::remove(const QString& key)
{
    {
        QMutexLocker locker(&lock_);
        if (values_.remove(key) == 0)
            return;
    }
    emit valueChanged(key);
}

} // namespace gloamer
