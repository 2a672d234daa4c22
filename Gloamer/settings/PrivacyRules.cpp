#include "settings/PrivacyRules.h"

#include <QCollator>

#include <algorithm>

namespace gloamer::PrivacyRules {

QList<IgnoredApp> addCandidates(
    const std::vector<RunningAppInfo>& running, const QSet<QString>& ignored, const std::optional<QString>& selfID)
{
    QList<IgnoredApp> kept;
    QSet<QString> seen;
    for (const RunningAppInfo& app : running) {
        if (!app.isRegular || !app.bundleID)
            continue;
        if (selfID && *app.bundleID == *selfID)
            continue;
        if (ignored.contains(*app.bundleID) || !app.name)
            continue;
        if (seen.contains(*app.bundleID))
            continue;
        seen.insert(*app.bundleID);
        kept.append(IgnoredApp{*app.bundleID, *app.name});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(kept.begin(), kept.end(),
        [&](const IgnoredApp& a, const IgnoredApp& b) { return collator.compare(a.name, b.name) < 0; });
    return kept;
}

QList<IgnoredApp> removing(const QList<IgnoredApp>& apps, const QString& bundleID)
{
    QList<IgnoredApp> rest;
    for (const IgnoredApp& app : apps)
        if (app.bundleID != bundleID)
            rest.append(app);
    return rest;
}

} // namespace gloamer::PrivacyRules
