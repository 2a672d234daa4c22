#include "suggestions/RoleClassifier.h"

#include "fields/SearchBoxRules.h"
#include "suggestions/SmartFillMatcher.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace gloamer::RoleClassifier {

namespace {

constexpr double kConfident = 0.6;
constexpr double kTieTolerance = 0.001;

struct Signal {
    QStringList tokens;
    double weight = 0;
};

struct PatternEntry {
    QStringList tokens;
    double weight = 1.0;
};

struct Tables {
    std::array<std::vector<PatternEntry>, allSemanticRoles.size()> byRole;
    std::vector<QStringList> unfillableParts;
    QSet<QString> conjunctive;
    QSet<QString> disjunctive;
};

// Phrases in the order they win ties; a phrase under several roles counts half.
const char* const* phrasesOf(SemanticRole role)
{
    static const char* const givenName[] = {"first", "first name", "firstname", "given", "given name", "forename",
        "name", "פרטי", "שם פרטי", "שם", nullptr};
    static const char* const familyName[] = {"last", "last name", "lastname", "surname", "family", "family name",
        "name", "משפחה", "שם משפחה", "שם", nullptr};
    static const char* const fullName[]
        = {"full", "full name", "fullname", "name", "full address", "מלא", "שם מלא", "שם", nullptr};
    static const char* const email[] = {"email", "email address", "emailaddress", "mail", "mail address", "e mail",
        "אימייל", "מייל", "דואר", "דואר אלקטרוני", "כתובת אימייל", "כתובת מייל", "כתובת דואר אלקטרוני", nullptr};
    static const char* const tel[] = {"phone", "phone number", "phonenumber", "tel", "telephone", "mobile",
        "mobile number", "cell", "number", "טלפון", "מספר טלפון", "נייד", "מספר", nullptr};
    static const char* const streetAddress[] = {
        "street", "street address", "address", "addr", "address line", "line1", "רחוב", "כתובת", "כתובת רחוב", nullptr};
    static const char* const city[] = {"city", "town", "עיר", "יישוב", nullptr};
    static const char* const postalCode[]
        = {"zip", "zip code", "zipcode", "postal", "postal code", "postcode", "number", "מיקוד", "מספר", nullptr};
    static const char* const country[] = {"country", "nation", "מדינה", "ארץ", nullptr};
    static const char* const organization[]
        = {"company", "company name", "organization", "org", "employer", "company address", "חברה", "ארגון", nullptr};
    static const char* const nationalID[] = {
        "ssn", "nin", "national", "national id", "id number", "number", "זהות", "תעודת זהות", "תעודת", "מספר", nullptr};
    switch (role) {
    case SemanticRole::givenName:
        return givenName;
    case SemanticRole::familyName:
        return familyName;
    case SemanticRole::fullName:
        return fullName;
    case SemanticRole::email:
        return email;
    case SemanticRole::tel:
        return tel;
    case SemanticRole::streetAddress:
        return streetAddress;
    case SemanticRole::city:
        return city;
    case SemanticRole::postalCode:
        return postalCode;
    case SemanticRole::country:
        return country;
    case SemanticRole::organization:
        return organization;
    case SemanticRole::nationalID:
        return nationalID;
    }
    return nullptr;
}

QStringList splitAtSpaces(const QString& phrase)
{
    return phrase.split(u' ', Qt::SkipEmptyParts);
}

const Tables& tables()
{
    static const Tables built = [] {
        Tables t;
        QHash<QString, int> rolesPerPhrase;
        for (SemanticRole role : allSemanticRoles) {
            QSet<QString> seen;
            for (auto phrase = phrasesOf(role); *phrase; ++phrase)
                seen.insert(QString::fromUtf8(*phrase));
            for (const QString& phrase : seen)
                ++rolesPerPhrase[phrase];
        }
        for (SemanticRole role : allSemanticRoles) {
            for (auto phrase = phrasesOf(role); *phrase; ++phrase) {
                const QString text = QString::fromUtf8(*phrase);
                t.byRole[std::size_t(role)].push_back(
                    {splitAtSpaces(text), rolesPerPhrase.value(text) >= 2 ? 0.5 : 1.0});
            }
        }
        for (const char* part : {"street number", "house number", "building number", "apartment number", "apt number",
                 "unit number", "floor", "suite", "address line 2", "address line 3", "line 2", "line 3",
                 "address line2", "address line3", "line2", "line3", "address 2", "address 3", "address2", "address3",
                 "מספר בית", "דירה", "קומה"})
            t.unfillableParts.push_back(splitAtSpaces(QString::fromUtf8(part)));
        t.conjunctive = {QStringLiteral("and"), QStringLiteral("ו")};
        t.disjunctive = {QStringLiteral("or"), QStringLiteral("או")};
        return t;
    }();
    return built;
}

bool isFoundIn(const QStringList& run, const QStringList& tokens)
{
    if (run.isEmpty() || run.size() > tokens.size())
        return false;
    for (qsizetype start = 0; start + run.size() <= tokens.size(); ++start) {
        if (std::equal(run.cbegin(), run.cend(), tokens.cbegin() + start))
            return true;
    }
    return false;
}

QList<Signal> signalsIn(const FieldContext& context)
{
    QList<Signal> result;
    auto add = [&](QStringList tokens, double weight) {
        if (!tokens.isEmpty())
            result.append({std::move(tokens), weight});
    };
    if (context.fieldLabel)
        add(SmartFillMatcher::normalizedTokens(*context.fieldLabel), context.labelIsHarvested ? 0.65 : 1.0);
    // An example address in a placeholder says nothing about the field's wording.
    if (context.fieldPlaceholder && !context.fieldPlaceholder->contains(u'@'))
        add(SmartFillMatcher::normalizedTokens(*context.fieldPlaceholder), 0.9);
    if (context.fieldIdentifier)
        add(SearchBoxRules::words(*context.fieldIdentifier), 0.8);
    if (context.fieldDOMIdentifier)
        add(SearchBoxRules::words(*context.fieldDOMIdentifier), 0.75);
    return result;
}

bool namesAnUnfillablePart(const QStringList& tokens)
{
    const auto& parts = tables().unfillableParts;
    return std::any_of(parts.cbegin(), parts.cend(), [&](const QStringList& part) { return isFoundIn(part, tokens); });
}

bool joinsTwoRoles(const QStringList& tokens)
{
    const Tables& t = tables();
    const bool joined = std::any_of(tokens.cbegin(), tokens.cend(),
        [&](const QString& token) { return t.conjunctive.contains(token) || t.disjunctive.contains(token); });
    if (!joined)
        return false;
    int named = 0;
    for (SemanticRole role : allSemanticRoles) {
        const auto& entries = t.byRole[std::size_t(role)];
        if (std::any_of(entries.cbegin(), entries.cend(),
                [&](const PatternEntry& entry) { return isFoundIn(entry.tokens, tokens); }))
            ++named;
    }
    return named > 1;
}

const PatternEntry* longestMatch(const QStringList& tokens, const std::vector<PatternEntry>& entries)
{
    const PatternEntry* best = nullptr;
    for (const PatternEntry& entry : entries) {
        if (!isFoundIn(entry.tokens, tokens))
            continue;
        if (!best || entry.tokens.size() > best->tokens.size()
            || (entry.tokens.size() == best->tokens.size() && entry.weight > best->weight))
            best = &entry;
    }
    return best;
}

QList<RoleConfidence> roleScores(const Signal& signal)
{
    if (namesAnUnfillablePart(signal.tokens) || joinsTwoRoles(signal.tokens))
        return {};
    QList<std::pair<SemanticRole, const PatternEntry*>> matched;
    qsizetype longest = 0;
    for (SemanticRole role : allSemanticRoles) {
        if (const PatternEntry* entry = longestMatch(signal.tokens, tables().byRole[std::size_t(role)])) {
            matched.append({role, entry});
            longest = std::max(longest, entry->tokens.size());
        }
    }
    QList<RoleConfidence> result;
    for (const auto& [role, entry] : matched) {
        if (entry->tokens.size() == longest)
            result.append({role, signal.weight * entry->weight});
    }
    return result;
}

QList<RoleConfidence> rankedByConfidence(QList<RoleConfidence> pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(),
        [](const RoleConfidence& a, const RoleConfidence& b) { return a.confidence > b.confidence; });
    return pairs;
}

// The ranked list names one role: a confident top that no second confident role ties.
bool hasClearTop(const QList<RoleConfidence>& ranked)
{
    if (ranked.isEmpty() || ranked.first().confidence < kConfident)
        return false;
    if (ranked.size() == 1)
        return true;
    const double second = ranked.at(1).confidence;
    return !(second >= kConfident && std::abs(ranked.first().confidence - second) < kTieTolerance);
}

QList<SemanticRole> disjunctiveRoles(const Signal& signal)
{
    const QSet<QString>& disjunctive = tables().disjunctive;
    QList<QStringList> parts;
    QStringList current;
    for (const QString& token : signal.tokens) {
        if (disjunctive.contains(token)) {
            if (!current.isEmpty())
                parts.append(std::exchange(current, {}));
        } else {
            current.append(token);
        }
    }
    if (!current.isEmpty())
        parts.append(current);
    if (parts.size() < 2)
        return {};

    QList<SemanticRole> roles;
    for (const QStringList& part : parts) {
        const QList<RoleConfidence> ranked = rankedByConfidence(roleScores({part, signal.weight}));
        if (!hasClearTop(ranked))
            continue;
        const SemanticRole role = ranked.first().role;
        if (roles.contains(role))
            continue;
        roles.append(role);
        if (roles.size() == 2)
            break;
    }
    return roles;
}

} // namespace

QList<RoleConfidence> score(const FieldContext& context)
{
    std::array<std::optional<double>, allSemanticRoles.size()> best;
    for (const Signal& signal : signalsIn(context)) {
        for (const RoleConfidence& pair : roleScores(signal)) {
            auto& stored = best[std::size_t(pair.role)];
            if ((!stored && pair.confidence > 0) || (stored && pair.confidence > *stored))
                stored = pair.confidence;
        }
    }
    QList<RoleConfidence> list;
    for (SemanticRole role : allSemanticRoles) {
        if (const auto& confidence = best[std::size_t(role)])
            list.append({role, *confidence});
    }
    return rankedByConfidence(std::move(list));
}

std::optional<RoleConfidence> confidentTop(const QList<RoleConfidence>& ranked)
{
    if (!hasClearTop(ranked))
        return std::nullopt;
    return ranked.first();
}

std::optional<DisjunctiveWinner> disjunctiveWinner(const FieldContext& context)
{
    QList<Signal> signalList = signalsIn(context);
    const QSet<QString>& disjunctive = tables().disjunctive;
    const bool anyDisjunctive = std::any_of(signalList.cbegin(), signalList.cend(), [&](const Signal& signal) {
        return std::any_of(signal.tokens.cbegin(), signal.tokens.cend(),
            [&](const QString& token) { return disjunctive.contains(token); });
    });
    if (signalList.isEmpty() || !anyDisjunctive)
        return std::nullopt;
    double strongest = 0;
    for (const Signal& signal : signalList)
        strongest = std::max(strongest, signal.weight);
    std::stable_sort(
        signalList.begin(), signalList.end(), [](const Signal& a, const Signal& b) { return a.weight > b.weight; });
    for (const Signal& signal : signalList) {
        QList<SemanticRole> roles = disjunctiveRoles(signal);
        if (!roles.isEmpty())
            return DisjunctiveWinner{roles.mid(0, 2), signal.weight, strongest};
    }
    return std::nullopt;
}

NamedRoles naming(const FieldContext& context)
{
    if (auto winner = disjunctiveWinner(context);
        winner && winner->strongest <= winner->weight && !winner->roles.isEmpty())
        return {NamedRoles::Kind::alternatives, winner->roles, 0};
    if (auto top = confidentTop(score(context)))
        return {NamedRoles::Kind::classified, {top->role}, top->confidence};
    return NamedRoles::nothing();
}

std::optional<SemanticRole> singleRole(const FieldContext& context)
{
    const NamedRoles named = naming(context);
    if (named.kind == NamedRoles::Kind::classified)
        return named.roles.first();
    if (named.kind == NamedRoles::Kind::alternatives && named.roles.size() == 1)
        return named.roles.first();
    return std::nullopt;
}

} // namespace gloamer::RoleClassifier
