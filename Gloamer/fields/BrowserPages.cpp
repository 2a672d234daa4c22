#include "fields/BrowserPages.h"

#include "platform/AccessibilityNames.h"

#include <vector>

namespace gloamer::BrowserPages {

namespace {

constexpr int ancestorsExamined = 61;
constexpr int webAreaSearchDepth = 13;

std::optional<QUrl> urlOf(const FieldNode& webArea, const FieldTree& tree)
{
    const std::optional<QString> text = tree.string(webArea, AX::url);
    if (!text)
        return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

const QSet<QString>& firefoxIDs()
{
    static const QSet<QString> set
        = {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")};
    return set;
}

const QSet<QString>& chromiumIDs()
{
    static const QSet<QString> set = {
        QStringLiteral("chromium"),
        QStringLiteral("google-chrome"),
        QStringLiteral("brave-browser"),
        QStringLiteral("microsoft-edge"),
        QStringLiteral("vivaldi-stable"),
        QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.microsoft.Edge"),
        QStringLiteral("com.vivaldi.Vivaldi"),
    };
    return set;
}

bool isBrowser(const QString& bundleID)
{
    return firefoxIDs().contains(bundleID) || chromiumIDs().contains(bundleID);
}

bool ignoresReplacedText(const QString& bundleID)
{
    // Debian's build names its windows' X class "thunderbird-default", which no desktop entry bears.
    static const QSet<QString> thunderbird = {QStringLiteral("thunderbird"), QStringLiteral("thunderbird-default"),
        QStringLiteral("thunderbird-esr"), QStringLiteral("org.mozilla.Thunderbird"),
        QStringLiteral("net.thunderbird.Thunderbird")};
    return firefoxIDs().contains(bundleID) || thunderbird.contains(bundleID);
}

bool isChromiumFamily(const QString& bundleID)
{
    return chromiumIDs().contains(bundleID);
}

std::optional<QString> originOf(const std::optional<QUrl>& url)
{
    if (!url || url->host().isEmpty())
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    const int standardPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    return scheme + QStringLiteral("://") + url->host().toLower() + u':' + QString::number(url->port(standardPort));
}

std::optional<QUrl> pageURL(const FieldNode& element, const FieldTree& tree)
{
    std::vector<FieldNode> documents; // nearest first
    FieldNode current = element;
    for (int examined = 0; examined < ancestorsExamined; ++examined) {
        const std::optional<QString> role = tree.string(current, AX::role);
        if (!role || tree.didTimeOut())
            break;
        if (*role == AX::webArea)
            documents.push_back(current);
        if (*role == AX::window)
            break;
        const std::optional<FieldNode> parent = tree.element(current, AX::parent);
        if (!parent)
            break;
        current = *parent;
    }
    if (documents.empty())
        return std::nullopt;
    const std::optional<QUrl> outermost = urlOf(documents.back(), tree);
    for (size_t i = 0; i + 1 < documents.size(); ++i) {
        const std::optional<QUrl> frame = urlOf(documents[i], tree);
        // Taking the page's address for a frame that did not say its own would hand it the page's values.
        if (tree.didTimeOut())
            return std::nullopt;
        if (!originOf(frame))
            continue;
        if (originOf(frame) != originOf(outermost))
            return frame;
        break;
    }
    return outermost;
}

std::optional<FieldNode> findWebArea(const FieldNode& node, int depth, const FieldTree& tree)
{
    if (depth >= webAreaSearchDepth)
        return std::nullopt;
    if (tree.string(node, AX::role) == AX::webArea)
        return node;
    if (tree.didTimeOut())
        return std::nullopt;
    for (const FieldNode& child : tree.children(node)) {
        if (tree.didTimeOut())
            return std::nullopt;
        if (auto found = findWebArea(child, depth + 1, tree))
            return found;
    }
    return std::nullopt;
}

std::optional<QUrl> currentURL(const QString& bundleID, const std::optional<FieldNode>& focused,
    const std::optional<FieldNode>& window, const FieldTree& tree)
{
    if (!isBrowser(bundleID))
        return std::nullopt;
    if (focused) {
        if (auto url = pageURL(*focused, tree))
            return url;
    }
    if (!window)
        return std::nullopt;
    if (auto webArea = findWebArea(*window, 0, tree))
        return urlOf(*webArea, tree);
    return std::nullopt;
}

std::optional<QString> hostOf(const std::optional<QUrl>& url)
{
    if (!url || url->host().isEmpty())
        return std::nullopt;
    return url->host().toLower();
}

} // namespace gloamer::BrowserPages
