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

    int nameLookups() const { return m_nameLookups; }
    int iconLookups() const { return m_iconLookups; }

private:
    struct App {
        QString name;
        QIcon icon;
    };
    QHash<QString, App> m_apps;
    mutable int m_nameLookups = 0;
    mutable int m_iconLookups = 0;
};

} // namespace gloamer
