#include "suggestions/SmartFillMatcher.h"

#include "platform/TextUtil.h"
#include "rules/Categorizer.h"
#include "rules/SecretModel.h"
#include "suggestions/LearnedValues.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace gloamer::SmartFillMatcher {

namespace {

bool isSpaceLike(char32_t c)
{
    const auto mask = U_GET_GC_MASK(UChar32(c));
    return (mask & (U_GC_P_MASK | U_GC_S_MASK | U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
}

const QSet<QString>& genericStopwords()
{
    static const QSet<QString> words{
        QStringLiteral("מספר"), QStringLiteral("number"), QStringLiteral("no"), QStringLiteral("num")};
    return words;
}

// The set's words sorted, each in a buffer of its own size.
QStringList sortedWords(const QSet<QString>& words)
{
    QStringList sorted;
    sorted.reserve(words.size());
    for (QString word : words) {
        word.squeeze();
        sorted.append(std::move(word));
    }
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// How many words two sorted lists share.
qsizetype sharedCount(const QStringList& a, const QStringList& b)
{
    qsizetype shared = 0;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend() && j != b.cend();) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return shared;
}

} // namespace

QStringList normalizedTokens(const QString& text)
{
    const QString lower = TextUtil::lowercased(text);
    QStringList tokens;
    QString current;
    TextUtil::forEachCodePoint(lower, [&](char32_t c, qsizetype) {
        if (isSpaceLike(c) || TextUtil::isWhitespaceOrNewline(c)) {
            if (!current.isEmpty())
                tokens << std::exchange(current, QString());
        } else {
            current.append(QString::fromUcs4(&c, 1));
        }
    });
    if (!current.isEmpty())
        tokens << current;
    return tokens;
}

QSet<QString> distinctive(const QString& text)
{
    const QStringList tokens = normalizedTokens(text);
    QSet<QString> set(tokens.cbegin(), tokens.cend());
    return set - genericStopwords();
}

std::optional<QString> matchText(const FieldContext& context)
{
    if (context.fieldLabel && !context.fieldLabel->isEmpty())
        return context.fieldLabel;
    if (context.fieldPlaceholder && !context.fieldPlaceholder->isEmpty())
        return context.fieldPlaceholder;
    const std::optional<QString>& identifier
        = context.fieldIdentifier ? context.fieldIdentifier : context.fieldDOMIdentifier;
    if (identifier && IdentifierHeuristic::isWordy(*identifier))
        return identifier;
    return std::nullopt;
}

QList<PreparedClip> prepare(const QList<ClipItem>& clips)
{
    QList<PreparedClip> prepared;
    for (const ClipItem& clip : clips) {
        if (!clip.customLabel)
            continue;
        const QString content = clip.content.toString();
        const RenderType type = Categorizer::classify(content, QString(), std::nullopt).renderType;
        if (type == RenderType::key)
            continue;
        if (LearnedValues::isOverLengthLimit(content))
            continue;
        SecretContext secretContext;
        secretContext.renderType = type;
        if (SecretModel::assess(content, secretContext).score >= 30)
            continue;
        QStringList tokens = sortedWords(distinctive(*clip.customLabel));
        if (tokens.isEmpty())
            continue;
        prepared.append({clip.id, content, clip.date, std::move(tokens)});
    }
    prepared.squeeze();
    return prepared;
}

const PreparedClip* bestMatch(const QString& fieldText, const QList<PreparedClip>& clips)
{
    const QStringList field = sortedWords(distinctive(fieldText));
    if (field.isEmpty())
        return nullptr;
    float bestScore = -1;
    const PreparedClip* best = nullptr;
    for (const PreparedClip& candidate : clips) {
        const QStringList& tokens = candidate.distinctive;
        // Only when one set holds the other.
        const qsizetype shared = sharedCount(field, tokens);
        if (shared != field.size() && shared != tokens.size())
            continue;
        const float score = float(shared) / float(field.size() + tokens.size() - shared);
        if (score > bestScore) {
            bestScore = score;
            best = &candidate;
        }
    }
    return best;
}

} // namespace gloamer::SmartFillMatcher
