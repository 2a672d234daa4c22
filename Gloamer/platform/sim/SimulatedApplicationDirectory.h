#pragma once

#include "platform/ApplicationDirectory.h"

#include <QHash>

namespace gloamer {

// A directory of applications a test installs by hand; counts the lookups it answers.
class SimulatedApplicationDirectory final : public ApplicationDirectory {
public:
    void install(const QString& id, const QString& name, const QIcon& icon = {});
    void uninstall(const QString& id);

    std::optional<QString> displayName(const QString& id) const override;
    std::optional<QIcon> icon(const QString& id) const override;
    QStringList applicationIds() const override;

    int nameLookups() const { return nameLookups_; }
    int iconLookups() const { return iconLookups_; }

private:
    struct App {
        QString name;
        QIcon icon;
    };
    QHash<QString, App> apps_;
    mutable int nameLookups_ = 0;
    mutable int iconLookups_ = 0;
};

} // namespace gloamer
