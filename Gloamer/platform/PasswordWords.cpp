#include "platform/PasswordWords.h"

#include "platform/TextUtil.h"

#include <QStringList>

namespace gloamer::PasswordWords {

namespace {

const QStringList& words()
{
    static const QStringList list = {QStringLiteral("password"), QStringLiteral("passwd"), QStringLiteral("passcode"),
        QString::fromUtf8("סיסמה"), QString::fromUtf8("סיסמא")};
    return list;
}

const QString& hebrewPrefixes()
{
    static const QString prefixes = QString::fromUtf8("הובלמשכ");
    return prefixes;
}

bool isPasswordWord(const QString& word)
{
    if (words().contains(word))
        return true;
    // Hebrew joins one-letter prefixes ("the", "and", "in"...) to the word that follows.
    return word.size() > 1 && hebrewPrefixes().contains(word.front()) && words().contains(word.mid(1))
        && word.mid(1).front().script() == QChar::Script_Hebrew;
}

} // namespace

bool mentionsPassword(const QString& text)
{
    QString word;
    bool found = false;
    const auto flush = [&] {
        if (!word.isEmpty() && isPasswordWord(TextUtil::lowercased(word)))
            found = true;
        word.clear();
    };
    TextUtil::forEachCharacter(text, [&](QStringView character) {
        if (TextUtil::isLetterCharacter(character) || TextUtil::isNumericCharacter(character))
            word += character;
        else
            flush();
        return !found;
    });
    flush();
    return found;
}

} // namespace gloamer::PasswordWords
