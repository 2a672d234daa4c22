#include "suggestions/SuggestionEngine.h"

#include "core/DebugLog.h"
#include "rules/SecretModel.h"
#include "stores/SettingsStore.h"
#include "suggestions/LearnedValues.h"
#include "suggestions/RoleClassifier.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"
#include "suggestions/TypedValueRules.h"
#include "platform/TextUtil.h"

namespace gloamer {

namespace {

const QString kSuggest = QStringLiteral("suggest");
const QString kRole = QStringLiteral("role");
const QString kLearn = QStringLiteral("learn");

constexpr int kNeverLearned = 30;
constexpr int kNeverOffered = 60;

DebugLog& log()
{
    return DebugLog::shared();
}

QString redactedSignature(const FieldContext& context)
{
    return DebugLog::sensitive(context.signature());
}

int secretScore(const QString& value)
{
    return SecretModel::assess(value).score;
}

QList<FieldSuggestion> withoutRepeats(const QList<FieldSuggestion>& list)
{
    QList<FieldSuggestion> kept;
    QSet<QString> seen;
    for (const FieldSuggestion& s : list) {
        const QString key = LearnedValues::valueKey(s.value);
        if (!seen.contains(key)) {
            seen.insert(key);
            kept.append(s);
        }
    }
    return kept;
}

} // namespace

SuggestionEngine::SuggestionEngine(const SettingsStore& settings, SuggestionStore& suggestions,
    SemanticRoleStore& roles, Clips clips, SecretTest isMarkedSecret, QObject* parent)
    : QObject(parent), m_settings(settings), m_suggestions(suggestions), m_roles(roles), m_clips(std::move(clips)),
      m_isMarkedSecret(std::move(isMarkedSecret))
{
    connect(&m_settings, &SettingsStore::smartFillEnabledChanged, this, &SuggestionEngine::invalidatePreparedClips);
}

bool SuggestionEngine::smartFillEnabled() const
{
    return m_settings.smartFillEnabled();
}

const QList<SmartFillMatcher::PreparedClip>& SuggestionEngine::preparedClips()
{
    if (!m_prepared)
        m_prepared = smartFillEnabled() && m_clips ? SmartFillMatcher::prepare(m_clips())
                                                   : QList<SmartFillMatcher::PreparedClip>();
    return *m_prepared;
}

void SuggestionEngine::invalidatePreparedClips()
{
    m_prepared.reset();
}

bool SuggestionEngine::isOffered(const QString& value) const
{
    if (m_isMarkedSecret && m_isMarkedSecret(value))
        return false;
    return secretScore(value) < kNeverOffered;
}

bool SuggestionEngine::mayLearn(const QString& value) const
{
    if (LearnedValues::isOverLengthLimit(value))
        return false;
    if (secretScore(value) >= kNeverLearned)
        return false;
    return !(m_isMarkedSecret && m_isMarkedSecret(value));
}

QList<FieldSuggestion> SuggestionEngine::resolveCandidates(
    const std::optional<FieldContext>& context, SmartFill smartFill)
{
    if (!context)
        return {};
    if (m_settings.isIgnoredApp(context->appBundleID)) {
        log().debug(kSuggest, [] { return QStringLiteral("suppressed: destination app is on the Ignored list"); });
        return {};
    }
    if (const auto signature = context->signature();
        signature && m_suggestions.blockedSignatures().contains(*signature)) {
        log().debug(kSuggest, [&] { return QStringLiteral("blocked sig=") + redactedSignature(*context); });
        return {};
    }
    const QList<FieldSuggestion> learned = m_suggestions.candidates(*context);
    const QList<FieldSuggestion> role = roleCandidates(*context);
    QList<FieldSuggestion> candidates;
    for (const FieldSuggestion& s : withoutRepeats(learned + role)) {
        if (isOffered(s.value))
            candidates.append(s);
    }
    if (!candidates.isEmpty()) {
        log().debug(kSuggest, [&] {
            return QStringLiteral("learned=%1 role=%2 sig=%3")
                .arg(learned.size())
                .arg(role.size())
                .arg(redactedSignature(*context));
        });
        return candidates;
    }
    const std::optional<FieldSuggestion> guess
        = smartFill ? smartFill(*context) : smartFillSuggestion(*context, preparedClips());
    if (guess && isOffered(guess->value))
        return {*guess};
    return {};
}

QList<FieldSuggestion> SuggestionEngine::roleCandidates(const FieldContext& context) const
{
    if (m_roles.roles().isEmpty())
        return {};
    const RoleClassifier::NamedRoles named = RoleClassifier::naming(context);
    QList<SemanticRole> roleList;
    QString selection;
    if (named.kind == RoleClassifier::NamedRoles::Kind::classified) {
        roleList = named.roles;
        selection = QStringLiteral("classified role=%1 conf=%2")
                        .arg(storedName(named.roles.first()))
                        .arg(QString::number(named.confidence, 'g', QLocale::FloatingPointShortest));
    } else {
        if (named.kind == RoleClassifier::NamedRoles::Kind::alternatives && !named.roles.isEmpty())
            roleList = named.roles;
        else if (auto winner = RoleClassifier::disjunctiveWinner(context))
            roleList = winner->roles;
        selection = QStringLiteral("alternatives roles=") + logNames(roleList);
    }
    if (roleList.isEmpty()) {
        log().debug(kRole, [&] {
            return QStringLiteral("no role for this field, but role memory is not empty: %1 sig=%2")
                .arg(promotedSummary(), redactedSignature(context));
        });
        return {};
    }
    QList<FieldSuggestion> values;
    for (SemanticRole role : roleList) {
        for (const RoleValue& r : m_roles.candidates(role))
            values.append({r.value, r.count, r.lastUsed, std::nullopt});
    }
    values = withoutRepeats(values).mid(0, 6);
    log().debug(kRole, [&] { return selection + QStringLiteral(" promoted=%1").arg(values.size()); });
    return values;
}

std::optional<FieldSuggestion> SuggestionEngine::smartFillSuggestion(
    const FieldContext& context, const QList<SmartFillMatcher::PreparedClip>& clips) const
{
    if (!smartFillEnabled()) {
        log().debug(
            kSuggest, [&] { return QStringLiteral("no learned + Smart Fill off sig=") + redactedSignature(context); });
        return std::nullopt;
    }
    const std::optional<QString> text = SmartFillMatcher::matchText(context);
    const SmartFillMatcher::PreparedClip* clip = text ? SmartFillMatcher::bestMatch(*text, clips) : nullptr;
    if (!clip) {
        log().debug(kSuggest, [&] {
            return QStringLiteral("no match sig=%1 matchText=%2")
                .arg(redactedSignature(context), DebugLog::sensitive(text));
        });
        return std::nullopt;
    }
    log().debug(kSuggest, [&] {
        return QStringLiteral("Smart Fill hit label=%1 len=%2")
            .arg(DebugLog::sensitive(text))
            .arg(TextUtil::characterCount(clip->content));
    });
    return FieldSuggestion{clip->content, 0, clip->date, std::nullopt};
}

void SuggestionEngine::recordLearned(const QString& value, const FieldContext& context, LearnSource source)
{
    if (m_settings.isIgnoredApp(context.appBundleID)) {
        log().debug(kLearn, [] { return QStringLiteral("skip: destination app is on the Ignored list"); });
        return;
    }
    if (!mayLearn(value)) {
        log().debug(kLearn, [] { return QStringLiteral("skip: value might be a secret"); });
        return;
    }
    // What typing would refuse here no paste, accepted suggestion or fill may teach either: a code
    // pasted into a verification field, or a card number into an e-mail field, would be offered again.
    if (const auto refused = TypedValueRules::refusal(value, context, RoleClassifier::naming(context).roles)) {
        log().debug(kLearn,
            [&] { return QStringLiteral("skip: %1 sig=%2").arg(storedName(*refused), redactedSignature(context)); });
        return;
    }
    m_suggestions.record(context, value, source);
    recordForRole(value, context, source);
}

void SuggestionEngine::recordForRole(const QString& value, const FieldContext& context, LearnSource source)
{
    const std::optional<QString> signature = context.signature();
    if (!signature || m_suggestions.blockedSignatures().contains(*signature))
        return;
    std::optional<SemanticRole> role = RoleClassifier::singleRole(context);
    if (!role)
        role = reinforceableRole(value, context);
    if (!role) {
        log().debug(kRole, [&] { return QStringLiteral("no role for sig=") + redactedSignature(context); });
        return;
    }
    m_roles.record(*role, value, *signature, source);
}

std::optional<SemanticRole> SuggestionEngine::reinforceableRole(const QString& value, const FieldContext& context) const
{
    if (m_roles.roles().isEmpty())
        return std::nullopt;
    const QString spelled = LearnedValues::normalizedSpelling(value);
    const auto winner = RoleClassifier::disjunctiveWinner(context);
    if (!winner)
        return std::nullopt;
    QList<SemanticRole> knowing;
    for (SemanticRole role : winner->roles) {
        const QList<RoleValue> promoted = m_roles.candidates(role);
        if (std::any_of(promoted.cbegin(), promoted.cend(),
                [&](const RoleValue& r) { return LearnedValues::sameValue(r.value, spelled); }))
            knowing.append(role);
    }
    if (knowing.size() != 1)
        return std::nullopt;
    return knowing.first();
}

void SuggestionEngine::recordAccepted(const QString& value, const std::optional<FieldContext>& context)
{
    if (m_settings.monitoringPaused()) {
        log().debug(kLearn, [] { return QStringLiteral("skip accept recording: capture paused"); });
        return;
    }
    if (context)
        recordLearned(value, *context, LearnSource::Explicit);
}

void SuggestionEngine::resetCount(const QString& value, const FieldContext& context)
{
    m_suggestions.resetCount(context, value);
    for (SemanticRole role : rolesInPlay(context))
        m_roles.resetCount(role, value);
}

QList<SemanticRole> SuggestionEngine::rolesInPlay(const std::optional<FieldContext>& context) const
{
    if (!context)
        return {};
    const RoleClassifier::NamedRoles named = RoleClassifier::naming(*context);
    if (named.kind != RoleClassifier::NamedRoles::Kind::none)
        return named.roles;
    if (auto winner = RoleClassifier::disjunctiveWinner(*context))
        return winner->roles;
    return {};
}

QString SuggestionEngine::promotedSummary() const
{
    QStringList parts;
    for (SemanticRole role : allSemanticRoles) {
        if (!m_roles.roles().contains(role))
            continue;
        const qsizetype promoted = m_roles.candidates(role).size();
        if (promoted > 0)
            parts << QStringLiteral("%1:%2").arg(storedName(role)).arg(promoted);
    }
    return parts.isEmpty() ? QStringLiteral("nothing promoted yet") : parts.join(u' ');
}

FillAllRow SuggestionEngine::fillAllRow(int index, const std::optional<FieldContext>& context,
    const std::optional<QString>& existingValue, const QList<SmartFillMatcher::PreparedClip>& clips)
{
    FillAllRow row;
    row.id = index;
    const std::optional<QString> text = context ? SmartFillMatcher::matchText(*context) : std::nullopt;
    row.label = text ? *text : QStringLiteral("Field %1").arg(index + 1);
    row.alreadyFilled = existingValue && !existingValue->isEmpty();
    row.selectedCandidate = 0;
    row.enabled = false;
    if (!context) {
        row.tier = FillAllRow::Tier::NotExamined;
        return row;
    }
    bool guessed = false;
    const QList<FieldSuggestion> resolved = resolveCandidates(*context, [&](const FieldContext& field) {
        auto guess = smartFillSuggestion(field, clips);
        guessed = guess.has_value();
        return guess;
    });
    for (const FieldSuggestion& s : resolved) {
        if (!s.value.isEmpty())
            row.candidates << s.value;
    }
    row.tier = row.candidates.isEmpty() ? FillAllRow::Tier::NoValue
        : guessed                       ? FillAllRow::Tier::TitleGuess
                                        : FillAllRow::Tier::Remembered;
    return row;
}

QMap<int, FillRowOutcome> SuggestionEngine::recordFillOutcomes(const std::vector<FillRowOutcome>& outcomes,
    const QList<FillAllChoice>& choices, const QList<std::optional<FieldContext>>& contexts)
{
    QMap<int, FillRowOutcome> result;
    const qsizetype pairs = std::min<qsizetype>(qsizetype(outcomes.size()), choices.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        const FillAllChoice& choice = choices.at(i);
        const FillRowOutcome outcome = outcomes.at(std::size_t(i));
        result.insert(choice.index, outcome);
        if (outcome != FillRowOutcome::Filled || choice.index < 0 || choice.index >= contexts.size())
            continue;
        const std::optional<FieldContext>& context = contexts.at(choice.index);
        if (!context)
            continue;
        if (m_settings.monitoringPaused()) {
            log().debug(kLearn, [] { return QStringLiteral("skip accept recording: capture paused"); });
            continue;
        }
        recordLearned(choice.value, *context, LearnSource::Explicit);
    }
    return result;
}

} // namespace gloamer
