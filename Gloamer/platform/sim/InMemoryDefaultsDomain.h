#pragma once

#include "platform/DefaultsDomain.h"

namespace gloamer {

// A defaults domain that lives only in memory.
class InMemoryDefaultsDomain final : public DefaultsDomain {
    Q_OBJECT
public:
    explicit InMemoryDefaultsDomain(QObject* parent = nullptr);
    ~InMemoryDefaultsDomain() override;
};

} // namespace gloamer
