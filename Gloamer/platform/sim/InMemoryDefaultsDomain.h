#pragma once

#include "platform/DefaultsDomain.h"

namespace gloamer {

// A defaults domain that lives only in memory.
class InMemoryDefaultsDomain final : public DefaultsDomain {
    Q_OBJECT
public:
    explicit InMemoryDefaultsDomain(QObject* parent = nullptr);
    ~InMemoryDefaultsDomain() override;

    // From now on every change fails to be kept, for `reason` (nothing: changes are kept again), as a
    // settings file on a full or read-only disk would.
    void setWritesFail(std::optional<QString> reason);

protected:
    std::optional<QString> valuesChanged(const QVariantMap& values) override;

private:
    std::optional<QString> m_writeFailure; // read with the values locked
};

} // namespace gloamer
