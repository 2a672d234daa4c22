#include "suggestions/SemanticRoleStore.h"

#include "core/DebugLog.h"
#include "core/StoreFile.h"
#include "platform/TextUtil.h"
#include "rules/SecretModel.h"
#include "stores/RecordCodec.h"
#include "stores/StoreWriter.h"
#include "suggestions/LearnedValueCodec.h"
#include "suggestions/LearnedValues.h"

#include <QSet>

#include <algorithm>

namespace gloamer {

namespace {

const QString kCategory = QStringLiteral("role");

QStringList adding(const QString& digest, QStringList digests)
{
    if (digests.contains(digest))
        return digests;
    digests.append(digest);
    if (digests.size() > SemanticRoleStore::maxDigests)
        digests = digests.mid(digests.size() - SemanticRoleStore::maxDigests);
    return digests;
}

} // namespace

SemanticRoleStore::SemanticRoleStore(QString savePath, StoreWriter& writer, Clock clock, QObject* parent)
    : QObject(parent), m_savePath(std::move(savePath)), m_writer(writer), m_clock(std::move(clock))
{
    connect(&m_writer, &StoreWriter::saveFailed, this, [this](const QString& path) {
        if (path == m_savePath)
            emit saveFailed();
    });
    load();
}

QDateTime SemanticRoleStore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void SemanticRoleStore::setRoles(Roles roles)
{
    m_roles = std::move(roles);
    emit rolesChanged();
}

void SemanticRoleStore::load()
{
    auto file = RecordCodec::readStoreFile(m_savePath, label, &LearnedValueCodec::decodeRoles);
    if (!file)
        return;
    const qint64 current = LearnedValueCodec::kRolesVersion;
    const bool newer = file->version > current;
    if (newer) {
        StoreFile::quarantine(m_savePath, label);
        DebugLog::shared().warn(kCategory,
            QStringLiteral("roles.json is version %1, newer than this build's %2 - "
                           "copied it aside before writing; reading the roles this "
                           "build recognizes")
                .arg(file->version)
                .arg(current));
    } else if (file->version < current) {
        DebugLog::shared().warn(kCategory,
            QStringLiteral("roles.json is version %1 (this build writes %2) - reading the roles it recognizes")
                .arg(file->version)
                .arg(current));
    }
    Roles roles;
    for (const auto& [name, list] : file->roles) {
        const auto role = semanticRoleFromStoredName(name);
        if (!role) {
            DebugLog::shared().warn(kCategory, QStringLiteral("unknown role '%1' in roles.json - skipped").arg(name));
            continue;
        }
        roles.insert(*role, LearnedValues::rankedByUse(LearnedValues::mergingSpellings(list)));
    }
    setRoles(std::move(roles));
    // The newer file now stands aside under another name: without a file in the current form, the
    // next start would find none and lose every role.
    if (newer)
        save();
}

void SemanticRoleStore::reload()
{
    m_writer.flush(); // the file must hold the roles before it is read back
    setRoles({});
    load();
}

void SemanticRoleStore::save()
{
    // The one place this store reaches the disk.
    m_writer.save(m_savePath, label, [roles = m_roles] { return LearnedValueCodec::encodeRoles(roles); });
}

void SemanticRoleStore::record(SemanticRole role, const QString& rawValue, const QString& signature, LearnSource source)
{
    const QString value = LearnedValues::normalizedSpelling(rawValue);
    if (value.isEmpty() || signature.isEmpty())
        return;
    if (LearnedValues::isOverLengthLimit(value) || SecretModel::assess(value).score >= 30) {
        DebugLog::shared().debug(kCategory, [&] {
            return QStringLiteral("skip: value might be a secret role=%1 len=%2")
                .arg(storedName(role))
                .arg(TextUtil::characterCount(value));
        });
        return;
    }
    const QString digest = LearnedValues::signatureDigest(signature);
    QList<RoleValue> list = m_roles.value(role);
    auto same = std::find_if(
        list.begin(), list.end(), [&](const RoleValue& r) { return LearnedValues::sameValue(r.value, value); });
    if (same != list.end()) {
        same->count = LearnedValues::addingUses(same->count, 1);
        same->lastUsed = now();
        same->promotingSignatures = adding(digest, same->promotingSignatures);
        if (source == LearnSource::Explicit)
            same->typedOnly.reset();
    } else {
        RoleValue added{value, 1, now(), {digest}, std::nullopt};
        if (source == LearnSource::Typed)
            added.typedOnly = true;
        list.append(added);
    }
    Roles roles = m_roles;
    roles.insert(role, capped(LearnedValues::rankedByUse(std::move(list))));
    setRoles(std::move(roles));

    DebugLog::shared().info(kCategory, [&] {
        const QList<RoleValue>& stored = m_roles[role];
        auto entry = std::find_if(stored.cbegin(), stored.cend(),
            [&](const RoleValue& r) { return LearnedValues::sameValue(r.value, value); });
        const qsizetype places = entry == stored.cend() ? 0 : entry->promotingSignatures.size();
        const qint64 uses = entry == stored.cend() ? 0 : entry->count;
        const bool promoted = entry != stored.cend() && entry->isPromoted();
        return QStringLiteral("recorded role=%1 source=%2 len=%3 places=%4/2 uses=%5/2 promoted=%6 sig=%7")
            .arg(storedName(role))
            .arg(source == LearnSource::Typed ? QStringLiteral("typed") : QStringLiteral("explicit"))
            .arg(TextUtil::characterCount(value))
            .arg(places)
            .arg(uses)
            .arg(promoted ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(DebugLog::sensitive(signature));
    });
    save();
}

QList<RoleValue> SemanticRoleStore::capped(const QList<RoleValue>& ranked)
{
    if (ranked.size() <= 2 * maxOffered)
        return ranked;
    QSet<QString> keep;
    for (qsizetype i = 0; i < maxOffered; ++i)
        keep.insert(LearnedValues::valueKey(ranked.at(i).value));
    QList<RoleValue> rest = ranked.mid(maxOffered);
    std::stable_sort(
        rest.begin(), rest.end(), [](const RoleValue& a, const RoleValue& b) { return a.lastUsed > b.lastUsed; });
    for (qsizetype i = 0; i < std::min(maxOffered, rest.size()); ++i)
        keep.insert(LearnedValues::valueKey(rest.at(i).value));
    QList<RoleValue> result;
    for (const RoleValue& r : ranked) {
        if (keep.contains(LearnedValues::valueKey(r.value)))
            result.append(r);
    }
    return result;
}

QList<RoleValue> SemanticRoleStore::candidates(SemanticRole role) const
{
    QList<RoleValue> promoted;
    for (const RoleValue& r : m_roles.value(role)) {
        if (r.isPromoted())
            promoted.append(r);
        if (promoted.size() == maxOffered)
            break;
    }
    return promoted;
}

void SemanticRoleStore::resetCount(SemanticRole role, const QString& value)
{
    const QString target = LearnedValues::normalizedSpelling(value);
    const auto it = m_roles.constFind(role);
    if (it == m_roles.cend())
        return;
    QList<RoleValue> list = *it;
    auto same = std::find_if(
        list.begin(), list.end(), [&](const RoleValue& r) { return LearnedValues::sameValue(r.value, target); });
    if (same == list.end())
        return;
    const bool wasPromoted = same->isPromoted();
    // A value promoted by its uses alone stays promoted.
    same->count = wasPromoted && same->promotingSignatures.size() < 2 ? 2 : 0;
    Roles roles = m_roles;
    roles.insert(role, LearnedValues::rankedByUse(std::move(list)));
    setRoles(std::move(roles));
    save();
}

void SemanticRoleStore::remove(SemanticRole role, const QString& value)
{
    const auto it = m_roles.constFind(role);
    if (it == m_roles.cend())
        return;
    const QString target = LearnedValues::normalizedSpelling(value);
    QList<RoleValue> list = *it;
    if (list.removeIf([&](const RoleValue& r) { return LearnedValues::sameValue(r.value, target); }) == 0)
        return;
    Roles roles = m_roles;
    if (list.isEmpty())
        roles.remove(role);
    else
        roles.insert(role, std::move(list));
    setRoles(std::move(roles));
    save();
}

void SemanticRoleStore::remove(const QString& value)
{
    Roles kept = LearnedValues::removingValue(m_roles, LearnedValues::comparisonForm(value));
    if (kept == m_roles)
        return;
    setRoles(std::move(kept));
    save();
}

void SemanticRoleStore::forgetTypedOnly()
{
    Roles kept = LearnedValues::removingTypedOnly(m_roles);
    if (kept == m_roles)
        return;
    setRoles(std::move(kept));
    save();
}

void SemanticRoleStore::clearAll()
{
    setRoles({});
    save();
}

} // namespace gloamer
