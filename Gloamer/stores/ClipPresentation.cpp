#include "stores/ClipPresentation.h"

#include "rules/SecretPatterns.h"
#include "platform/TextUtil.h"

namespace gloamer::ClipPresentation {

namespace {

bool isBlank(const std::optional<QString>& text)
{
    return !text || TextUtil::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

bool isMaskedTier(const ClipItem& item)
{
    return item.secretTier() >= SecretTier::masked;
}

QString kindHeadline(SecretKind kind)
{
    switch (kind) {
    case SecretKind::privateKey:
        return QStringLiteral("Private Key");
    case SecretKind::seedPhrase:
        return QStringLiteral("Seed Phrase");
    case SecretKind::credentialURL:
    case SecretKind::assignment:
        return QStringLiteral("Credentials");
    case SecretKind::appleGeneratedPassword:
    case SecretKind::password:
        return QStringLiteral("Password");
    case SecretKind::totpSeed:
        return QStringLiteral("2FA Secret");
    case SecretKind::jwt:
    case SecretKind::providerToken:
    case SecretKind::bearerToken:
    case SecretKind::token:
        return QStringLiteral("Token");
    case SecretKind::none:
    case SecretKind::opaqueIdentifier:
    case SecretKind::marker:
        break;
    }
    return QStringLiteral("Secret");
}

constexpr qsizetype searchedUtf8Limit = 65536;

} // namespace

std::optional<QUrl> linkURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!url.host().isEmpty())
        return url;
    const QUrl prefixed(QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!prefixed.isValid())
        return std::nullopt;
    return prefixed;
}

std::optional<QString> linkPath(const ClipItem& item)
{
    if (item.renderType != RenderType::link)
        return std::nullopt;
    const auto url = linkURL(item.content.toString());
    if (!url)
        return std::nullopt;
    const QString path = url->path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QLatin1String("/"))
        return std::nullopt;
    return path;
}

QString symbolName(const ClipItem& item)
{
    if (isMaskedTier(item))
        return QStringLiteral("lock");
    switch (item.renderType) {
    case RenderType::text:
    case RenderType::key:
        return QStringLiteral("text.alignleft");
    case RenderType::link:
        return QStringLiteral("link");
    case RenderType::number:
        return item.label == QLatin1String("Phone") ? QStringLiteral("phone") : QStringLiteral("number");
    case RenderType::address:
        return QStringLiteral("mappin.and.ellipse");
    case RenderType::email:
        return QStringLiteral("envelope");
    case RenderType::image:
        return QStringLiteral("photo");
    case RenderType::command:
        return QStringLiteral("terminal");
    }
    return QStringLiteral("text.alignleft");
}

std::optional<QString> customTitle(const ClipItem& item)
{
    if (isBlank(item.customLabel))
        return std::nullopt;
    return *item.customLabel;
}

QString headline(const ClipItem& item)
{
    if (!isBlank(item.customLabel))
        return *item.customLabel;
    if (!isMaskedTier(item))
        return item.renderType == RenderType::key ? QStringLiteral("Text") : item.label;
    if (!item.secret)
        return QStringLiteral("Token");
    return kindHeadline(item.secret->kind);
}

ClipCategory colorCategory(const ClipItem& item)
{
    if (isMaskedTier(item))
        return ClipCategory::keys;
    if (item.renderType == RenderType::key)
        return ClipCategory::text;
    return item.category;
}

QString maskedText(const ClipItem& item, bool reveal)
{
    if (reveal)
        return item.content.toString();
    SecretKind kind = SecretKind::none;
    if (item.secret)
        kind = item.secret->kind;
    else if (item.renderType == RenderType::key)
        kind = SecretKind::token;
    const QString mask = bulletMask.toString();

    // No character takes fewer UTF-8 bytes than UTF-16 units, so the bytes searched lie within as many
    // units of the start: a long clip is never made into one string whole.
    const QString content
        = item.content.visit([](auto text) { return text.left(searchedUtf8Limit).toString(); });
    QStringView searched = content;
    // Only long texts need the UTF-8 length; a text of at most limit/3 code units cannot exceed it.
    if (content.size() > searchedUtf8Limit / 3 && content.toUtf8().size() > searchedUtf8Limit)
        searched = TextUtil::prefixCharacters(content, searchedUtf8Limit);

    const auto& patterns = SecretPatterns::get();
    switch (kind) {
    case SecretKind::jwt:
        return QStringLiteral("eyJ") + mask;
    case SecretKind::bearerToken:
        if (patterns.bearer.matches(searched))
            return QStringLiteral("Bearer ") + mask;
        return QStringLiteral("Basic ") + mask;
    case SecretKind::providerToken: {
        if (const auto m = patterns.provider.firstMatch(searched); m && m->group(1).isValid())
            return m->captured(searched, 1).toString() + mask;
        if (const auto m = patterns.aws.firstMatch(searched); m && m->group(1).isValid())
            return m->captured(searched, 1).toString() + mask;
        return mask;
    }
    default:
        return mask;
    }
}

bool isShortCode(const ClipItem& item)
{
    if (item.renderType != RenderType::number || item.label == QLatin1String("Phone"))
        return false;
    const QString content = item.content.toString();
    const QStringView trimmed = TextUtil::trimmedWhitespaceAndNewlines(content);
    const qsizetype count = TextUtil::characterCount(trimmed);
    if (count < 4 || count > 8)
        return false;
    return std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace gloamer::ClipPresentation
