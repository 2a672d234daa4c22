#include "services/UpdaterPolicy.h"

#include "core/BuildInfo.h"

#include <QRegularExpression>

namespace gloamer::UpdaterPolicy {

namespace {

bool isValidFeed(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("\\Ahttps://")
        + QRegularExpression::escape(QLatin1String(updateHost)) + QStringLiteral("(/[A-Za-z0-9._~/-]*)?\\z"));
    if (!shape.match(text).hasMatch())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && url.host() == QLatin1String(updateHost)
        && url.userName().isEmpty() && url.password().isEmpty() && url.port() == -1;
}

bool isPublicKey(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const auto decoded
        = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && !value.toString().isEmpty() && decoded.decoded.size() == 32;
}

} // namespace

Decision decide(const QVariantMap& info, bool isRunningTests, bool devMode)
{
    if (isRunningTests)
        return Reason::underTest;
    if (devMode)
        return Reason::devMode;
    const QVariant distribution = info.value(QLatin1String(distributionKey));
    if (distribution.typeId() != QMetaType::Bool || !distribution.toBool())
        return Reason::notDistributionBuild;
    const QVariant feed = info.value(QLatin1String(feedKey));
    if (feed.typeId() != QMetaType::QString || feed.toString().isEmpty())
        return Reason::missingFeed;
    if (!isValidFeed(feed.toString()))
        return Reason::invalidFeed;
    if (!isPublicKey(info.value(QLatin1String(publicKeyKey))))
        return Reason::missingPublicKey;
    return Enabled{QUrl(feed.toString())};
}

QVariantMap buildInfo()
{
    return {{QLatin1String(distributionKey), BuildInfo::isDistribution()}};
}

QString reasonName(Reason reason)
{
    switch (reason) {
    case Reason::underTest:
        return QStringLiteral("underTest");
    case Reason::devMode:
        return QStringLiteral("devMode");
    case Reason::notDistributionBuild:
        return QStringLiteral("notDistributionBuild");
    case Reason::missingFeed:
        return QStringLiteral("missingFeed");
    case Reason::invalidFeed:
        return QStringLiteral("invalidFeed");
    case Reason::missingPublicKey:
        return QStringLiteral("missingPublicKey");
    }
    return {};
}

QString logDescription(const Decision& decision)
{
    if (const auto* reason = std::get_if<Reason>(&decision))
        return QStringLiteral("disabled(") + reasonName(*reason) + u')';
    return QStringLiteral("enabled");
}

} // namespace gloamer::UpdaterPolicy
