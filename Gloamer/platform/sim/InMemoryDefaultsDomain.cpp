#include "platform/sim/InMemoryDefaultsDomain.h"

namespace gloamer {

InMemoryDefaultsDomain::InMemoryDefaultsDomain(QObject* parent) : DefaultsDomain(parent) { }

InMemoryDefaultsDomain::~InMemoryDefaultsDomain() = default;

void InMemoryDefaultsDomain::setWritesFail(std::optional<QString> reason)
{
    m_writeFailure = std::move(reason);
}

std::optional<QString> InMemoryDefaultsDomain::valuesChanged(const QVariantMap& values)
{
    Q_UNUSED(values);
    return m_writeFailure;
}

} // namespace gloamer
