#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <variant>

namespace gloamer {

// Whether this build updates itself at all, decided from the build's information entries.
namespace UpdaterPolicy {

enum class Reason { underTest, devMode, notDistributionBuild, missingFeed, invalidFeed, missingPublicKey };

struct Enabled {
    QUrl feedURL;
    bool operator==(const Enabled&) const = default;
};
using Decision = std::variant<Enabled, Reason>;

inline constexpr const char* distributionKey = "GLDistribution";
inline constexpr const char* feedKey = "GLUpdateFeedURL";
inline constexpr const char* publicKeyKey = "GLUpdatePublicKey";
inline constexpr const char* updateHost = "updates.brackenloft.com";

// The first rule that applies; never fails.
Decision decide(const QVariantMap& info, bool isRunningTests, bool devMode);

// The entries of this build: only whether it is a distribution build. No feed or key is built in,
// since the package manager delivers updates, so every build decides on `disabled`.
QVariantMap buildInfo();

QString reasonName(Reason reason);
// "enabled", or "disabled(<reason>)".
QString logDescription(const Decision& decision);

} // namespace UpdaterPolicy

} // namespace gloamer
