#pragma once

#include "model/IgnoredApp.h"
#include "settings/SettingsEnvironment.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace gloamer::PrivacyRules {

// The applications the "Add App..." menu offers: running, regular, with an id and a name, not this
// program, not ignored already, each id once (the first listed wins); sorted by name without regard
// to case, equal names keeping the order they were listed in.
QList<IgnoredApp> addCandidates(
    const std::vector<RunningAppInfo>& running, const QSet<QString>& ignored, const std::optional<QString>& selfID);

// The list without every entry of that id, the others in their order.
QList<IgnoredApp> removing(const QList<IgnoredApp>& apps, const QString& bundleID);

} // namespace gloamer::PrivacyRules
