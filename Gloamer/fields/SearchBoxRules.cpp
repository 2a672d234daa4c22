#include "fields/SearchBoxRules.h"

#include "fields/FieldContext.h"
#include "platform/TextUtil.h"

#include <QSet>

#include <algorithm>

namespace gloamer::SearchBoxRules {

namespace {

QSet<QString> wordSet(const char* utf8)
{
    const QStringList list = QString::fromUtf8(utf8).split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

const QSet<QString>& markers()
{
    // Both Spanish spellings are listed, since no diacritics are folded anywhere in these rules.
    static const QSet<QString> set = wordSet("search query find message comment reply compose chat tweet prompt ask "
                                             "buscar buscador busqueda b\u00fasqueda mensaje "
                                             "recherche rechercher "
                                             "suche suchen nachricht "
                                             "cerca cercare messaggio "
                                             "pesquisar mensagem "
                                             "поиск найти сообщение "
                                             "zoeken bericht");
    return set;
}

// Scripts that write words without spaces, or join prefixes to words, are matched inside the text.
const QStringList& substringMarkers()
{
    static const QStringList list = QString::fromUtf8("検索 搜索 搜尋 검색 بحث חיפוש חפש חפשו הודעה תגובה").split(u' ');
    return list;
}

const QSet<QString>& bareNameMarkers()
{
    static const QSet<QString> set = wordSet("search query find prompt ask");
    return set;
}

const QSet<QString>& fillerWords()
{
    static const QSet<QString> set = wordSet("input box bar field text textarea form area");
    return set;
}

const QStringList& phrases()
{
    static const QStringList list = {QStringLiteral("how can i help"), QStringLiteral("what can i help")};
    return list;
}

qsizetype shortestPhraseLength()
{
    static const qsizetype length = [] {
        qsizetype shortest = 0;
        for (const QString& phrase : phrases()) {
            const qsizetype n = TextUtil::characterCount(phrase);
            shortest = shortest == 0 ? n : std::min(shortest, n);
        }
        return shortest;
    }();
    return length;
}

} // namespace

QStringList words(const QString& identifier)
{
    QStringList result;
    QString current;
    bool previousNotUpper = false;
    auto flush = [&] {
        if (!current.isEmpty()) {
            result << TextUtil::lowercased(current);
            current.clear();
        }
    };
    TextUtil::forEachCharacter(identifier, [&](QStringView character) {
        if (!TextUtil::isLetterCharacter(character) && !TextUtil::isNumericCharacter(character)) {
            flush();
            previousNotUpper = false;
            return true;
        }
        const bool upper = TextUtil::isUppercaseCharacter(character);
        if (upper && previousNotUpper && !current.isEmpty())
            flush();
        current += character;
        previousNotUpper = !upper;
        return true;
    });
    flush();
    return result;
}

bool containsMarker(const QString& text)
{
    for (const QString& word : words(text)) {
        if (markers().contains(word))
            return true;
    }
    const QString lower = TextUtil::lowercased(text);
    for (const QString& marker : substringMarkers()) {
        if (lower.contains(marker))
            return true;
    }
    if (TextUtil::characterCount(text) >= shortestPhraseLength()) {
        for (const QString& phrase : phrases()) {
            if (lower.contains(phrase))
                return true;
        }
    }
    return false;
}

bool isBareSearchName(const QString& identifier)
{
    if (identifier == u"q")
        return true;
    const QStringList parts = words(identifier);
    if (parts.isEmpty())
        return false;
    bool named = false;
    for (const QString& word : parts) {
        const bool marker = bareNameMarkers().contains(word);
        if (!marker && !fillerWords().contains(word))
            return false;
        named = named || marker;
    }
    return named;
}

bool isSearchBoxSignature(const QString& signature)
{
    const QString key = FieldContext::parseSignature(signature).fieldKey;
    if (key.startsWith(u"ph=") || key.startsWith(u"lb="))
        return containsMarker(key.mid(3));
    if (key.startsWith(u"id="))
        return isBareSearchName(key.mid(3));
    return false;
}

} // namespace gloamer::SearchBoxRules
