#include "rules/VendorTokenPrefixes.h"

#include <string_view>

namespace gloamer::VendorTokenPrefixes {

namespace {

struct Row {
    std::u16string_view prefix;
    unsigned uses;
};

constexpr unsigned C = classifierKey, P = providerToken, A = awsAccessKey, V = vendorMarker;

constexpr Row table[] = {
    {u"sk_live_", C | P | V}, // Stripe live secret key
    {u"sk_test_", C | P | V}, // Stripe test secret key
    {u"pk_live_", C | P | V}, // Stripe live publishable key
    {u"pk_test_", C | P | V}, // Stripe test publishable key
    {u"sk-", C | P}, // OpenAI secret key
    {u"ghp_", C | P | V}, // GitHub classic personal access token
    {u"gho_", C | P | V}, // GitHub OAuth access token
    {u"github_pat_", C | P | V}, // GitHub fine-grained personal access token
    {u"glpat-", C | P | V}, // GitLab personal access token
    {u"hf_", C | P | V}, // Hugging Face access token
    {u"npm_", C | P | V}, // npm access token
    {u"xox", C | P}, // Slack bot, user and app tokens
    {u"xoxb-", V}, // Slack bot token
    {u"xoxp-", V}, // Slack user token
    {u"xoxa-", V}, // Slack workspace-app token
    {u"AKIA", C | A | V}, // AWS long-term access key id
    {u"ASIA", C | A | V}, // AWS temporary (STS) access key id
    {u"AIza", C | P | V}, // Google API key
    {u"ya29.", C | P | V}, // Google OAuth 2.0 access token
    {u"shpat_", C | P | V}, // Shopify Admin API access token
    {u"Bearer ", C}, // HTTP bearer authentication
    {u"eyJ", C | V}, // Base64 of '{"': the start of every JSON Web Token
    {u"sk-ant-", P}, // Anthropic API key
    {u"sk-proj-", P}, // OpenAI project API key
    {u"ghs_", P}, // GitHub App installation (server-to-server) token
    {u"ghu_", P}, // GitHub user-to-server token
    {u"ghr_", P}, // GitHub refresh token
    {u"xapp-", P}, // Slack app-level token
    {u"glptt-", P}, // GitLab pipeline trigger token
    {u"dop_v1_", P}, // DigitalOcean personal access token
    {u"pypi-", P}, // PyPI API token
    {u"rk_live_", P}, // Stripe live restricted key
    {u"whsec_", P}, // Stripe webhook signing secret
};

} // namespace

QStringList withUse(Use use)
{
    QStringList prefixes;
    for (const Row& row : table) {
        if (row.uses & use)
            prefixes.append(QString::fromUtf16(row.prefix.data(), qsizetype(row.prefix.size())));
    }
    return prefixes;
}

} // namespace gloamer::VendorTokenPrefixes
