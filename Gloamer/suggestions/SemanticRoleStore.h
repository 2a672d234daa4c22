#pragma once

#include "fields/FieldSuggestion.h"
#include "model/SemanticRole.h"
#include "suggestions/RoleValue.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace gloamer {

class StoreWriter;

// Values remembered per kind of field, offered on sites never filled before once they proved
// themselves (used in two fields, or twice). Rewritten whole to "roles.json" after every change,
// through the store writer; keeps
// only digests of the fields' signatures. Main thread only.
class SemanticRoleStore : public QObject {
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("roles");
    static constexpr qsizetype maxOffered = 6;
    static constexpr qsizetype maxDigests = 8;

    using Roles = QHash<SemanticRole, QList<RoleValue>>;
    using Clock = std::function<QDateTime()>;

    // `writer` saves the file and outlives the store.
    SemanticRoleStore(QString savePath, StoreWriter& writer, Clock clock = {}, QObject* parent = nullptr);

    const Roles& roles() const { return m_roles; }
    // Writable from outside; the writer saves.
    void setRoles(Roles roles);

    void reload();
    void save();

    void record(SemanticRole role, const QString& value, const QString& signature, LearnSource source);
    // The promoted values of the role in rank order, at most 6.
    QList<RoleValue> candidates(SemanticRole role) const;
    void resetCount(SemanticRole role, const QString& value);
    void remove(SemanticRole role, const QString& value);
    void remove(const QString& value);
    void forgetTypedOnly();
    void clearAll();

    // The 6 first in rank order and the 6 most recently used of the rest, in input order.
    static QList<RoleValue> capped(const QList<RoleValue>& ranked);

signals:
    void rolesChanged();
    // A save did not reach the disk (already written to the debug log); the owner tells the user.
    void saveFailed();

private:
    void load();
    QDateTime now() const;

    QString m_savePath;
    StoreWriter& m_writer;
    Clock m_clock;
    Roles m_roles;
};

} // namespace gloamer
