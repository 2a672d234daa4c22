#include "rules/SecretPatterns.h"

#include "rules/VendorTokenPrefixes.h"

#include <algorithm>

namespace gloamer::SecretPatterns {

namespace {

const QStringList kCredentialMarkers = {
    QStringLiteral("password="),
    QStringLiteral("password:"),
    QStringLiteral("passwd="),
    QStringLiteral("pwd="),
    QStringLiteral("secret="),
    QStringLiteral("secret:"),
    QStringLiteral("client_secret"),
    QStringLiteral("api_key"),
    QStringLiteral("apikey"),
    QStringLiteral("access_key"),
    QStringLiteral("secret_key"),
    QStringLiteral("private_key"),
    QStringLiteral("auth_token"),
    QStringLiteral("token="),
    QStringLiteral("token:"),
    QStringLiteral("bearer "),
    QStringLiteral("authorization:"),
    QStringLiteral("aws_secret_access_key"),
    QStringLiteral("connectionstring"),
};

QString alternation(const QStringList& literals)
{
    QStringList escaped;
    escaped.reserve(literals.size());
    for (const QString& literal : literals)
        escaped.push_back(escapedLiteral(literal));
    return escaped.join(u'|');
}

QString providerPatternSource(QStringList prefixes)
{
    // Longest first, so "sk-proj-" is tried before "sk-"; equal lengths keep their table order.
    std::stable_sort(
        prefixes.begin(), prefixes.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return QStringLiteral(R"((?<![A-Za-z0-9_\-])()") + alternation(prefixes)
        + QStringLiteral(R"()[A-Za-z0-9_\-]{16,})");
}

Patterns build()
{
    const QStringList providerPrefixes = VendorTokenPrefixes::withUse(VendorTokenPrefixes::providerToken);
    const QStringList awsPrefixes = VendorTokenPrefixes::withUse(VendorTokenPrefixes::awsAccessKey);
    const QStringList vendorMarkers = VendorTokenPrefixes::withUse(VendorTokenPrefixes::vendorMarker);
    using O = TextRegex::Option;
    return Patterns{
        .jwt = TextRegex(uR"(\beyJ[A-Za-z0-9_-]{10,}\.eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,})"),
        .provider = TextRegex(providerPatternSource(providerPrefixes)),
        .aws = TextRegex(QStringLiteral(R"((?<![A-Za-z0-9_\-])()") + alternation(awsPrefixes)
            + QStringLiteral(R"()[A-Z0-9]{16}(?![A-Za-z0-9_\-]))")),
        .credentialTail = TextRegex(uR"(://[^/\s:@]+:[^/\s@]+@)"),
        .otpauth = TextRegex(uR"(otpauth://\S*[?&]secret=)", O::CaseInsensitive),
        .bearer = TextRegex(uR"(bearer [A-Za-z0-9_\-.]{16,})", O::CaseInsensitive),
        .basicAuth = TextRegex(uR"(authorization:[ \t]*basic [A-Za-z0-9+/=]{8,})", O::CaseInsensitive),
        .applePassword = TextRegex(uR"(^[A-Za-z0-9]{6}-[A-Za-z0-9]{6}-[A-Za-z0-9]{6}$)"),
        .base32 = TextRegex(uR"(^[A-Z2-7]+$)"),

        .opaqueToken = TextRegex(uR"(^[A-Za-z0-9_\-\.+/=~!@#$%^&*()\[\]{}<>?,;:|]{12,}$)"),
        .credentialMarker = TextRegex(alternation(kCredentialMarkers)),
        .vendorMarker = TextRegex(alternation(vendorMarkers)),

        .hexColour = TextRegex(uR"(^#(?:[0-9A-Fa-f]{3,4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$)"),
        .drivePath = TextRegex(uR"(^[A-Za-z]:\\)"),
        .isoDate
        = TextRegex(uR"(^\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$)"),
        .iban = TextRegex(uR"(^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$)"),
        .ups = TextRegex(uR"(^1Z[0-9A-Z]{16}$)"),
        .s10 = TextRegex(uR"(^[A-Z]{2}\d{9}[A-Z]{2}$)"),
        .semver = TextRegex(uR"(^v?\d+(?:\.\d+){1,3}(?:[-+][0-9A-Za-z.-]+)?$)"),
        .dataURI = TextRegex(uR"(^data:[^\s,]*,)", O::CaseInsensitive),
        .imageBase64 = TextRegex(uR"(^(?:iVBORw0KGgo|/9j/|R0lGOD)[A-Za-z0-9+/=\s]*$)"),
        .base64Token = TextRegex(uR"(^[A-Za-z0-9+/_\-]+={0,2}$)"),
        .reverseDNS = TextRegex(uR"(^[a-z][a-z0-9]*(?:\.[a-z][a-z0-9_-]*){2,}$)"),
        .snake = TextRegex(uR"(^(?:[a-z][a-z0-9]*(?:_[a-z0-9]+)+|[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)$)"),

        .assignment
        = TextRegex(uR"(^[ \t]*(?:export[ \t]+)?["']?([A-Za-z_][A-Za-z0-9_.\-]*)["']?[ \t]*[:=][ \t]*["']?(\S+))",
            O::MultiLine),
        .assignmentCodeHead = TextRegex(uR"(^(?:\$\(|`|[a-z_][a-z0-9_]*(?:(?:\.|::)[a-z_][a-z0-9_]*)+\())"),
        .assignmentPlainCall = TextRegex(uR"(^[a-z_][a-z0-9_]*\((?:\)|["']|[a-z_][a-z0-9_]*(?:[),]|$)))"),

        .providerPrefixSet = LiteralSet(providerPrefixes),
        .awsPrefixSet = LiteralSet(awsPrefixes),
        .credentialMarkerSet = LiteralSet(kCredentialMarkers),
        .vendorMarkerSet = LiteralSet(vendorMarkers),

        .providerPrefixes = providerPrefixes,
        .awsPrefixes = awsPrefixes,
        .credentialMarkers = kCredentialMarkers,
        .vendorMarkers = vendorMarkers,
    };
}

} // namespace

const Patterns& get()
{
    static const Patterns patterns = build();
    return patterns;
}

LiteralSet::LiteralSet(const QStringList& literals) : m_literals(literals)
{
    for (int i = 0; i < int(m_literals.size()); ++i) {
        const QString& literal = m_literals[i];
        if (literal.isEmpty())
            continue;
        const char16_t first = literal[0].unicode();
        if (first < 128)
            m_byFirst[first].push_back(i);
        else
            m_other.push_back(i);
    }
}

bool LiteralSet::foundIn(QStringView text) const
{
    for (int i : m_other) {
        if (text.contains(m_literals[i]))
            return true;
    }
    const qsizetype n = text.size();
    const QChar* units = text.data();
    for (qsizetype at = 0; at < n; ++at) {
        const char16_t u = units[at].unicode();
        if (u >= 128)
            continue;
        for (int i : m_byFirst[u]) {
            const QString& literal = m_literals[i];
            const qsizetype length = literal.size();
            if (length > n - at)
                continue;
            const QChar* candidate = literal.constData();
            qsizetype k = 1;
            while (k < length && units[at + k] == candidate[k])
                ++k;
            if (k == length)
                return true;
        }
    }
    return false;
}

bool hasCredentialMarker(QStringView lower)
{
    const Patterns& p = get();
    return p.credentialMarkerSet.foundIn(lower) && p.credentialMarker.matches(lower);
}

bool hasVendorMarker(QStringView text)
{
    const Patterns& p = get();
    return p.vendorMarkerSet.foundIn(text) && p.vendorMarker.matches(text);
}

QString escapedLiteral(QStringView text)
{
    static constexpr QStringView kMeta = u"\\^$.|?*+()[]{}-/#&~";
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (QChar c : text) {
        if (kMeta.contains(c))
            escaped.push_back(u'\\');
        escaped.push_back(c);
    }
    return escaped;
}

} // namespace gloamer::SecretPatterns
