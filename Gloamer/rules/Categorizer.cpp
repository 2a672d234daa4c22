#include "rules/Categorizer.h"

#include "rules/AddressDetector.h"
#include "rules/CommandDetector.h"
#include "rules/LinkDetector.h"
#include "rules/PhoneDetector.h"
#include "rules/SecretHeuristic.h"
#include "rules/SecretModel.h"
#include "rules/VendorTokenPrefixes.h"
#include "platform/TextRegex.h"
#include "platform/TextUtil.h"

#include <QHash>
#include <QUrl>

#include <array>
#include <cmath>

namespace gloamer::Categorizer {

namespace {

struct Patterns {
    TextRegex email{uR"(^[A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,}$)", TextRegex::CaseInsensitive};
    TextRegex bareDomain{uR"(^[A-Z0-9\-]+(\.[A-Z0-9\-]+)+(/\S*)?$)", TextRegex::CaseInsensitive};
    TextRegex tokenAlphabet{uR"(^[A-Za-z0-9_\-\.+/=]{24,}$)", TextRegex::CaseInsensitive};
};

const Patterns& patterns()
{
    static const Patterns p;
    return p;
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A bare domain ends in a label with letters: "3.14", "01.02.2024" and "1.234" are numbers and
// dates, not links.
bool endsInLabelWithLetters(QStringView t)
{
    const qsizetype slash = t.indexOf(u'/');
    const QStringView host = slash < 0 ? t : t.first(slash);
    const QStringView last = host.sliced(host.lastIndexOf(u'.') + 1);
    return TextUtil::containsLetter(last);
}

QString titleFor(const QUrl& url, const QString& host)
{
    const QString path = url.path(QUrl::FullyDecoded);
    QString last;
    for (QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        last = component.toString();
    if (last.isEmpty())
        return TextUtil::capitalized(host);
    last.replace(u'-', u' ');
    return TextUtil::capitalized(last);
}

// Visits the first scalar of each character; `f` returns false to stop.
template <typename F> void forEachCharacterScalar(QStringView t, F&& f)
{
    TextUtil::forEachCharacter(t, [&](QStringView character) { return f(TextUtil::firstScalar(character)); });
}

void setOutcome(ClipItem& item, ClipCategory category, RenderType render, const char* label, QString meta, bool big)
{
    item.category = category;
    item.renderType = render;
    item.label = QString::fromLatin1(label);
    item.meta = std::move(meta);
    item.big = big;
}

} // namespace

const QStringList& secretPrefixes()
{
    static const QStringList prefixes = VendorTokenPrefixes::withUse(VendorTokenPrefixes::classifierKey);
    return prefixes;
}

bool isUUID(QStringView s)
{
    if (s.size() != 36 || TextUtil::utf8Length(s) != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? s[i] != u'-' : !isHexDigit(s[i].unicode()))
            return false;
    }
    return true;
}

bool isHexIdentifier(QStringView s)
{
    const QStringView h = s.startsWith(u"0x") ? s.sliced(2) : s;
    if (h.size() < 7 || h.size() > 128)
        return false;
    bool digit = false;
    bool letter = false;
    for (QChar c : h) {
        const char16_t u = c.unicode();
        if (!isHexDigit(u))
            return false; // a non-ASCII unit is no hex digit, so byte and unit counts agree here
        if (u <= u'9')
            digit = true;
        else
            letter = true;
    }
    return digit && letter;
}

double shannonEntropy(QStringView s)
{
    if (s.isEmpty())
        return 0.0;
    QHash<QStringView, int> counts;
    qsizetype total = 0;
    std::array<int, 128> ascii{};
    bool allAscii = true;
    for (QChar c : s) {
        if (c.unicode() >= 0x80 || c == u'\r') {
            allAscii = false;
            break;
        }
    }
    std::vector<int> frequencies;
    if (allAscii) {
        for (QChar c : s)
            ++ascii[c.unicode()];
        total = s.size();
        for (int n : ascii) {
            if (n > 0)
                frequencies.push_back(n);
        }
    } else {
        for (QStringView character : TextUtil::characters(s)) {
            ++counts[character];
            ++total;
        }
        for (int n : counts)
            frequencies.push_back(n);
    }
    double entropy = 0.0;
    const double N = static_cast<double>(total);
    for (int n : frequencies) {
        const double p = n / N;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

bool hasSecretPrefix(QStringView t)
{
    for (const QString& prefix : secretPrefixes()) {
        if (t.startsWith(prefix))
            return TextUtil::hasMoreCharactersThan(t, 15);
    }
    return false;
}

bool isEmailAddress(QStringView t)
{
    return t.contains(u'@') && patterns().email.matchesEntirely(t);
}

std::optional<URLInfo> detectURL(QStringView t)
{
    QString candidate;
    const std::optional<LinkMatch> detected = LinkDetector::wholeTextMatch(t);
    if (detected && !detected->url.startsWith(u"mailto:")) {
        candidate = detected->url;
    } else {
        if (t.startsWith(u"http://", Qt::CaseInsensitive) || t.startsWith(u"https://", Qt::CaseInsensitive))
            candidate = t.toString();
        else if (t.startsWith(u"www.", Qt::CaseInsensitive))
            candidate = QStringLiteral("https://") + t.toString();
        else if (patterns().bareDomain.matchesEntirely(t) && endsInLabelWithLetters(t))
            candidate = QStringLiteral("https://") + t.toString();
        else
            return std::nullopt;
    }

    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(u"www."))
        host = host.sliced(4);
    return URLInfo{titleFor(url, host), host};
}

bool isGenericToken(QStringView t)
{
    if (t.contains(u' '))
        return false;
    if (t.size() < 24 || !patterns().tokenAlphabet.matchesEntirely(t))
        return false; // the alphabet is ASCII, so 24 units are 24 characters
    bool numeric = false;
    bool letter = false;
    for (QChar c : t) {
        numeric = numeric || c.isDigit();
        letter = letter || c.isLetter();
    }
    if (!numeric || !letter || isUUID(t) || isHexIdentifier(t))
        return false;
    // Two or more words between the separators read as a path, slug or sentence.
    if (SecretHeuristic::isReadableSlug(t, u"-_./"))
        return false;
    return shannonEntropy(t) >= 3.5;
}

bool isPhone(QStringView t)
{
    // libphonenumber parses no candidate longer than 250 bytes, so a longer text is never one number.
    if (t.size() > 250)
        return false;
    int numeric = 0;
    const bool international = t.contains(u'+');
    const int most = international ? 15 : 11;
    forEachCharacterScalar(t, [&](char32_t c) {
        numeric += TextUtil::hasNumericType(c) ? 1 : 0;
        return numeric <= most;
    });
    if (numeric < 7 || numeric > (international ? 15 : 11))
        return false;
    return PhoneDetector::matchesWholeText(t);
}

bool isAddress(QStringView t)
{
    if (t.isEmpty())
        return false;
    const std::optional<TextRange> match = AddressDetector::matchAtStart(t);
    if (!match || match->start != 0)
        return false;
    return static_cast<double>(match->length) / static_cast<double>(t.size()) >= 0.6;
}

bool isNumber(QStringView t)
{
    // The allowed characters are single code points: "+" carrying a combining mark is another
    // character.
    static constexpr std::u16string_view allowed = u"+-.,/()# ";
    int numeric = 0;
    int total = 0;
    const bool onlyAllowed = TextUtil::forEachCharacter(t, [&](QStringView character) {
        ++total;
        if (TextUtil::isNumericCharacter(character)) {
            ++numeric;
            return true;
        }
        return character.size() == 1 && allowed.find(character[0].unicode()) != std::u16string_view::npos;
    });
    return numeric >= 3 && onlyAllowed && total > 0 && static_cast<double>(numeric) / total >= 0.5;
}

ClipItem classify(const QString& text, const QString& appName, const std::optional<QString>& bundleID)
{
    return classify(text, ClipText(text), appName, bundleID);
}

ClipItem classify(
    const QString& text, const ClipText& content, const QString& appName, const std::optional<QString>& bundleID)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.content = content;
    const QStringView t = TextUtil::trimmedWhitespaceAndNewlines(text);
    // The display value shares the content's memory, trimmed or not, instead of holding a second copy
    // of it for as long as the clip lives. Content in Latin-1 counts its characters as UTF-16 does.
    if (!t.isEmpty())
        item.displayValue = ClipText::part(item.content, t.constData() - text.constData(), t.size());
    item.sourceAppName = appName;
    item.sourceBundleID = bundleID;
    item.date = QDateTime::currentDateTimeUtc();

    const bool singleLine = !t.contains(u'\n');
    auto charsMeta = [&] { return QString::number(TextUtil::characterCount(t)) + QStringLiteral(" chars"); };

    if (singleLine) {
        if (hasSecretPrefix(t)) {
            setOutcome(item, ClipCategory::keys, RenderType::key, "API Key", QStringLiteral("Hidden"), false);
            return item;
        }
        if (isEmailAddress(t)) {
            setOutcome(item, ClipCategory::emails, RenderType::email, "Email", QStringLiteral("Email"), false);
            return item;
        }
        if (const std::optional<URLInfo> link = detectURL(t)) {
            setOutcome(item, ClipCategory::links, RenderType::link, "Link", QStringLiteral("URL"), false);
            item.linkTitle = link->title;
            item.linkHost = link->host;
            return item;
        }
        if (isGenericToken(t)) {
            setOutcome(item, ClipCategory::keys, RenderType::key, "API Key", QStringLiteral("Hidden"), false);
            return item;
        }
        if (isPhone(t)) {
            setOutcome(item, ClipCategory::numbers, RenderType::number, "Phone", QStringLiteral("Phone"), true);
            return item;
        }
    }
    if (isAddress(t)) {
        setOutcome(item, ClipCategory::addresses, RenderType::address, "Address", QStringLiteral("Address"), false);
        return item;
    }
    if (singleLine && isNumber(t)) {
        setOutcome(item, ClipCategory::numbers, RenderType::number, "Number", QStringLiteral("Number"), true);
        return item;
    }
    if (CommandDetector::isCommand(t, bundleID))
        setOutcome(item, ClipCategory::commands, RenderType::command, "Command", charsMeta(), false);
    else
        setOutcome(item, ClipCategory::text, RenderType::text, "Text", charsMeta(), false);
    return item;
}

} // namespace gloamer::Categorizer

namespace gloamer {

void reclassifyContent(ClipItem& clip, const QString& text)
{
    const ClipItem fresh = Categorizer::classify(text, clip.sourceAppName, clip.sourceBundleID);
    const QString before = clip.content.toString();
    const bool changed = TextUtil::trimmedWhitespaceAndNewlines(text) != TextUtil::trimmedWhitespaceAndNewlines(before);
    clip.content = fresh.content;
    clip.category = fresh.category;
    clip.renderType = fresh.renderType;
    clip.label = fresh.label;
    clip.displayValue = fresh.displayValue;
    clip.big = fresh.big;
    clip.linkTitle = fresh.linkTitle;
    clip.linkHost = fresh.linkHost;
    clip.meta = fresh.meta;
    if (!changed)
        return;
    SecretContext context;
    context.renderType = fresh.renderType;
    context.fromOtherDevice = false;
    context.sourceBundleID = clip.sourceBundleID;
    const SecretAssessment assessment = SecretModel::assess(text, context);
    SecretVerdict verdict;
    verdict.score = assessment.score;
    verdict.kind = assessment.kind;
    verdict.fromOtherDevice = false;
    verdict.choice = std::nullopt;
    verdict.modelVersion = 1;
    verdict.assessedLater = false;
    clip.secret = verdict;
}

} // namespace gloamer
