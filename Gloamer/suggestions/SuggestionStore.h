#pragma once

#include "fields/FieldContext.h"
#include "fields/FieldSuggestion.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace gloamer {

class StoreWriter;

// The few values used in each form field, by field signature, and the fields the user dismissed;
// rewritten whole to "suggestions.json" after every change, through the store writer. Applies no secret, length or ignored-app
// test: the engine does before it records. Main thread only.
class SuggestionStore : public QObject {
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("suggestions");
    static inline const QString pruneBackupSuffix = QStringLiteral(".pre-032-prune");
    static constexpr qsizetype maxEntries = 500;
    static constexpr qsizetype maxValuesPerField = 6;

    using Entries = QHash<QString, QList<FieldSuggestion>>;
    using Clock = std::function<QDateTime()>;

    // `writer` saves the file and outlives the store.
    SuggestionStore(QString savePath, StoreWriter& writer, Clock clock = {}, QObject* parent = nullptr);

    const Entries& entries() const { return m_entries; }
    const QSet<QString>& blockedSignatures() const { return m_blockedSignatures; }
    const std::optional<FieldSuggestion>& currentSuggestion() const { return m_currentSuggestion; }
    const std::optional<QString>& currentSuggestionFieldName() const { return m_currentSuggestionFieldName; }

    // Writable from outside; the writer saves.
    void setEntries(Entries entries);
    void setBlockedSignatures(QSet<QString> signatures);
    // An absent suggestion takes the field name with it.
    void setCurrentSuggestion(std::optional<FieldSuggestion> suggestion);
    void setCurrentSuggestionFieldName(std::optional<QString> name);

    void reload();
    void save();

    void record(const FieldContext& context, const QString& value, LearnSource source);
    // Nothing for a field without signature or a dismissed one.
    QList<FieldSuggestion> candidates(const FieldContext& context) const;
    void block(const QString& signature);
    void clearBlocklist();
    void clearAll();
    void forgetTypedOnly();
    // Under every signature, by comparison form (trimmed; e-mail addresses in any case).
    void remove(const QString& value);
    // Under one signature, exactly as stored (an e-mail address lower-cased, nothing trimmed).
    void remove(const QString& signature, const QString& value);
    void resetCount(const FieldContext& context, const QString& value);
    // Removes the signatures the test marks, after a one-time backup of the file. How many distinct
    // signatures went; nothing when the backup failed and nothing was removed.
    std::optional<int> pruneSearchBoxes(const std::function<bool(const QString&)>& isSearchBox);

signals:
    void entriesChanged();
    void blockedSignaturesChanged();
    void currentSuggestionChanged();
    void currentSuggestionFieldNameChanged();
    // A save did not reach the disk (already written to the debug log); the owner tells the user.
    void saveFailed();

private:
    void load();
    void evictIfNeeded();
    QDateTime now() const;

    QString m_savePath;
    StoreWriter& m_writer;
    Clock m_clock;
    Entries m_entries;
    QSet<QString> m_blockedSignatures;
    std::optional<FieldSuggestion> m_currentSuggestion;
    std::optional<QString> m_currentSuggestionFieldName;
};

} // namespace gloamer
