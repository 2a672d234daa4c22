#pragma once

#include "platform/DefaultsDomain.h"

#include <QMutex>

namespace gloamer {

// A defaults domain that lives only in memory.
class InMemoryDefaultsDomain final : public DefaultsDomain {
    Q_OBJECT
public:
    explicit InMemoryDefaultsDomain(QObject* parent = nullptr);
    ~InMemoryDefaultsDomain() override;

    std::optional<QVariant> value(const QString& key) const override;
    QStringList keys() const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    mutable QMutex lock_;
    QVariantMap values_;
};

} // namespace gloamer
