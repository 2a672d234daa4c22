#include "rules/SecretHeuristic.h"

#include "rules/Categorizer.h"
#include "rules/SecretPatterns.h"
#include "platform/TextUtil.h"

namespace gloamer::SecretHeuristic {

int characterClasses(QStringView text, QStringView notSymbols)
{
    bool lower = false, upper = false, numeric = false, symbol = false;
    auto visit = [&](QStringView c) {
        const bool isNumber = TextUtil::isNumericCharacter(c);
        lower = lower || TextUtil::isLowercaseCharacter(c);
        upper = upper || TextUtil::isUppercaseCharacter(c);
        numeric = numeric || isNumber;
        if (!symbol && !isNumber && !TextUtil::isLetterCharacter(c) && !(c.size() == 1 && notSymbols.contains(c[0])))
            symbol = true;
    };
    if (TextUtil::isAscii(text)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            visit(text.sliced(i, 1));
    } else {
        for (QStringView c : TextUtil::characters(text))
            visit(c);
    }
    return int(lower) + int(upper) + int(numeric) + int(symbol);
}

bool isReadableSlug(QStringView text, QStringView separators)
{
    int readable = 0;
    qsizetype pieceLength = 0;
    bool lettersOnly = true;
    auto closePiece = [&] {
        if (pieceLength >= 3 && lettersOnly)
            ++readable;
        pieceLength = 0;
        lettersOnly = true;
        return readable < 2;
    };
    const bool walkedToEnd = TextUtil::forEachCharacter(text, [&](QStringView c) {
        if (c.size() == 1 && separators.contains(c[0]))
            return closePiece();
        ++pieceLength;
        lettersOnly = lettersOnly && TextUtil::isLetterCharacter(c);
        return true;
    });
    return !walkedToEnd || !closePiece();
}

bool legacyRulesPastKeyMaterial(QStringView trimmed, QStringView lowercased, RenderType classifiedAs)
{
    if (SecretPatterns::hasCredentialMarker(lowercased))
        return true;
    if (SecretPatterns::hasVendorMarker(trimmed))
        return true;
    const RenderType type = classifiedAs == RenderType::command ? RenderType::text : classifiedAs;
    if (type != RenderType::text && type != RenderType::number)
        return false;
    if (!SecretPatterns::get().opaqueToken.matches(trimmed))
        return false;
    if (characterClasses(trimmed) < 3)
        return false;
    if (isReadableSlug(trimmed, u"-_./ "))
        return false;
    return Categorizer::shannonEntropy(trimmed) >= 3.2;
}

} // namespace gloamer::SecretHeuristic
