#include "stores/SettingsStore.h"

#include "core/DebugLog.h"
#include "platform/DefaultsDomain.h"
#include "rules/PasswordManagers.h"
#include "stores/StoreJson.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>

namespace gloamer {

namespace {

bool isNumber(const QVariant& v)
{
    const auto type = DefaultsDomain::typeOfVariant(v);
    return type == DefaultsDomain::Type::Int || type == DefaultsDomain::Type::Double;
}

// A stored Boolean, or a number that is exactly 0 or 1.
std::optional<bool> exactBool(const std::optional<QVariant>& raw)
{
    if (!raw)
        return std::nullopt;
    const auto type = DefaultsDomain::typeOfVariant(*raw);
    if (type == DefaultsDomain::Type::Bool)
        return raw->toBool();
    if (isNumber(*raw)) {
        const double d = raw->toDouble();
        if (d == 0.0)
            return false;
        if (d == 1.0)
            return true;
    }
    return std::nullopt;
}

std::optional<qint64> exactInt(const std::optional<QVariant>& raw)
{
    if (!raw)
        return std::nullopt;
    const auto type = DefaultsDomain::typeOfVariant(*raw);
    if (type == DefaultsDomain::Type::Int)
        return raw->toLongLong();
    if (type == DefaultsDomain::Type::Double) {
        const double d = raw->toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15)
            return qint64(d);
    }
    return std::nullopt;
}

std::optional<double> anyNumber(const std::optional<QVariant>& raw)
{
    if (!raw || !isNumber(*raw))
        return std::nullopt;
    return raw->toDouble();
}

// The domain's own lenient Boolean reading: numbers by being non-zero, strings that start with
// Y, T or a non-zero digit (after leading spaces, one sign and leading zeros, so "+1" and "007"
// count); anything else (or nothing) is false.
bool lenientBool(const std::optional<QVariant>& raw)
{
    if (!raw)
        return false;
    const auto type = DefaultsDomain::typeOfVariant(*raw);
    if (type == DefaultsDomain::Type::Bool)
        return raw->toBool();
    if (isNumber(*raw))
        return raw->toDouble() != 0.0;
    if (type == DefaultsDomain::Type::String) {
        const QString s = raw->toString().trimmed();
        qsizetype i = 0;
        if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
            ++i;
        while (i < s.size() && s.at(i) == u'0')
            ++i;
        if (i >= s.size())
            return false;
        const QChar c = s.at(i);
        if (i == 0 && (c == u'Y' || c == u'y' || c == u'T' || c == u't'))
            return true;
        return c >= u'1' && c <= u'9';
    }
    return false;
}

int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

} // namespace

SettingsStore::SettingsStore(DefaultsDomain& defaults, InstalledCheck isInstalled, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_availableModules([] { return ModuleAvailability::implemented(); })
{
    // A settings file that cannot be written (a read-only or full disk) would make every change look
    // saved until the next launch: it is logged once each time saving stops working, and shown.
    connect(&m_defaults, &DefaultsDomain::saveFailed, this, [this](const QString& reason) {
        m_saveFailure = reason;
        if (std::exchange(m_saveFailureLogged, true))
            return;
        DebugLog::shared().error(QStringLiteral("settings"),
            QStringLiteral("settings could not be saved (%1); changes last only until quit").arg(reason));
    });
    connect(&m_defaults, &DefaultsDomain::unsavedChangesChanged, this, [this](bool unsaved) {
        if (!unsaved)
            m_saveFailureLogged = false;
        emit unsavedChangesChanged(unsaved);
    });
    m_smartFillEnabled = exactBool(m_defaults.value(smartFillKey)).value_or(true);
    m_suggestionBubbleEnabled = exactBool(m_defaults.value(suggestionBubbleKey)).value_or(true);
    m_pasteShapingEnabled = exactBool(m_defaults.value(pasteShapingKey)).value_or(true);
    m_retentionDays = clampToInt(exactInt(m_defaults.value(retentionDaysKey)).value_or(30));
    m_panelOpacity
        = std::clamp(anyNumber(m_defaults.value(panelOpacityKey)).value_or(0.5), minPanelOpacity, maxPanelOpacity);
    if (std::isnan(m_panelOpacity))
        m_panelOpacity = 0.5;
    m_monitoringPaused = lenientBool(m_defaults.value(monitoringPausedKey));
    m_imageTextRecognitionEnabled = exactBool(m_defaults.value(imageTextRecognitionKey)).value_or(true);
    m_learnFromTyping = exactBool(m_defaults.value(learnFromTypingKey)).value_or(true);
    m_ignoredApps = loadIgnoredApps(m_defaults, isInstalled, &m_ignoredAppsUnreadable);
    m_onboardingDismissed = lenientBool(m_defaults.value(onboardingDismissedKey));
    m_lastKnownTrusted = lenientBool(m_defaults.value(lastKnownTrustedKey));
    m_continueGrantAfterMove = lenientBool(m_defaults.value(continueAfterMoveKey));
}

#define GLOAMER_BOOL_SETTER(setter, member, signal, key)                                                               \
    void SettingsStore::setter(bool value)                                                                             \
    {                                                                                                                  \
        member = value;                                                                                                \
        emit signal(value);                                                                                            \
        m_defaults.setBool(key, value);                                                                                \
    }

bool SettingsStore::hasUnsavedChanges() const
{
    return m_defaults.hasUnsavedChanges();
}

GLOAMER_BOOL_SETTER(setSmartFillEnabled, m_smartFillEnabled, smartFillEnabledChanged, smartFillKey)
GLOAMER_BOOL_SETTER(
    setSuggestionBubbleEnabled, m_suggestionBubbleEnabled, suggestionBubbleEnabledChanged, suggestionBubbleKey)
GLOAMER_BOOL_SETTER(setPasteShapingEnabled, m_pasteShapingEnabled, pasteShapingEnabledChanged, pasteShapingKey)
GLOAMER_BOOL_SETTER(setMonitoringPaused, m_monitoringPaused, monitoringPausedChanged, monitoringPausedKey)
GLOAMER_BOOL_SETTER(setImageTextRecognitionEnabled, m_imageTextRecognitionEnabled, imageTextRecognitionEnabledChanged,
    imageTextRecognitionKey)
GLOAMER_BOOL_SETTER(setLearnFromTyping, m_learnFromTyping, learnFromTypingChanged, learnFromTypingKey)
GLOAMER_BOOL_SETTER(setOnboardingDismissed, m_onboardingDismissed, onboardingDismissedChanged, onboardingDismissedKey)
GLOAMER_BOOL_SETTER(setLastKnownTrusted, m_lastKnownTrusted, lastKnownTrustedChanged, lastKnownTrustedKey)
GLOAMER_BOOL_SETTER(
    setContinueGrantAfterMove, m_continueGrantAfterMove, continueGrantAfterMoveChanged, continueAfterMoveKey)

#undef GLOAMER_BOOL_SETTER

void SettingsStore::setRevealSecrets(bool value)
{
    m_revealSecrets = value;
    emit revealSecretsChanged(value);
}

void SettingsStore::setRetentionDays(int value)
{
    m_retentionDays = value;
    emit retentionDaysChanged(value);
    m_defaults.setInt(retentionDaysKey, value);
}

void SettingsStore::setPanelOpacity(double value)
{
    m_panelOpacity = value;
    emit panelOpacityChanged(value);
    m_defaults.setDouble(panelOpacityKey, value);
}

void SettingsStore::setIgnoredApps(const QList<IgnoredApp>& value)
{
    m_ignoredApps = value;
    m_ignoredAppsUnreadable = false;
    emit ignoredAppsChanged(value);
    persistIgnoredApps(value, m_defaults);
}

void SettingsStore::setModuleToggleRevision(int value)
{
    m_moduleToggleRevision = value;
    emit moduleToggleRevisionChanged(value);
}

bool SettingsStore::isIgnoredApp(const std::optional<QString>& bundleID) const
{
    if (!bundleID)
        return false;
    QStringList identities = identitiesOf(*bundleID);
    for (const InstalledPasswordManager& manager : m_installedManagers)
        if (manager.identities.contains(*bundleID))
            identities << manager.identities;
    return std::any_of(m_ignoredApps.cbegin(), m_ignoredApps.cend(),
        [&](const IgnoredApp& app) { return identities.contains(app.bundleID); });
}

void SettingsStore::setInstalledPasswordManagers(const QList<InstalledPasswordManager>& managers)
{
    m_installedManagers = managers;
    if (m_ignoredAppsUnreadable)
        return;
    QSet<QString> seeded;
    if (const auto ids = m_defaults.stringListValue(seededIgnoredAppsKey))
        seeded = QSet<QString>(ids->cbegin(), ids->cend());
    QList<IgnoredApp> list = m_ignoredApps;
    const QSet<QString> before = seeded;
    for (const InstalledPasswordManager& manager : managers) {
        if (seeded.contains(manager.app.bundleID))
            continue;
        const bool listed = std::any_of(list.cbegin(), list.cend(),
            [&](const IgnoredApp& app) { return manager.identities.contains(app.bundleID); });
        if (!listed)
            list.append(manager.app);
        seeded.insert(manager.app.bundleID);
    }
    if (seeded == before || !persistIgnoredApps(list, m_defaults))
        return;
    QStringList sorted(seeded.cbegin(), seeded.cend());
    std::sort(sorted.begin(), sorted.end());
    m_defaults.setStringList(seededIgnoredAppsKey, sorted);
    if (list != m_ignoredApps) {
        m_ignoredApps = list;
        emit ignoredAppsChanged(m_ignoredApps);
    }
}

QString SettingsStore::moduleEnabledKey(ModuleID id)
{
    return QStringLiteral("module.") + storedName(id) + QStringLiteral(".enabled");
}

bool SettingsStore::isModuleEnabled(ModuleID id) const
{
    if (const auto stored = exactBool(m_defaults.value(moduleEnabledKey(id))))
        return *stored;
    const QSet<ModuleID> available = m_availableModules ? m_availableModules() : QSet<ModuleID>{};
    return available.size() == 1 && available.contains(id);
}

void SettingsStore::setModuleEnabled(ModuleID id, bool enabled)
{
    m_defaults.setBool(moduleEnabledKey(id), enabled);
    setModuleToggleRevision(m_moduleToggleRevision + 1);
}

void SettingsStore::setAvailableModules(std::function<QSet<ModuleID>()> available)
{
    m_availableModules = std::move(available);
}

const QList<IgnoredApp>& SettingsStore::defaultIgnoredApps()
{
    static const QList<IgnoredApp> apps = [] {
        QList<IgnoredApp> list{
            {QStringLiteral("com.apple.Passwords"), QStringLiteral("Passwords")},
            {QStringLiteral("com.apple.keychainaccess"), QStringLiteral("Keychain Access")},
        };
        for (const PasswordManagerIds& manager : linuxPasswordManagers())
            list.append({manager.ids.front(), manager.name});
        return list;
    }();
    return apps;
}

QStringList SettingsStore::identitiesOf(const QString& bundleID)
{
    for (const PasswordManagerIds& manager : linuxPasswordManagers()) {
        if (manager.ids.contains(bundleID))
            return manager.ids;
    }
    return {bundleID};
}

QByteArray SettingsStore::encodeIgnoredApps(const QList<IgnoredApp>& apps)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const IgnoredApp& app : apps) {
        const QByteArray id = app.bundleID.toUtf8();
        const QByteArray name = app.name.toUtf8();
        w.StartObject();
        w.Key("bundleID");
        w.String(id.constData(), rapidjson::SizeType(id.size()));
        w.Key("name");
        w.String(name.constData(), rapidjson::SizeType(name.size()));
        w.EndObject();
    }
    w.EndArray();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

std::optional<QList<IgnoredApp>> SettingsStore::decodeIgnoredApps(const QByteArray& data)
{
    QByteArray bytes = data;
    rapidjson::Document doc;
    if (StoreJson::parseInPlace(doc, bytes).IsError() || !doc.IsArray())
        return std::nullopt;
    QList<IgnoredApp> apps;
    for (const auto& e : doc.GetArray()) {
        if (!e.IsObject())
            return std::nullopt;
        const auto id = e.FindMember("bundleID");
        const auto name = e.FindMember("name");
        if (id == e.MemberEnd() || name == e.MemberEnd() || !id->value.IsString() || !name->value.IsString())
            return std::nullopt;
        apps.append({QString::fromUtf8(id->value.GetString(), qsizetype(id->value.GetStringLength())),
            QString::fromUtf8(name->value.GetString(), qsizetype(name->value.GetStringLength()))});
    }
    return apps;
}

bool SettingsStore::persistIgnoredApps(const QList<IgnoredApp>& apps, DefaultsDomain& defaults)
{
    // Strings always encode; a refusal by the domain is the only way this fails.
    return defaults.setValue(ignoredAppsKey, QVariant(encodeIgnoredApps(apps)));
}

QList<IgnoredApp> SettingsStore::loadIgnoredApps(
    DefaultsDomain& defaults, const InstalledCheck& isInstalled, bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    QList<IgnoredApp> list;
    if (const auto data = defaults.dataValue(ignoredAppsKey)) {
        auto decoded = decodeIgnoredApps(*data);
        if (!decoded) {
            // The stored data stays untouched until the user next changes the list, so nothing is
            // lost; but an empty list means copies from those applications are captured again.
            DebugLog::shared().warn(QStringLiteral("settings"),
                QStringLiteral("privacy.ignoredApps could not be decoded - no application is "
                               "ignored until the list is set again"));
            if (unreadable)
                *unreadable = true;
            return {};
        }
        list = std::move(*decoded);
    } else if (defaults.contains(ignoredAppsKey)) {
        DebugLog::shared().warn(QStringLiteral("settings"),
            QStringLiteral("privacy.ignoredApps is not data - no application is ignored until "
                           "the list is set again"));
        if (unreadable)
            *unreadable = true;
        return {};
    }
    QSet<QString> seeded;
    if (const auto ids = defaults.stringListValue(seededIgnoredAppsKey))
        seeded = QSet<QString>(ids->cbegin(), ids->cend());
    auto [newList, newSeeded] = seedDefaultIgnoredApps(list, seeded, isInstalled);
    if (newSeeded == seeded)
        return list;
    if (!persistIgnoredApps(newList, defaults))
        return list;
    QStringList sorted(newSeeded.cbegin(), newSeeded.cend());
    std::sort(sorted.begin(), sorted.end());
    defaults.setStringList(seededIgnoredAppsKey, sorted);
    return newList;
}

std::pair<QList<IgnoredApp>, QSet<QString>> SettingsStore::seedDefaultIgnoredApps(
    QList<IgnoredApp> list, QSet<QString> alreadySeeded, const InstalledCheck& isInstalled)
{
    for (const IgnoredApp& app : defaultIgnoredApps()) {
        if (alreadySeeded.contains(app.bundleID))
            continue;
        const QStringList identities = identitiesOf(app.bundleID);
        if (!isInstalled || std::none_of(identities.cbegin(), identities.cend(), isInstalled))
            continue;
        // Listed by the user under another of its ids: listed already.
        const bool listed = std::any_of(
            list.cbegin(), list.cend(), [&](const IgnoredApp& a) { return identities.contains(a.bundleID); });
        if (!listed)
            list.append(app);
        alreadySeeded.insert(app.bundleID);
    }
    return {std::move(list), std::move(alreadySeeded)};
}

bool SettingsStore::isAppInstalled(const QString& bundleID)
{
    if (bundleID.isEmpty() || bundleID.contains(QLatin1Char('/')))
        return false;
    const QString file = bundleID + QStringLiteral(".desktop");
    if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, file).isEmpty())
        return true;
    // Flatpak's exported entries are on the data path only in sessions that sourced Flatpak's profile
    // script; a program started otherwise still finds them where Flatpak keeps them.
    const QStringList flatpakExports{
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/flatpak/exports/share/applications/"),
        QStringLiteral("/var/lib/flatpak/exports/share/applications/"),
    };
    return std::any_of(flatpakExports.cbegin(), flatpakExports.cend(),
        [&](const QString& folder) { return QFileInfo::exists(folder + file); });
}

} // namespace gloamer
