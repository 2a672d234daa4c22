#pragma once

#include "fields/FieldContext.h"
#include "fields/FieldSuggestion.h"
#include "fields/FillAllModel.h"
#include "fields/FormFillerTypes.h"
#include "model/ClipItem.h"
#include "model/SemanticRole.h"
#include "suggestions/SmartFillMatcher.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

class SemanticRoleStore;
class SettingsStore;
class SuggestionStore;

// Decides what to offer for a field and records what the user used there: the field's own values,
// then its roles' promoted values, then (with nothing else left) a Smart Fill guess from labelled
// clips. Drops likely secrets; never offers or learns in an ignored application. Main thread only;
// all state lives in the two stores, except the prepared Smart Fill clips.
class SuggestionEngine : public QObject {
    Q_OBJECT
public:
    using Clips = std::function<QList<ClipItem>()>;
    // Whether a value belongs to a clip masked as a secret in the history or a folder.
    using SecretTest = std::function<bool(const QString& value)>;
    using SmartFill = std::function<std::optional<FieldSuggestion>(const FieldContext&)>;

    SuggestionEngine(const SettingsStore& settings, SuggestionStore& suggestions, SemanticRoleStore& roles, Clips clips,
        SecretTest isMarkedSecret, QObject* parent = nullptr);

    // `smartFill` defaults to the engine's own guess over the whole history.
    QList<FieldSuggestion> resolveCandidates(const std::optional<FieldContext>& context, SmartFill smartFill = {});
    // The promoted values of the roles the field names, at most 6.
    QList<FieldSuggestion> roleCandidates(const FieldContext& context) const;
    std::optional<FieldSuggestion> smartFillSuggestion(
        const FieldContext& context, const QList<SmartFillMatcher::PreparedClip>& clips) const;
    bool smartFillEnabled() const;
    // The history made ready for Smart Fill, kept until the history or the switch changes; empty
    // while Smart Fill is off.
    const QList<SmartFillMatcher::PreparedClip>& preparedClips();
    // The history changed: the next guess prepares it again.
    void invalidatePreparedClips();

    void recordLearned(const QString& value, const FieldContext& context, LearnSource source);
    void recordAccepted(const QString& value, const std::optional<FieldContext>& context);
    void resetCount(const QString& value, const FieldContext& context);
    QList<SemanticRole> rolesInPlay(const std::optional<FieldContext>& context) const;
    QString promotedSummary() const;

    // One row of the Fill All preview.
    FillAllRow fillAllRow(int index, const std::optional<FieldContext>& context,
        const std::optional<QString>& existingValue, const QList<SmartFillMatcher::PreparedClip>& clips);
    // Records the values really filled; the outcome per row id.
    QMap<int, FillRowOutcome> recordFillOutcomes(const std::vector<FillRowOutcome>& outcomes,
        const QList<FillAllChoice>& choices, const QList<std::optional<FieldContext>>& contexts);

    // Whether a value may be learned at all: not too long, not a likely secret, not masked.
    bool mayLearn(const QString& value) const;

private:
    bool isOffered(const QString& value) const;
    void recordForRole(const QString& value, const FieldContext& context, LearnSource source);
    std::optional<SemanticRole> reinforceableRole(const QString& value, const FieldContext& context) const;

    const SettingsStore& m_settings;
    SuggestionStore& m_suggestions;
    SemanticRoleStore& m_roles;
    Clips m_clips;
    SecretTest m_isMarkedSecret;
    std::optional<QList<SmartFillMatcher::PreparedClip>> m_prepared;
};

} // namespace gloamer
