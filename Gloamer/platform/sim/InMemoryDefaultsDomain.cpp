#include "platform/sim/InMemoryDefaultsDomain.h"

namespace gloamer {

InMemoryDefaultsDomain::InMemoryDefaultsDomain(QObject* parent) : DefaultsDomain(parent) { }

InMemoryDefaultsDomain::~InMemoryDefaultsDomain() = default;

} // namespace gloamer
