#include "rules/AddressDetector.h"

#include "rules/CommandLine.h"
#include "platform/TextUtil.h"

#include <QSet>
#include <QString>

namespace gloamer::AddressDetector {

namespace {

using CommandDetector::wordSet;

// Street types written after the street's name ("Baker Street", "Mountain View Rd").
const QSet<QString>& trailingTypes()
{
    static const QSet<QString> set = wordSet(
        u"street st avenue ave av road rd boulevard blvd lane ln drive dr court ct place pl square sq terrace tce "
        u"ter way parkway pkwy highway hwy circle cir crescent cres close row walk grove gardens gdns mews hill "
        u"trail trl alley aly plaza parade pde esplanade expressway expy freeway fwy pike loop path quay wharf "
        u"broadway strand embankment causeway");
    return set;
}

// Street types written before the street's name ("rue de Rivoli", "Via Roma", "Calle Mayor").
const QSet<QString>& leadingTypes()
{
    static const QSet<QString> set = wordSet(
        u"rue avenue av boulevard bd bld chemin allée allee impasse place quai cours route via viale piazza "
        u"piazzale corso vicolo largo strada calle carrer avenida avda paseo plaza camino carretera rua travessa "
        u"praça praca alameda ulica ul aleja al plac rynek");
    return set;
}

// Street types that end a compound street name ("Hauptstraße", "Kalverstraat", "Drottninggatan") or
// stand as a word of their own after it ("Karl Johans gate").
const QSet<QString>& compoundSuffixes()
{
    static const QSet<QString> set = wordSet(
        u"straße strasse str weg gasse allee platz ring damm ufer chaussee steig pfad markt straat laan gracht "
        u"plein kade dijk singel steeg gatan vägen vagen gränd gata gate veien vei vej vejen gade gaden stræde "
        u"katu tie");
    return set;
}

const QSet<QString>& directions()
{
    static const QSet<QString> set = wordSet(u"n s e w ne nw se sw north south east west");
    return set;
}

struct Patterns {
    TextRegex houseNumber{uR"(^\d{1,5}[A-Za-z]?(?:[-/]\d{1,5}[A-Za-z]?)?$)"};
    TextRegex ordinal{uR"(^\d{1,3}(?:st|nd|rd|th|e|er|ème|º|ª)$)", TextRegex::CaseInsensitive};
    TextRegex unit{
        uR"(^(?:(?:apt|apartment|suite|ste|unit|flat|floor|fl|room|rm|bldg|building|dept)\.?\s*#?\s*[A-Za-z0-9\-]{1,6}|#\s*[A-Za-z0-9\-]{1,6}|\d{1,2}(?:st|nd|rd|th)\s+floor)$)",
        TextRegex::CaseInsensitive};
    // A postcode before the town: DE/FR/IT/ES/AT/CH/BE (4-5 digits), PT (4-3), SE (3+2), PL (2-3), NL
    // (4 digits and 2 letters), with an optional country letter prefix ("D-10117", "CH-8001").
    TextRegex postcodeTown{
        uR"(^(?:[A-Z]{1,2}-)?(?:\d{4}-\d{3}|\d{4,5}|\d{3} \d{2}|\d{2}-\d{3}|\d{4} ?[A-Z]{2})\s+\p{Lu}[\p{L}\p{M}.'’\- ]{0,40}$)"};
    // A town followed by a region and/or postcode: US, UK, Canada, Australia.
    TextRegex townPostcode{
        uR"(^\p{Lu}[\p{L}\p{M}.'’\- ]{0,40}?,?\s+(?:(?:[A-Z]{2,3}\s+)?(?:\d{5}(?:-\d{4})?|\d{4})|(?:[A-Z]{2}\s+)?[A-Z]\d[A-Z]\s?\d[A-Z]\d|[A-Z]{1,2}\d[A-Z\d]?\s*\d[A-Z]{2}|[A-Z]{2,3})$)"};
    // A postcode or region and postcode on its own.
    TextRegex postalAlone{
        uR"(^(?:(?:[A-Z]{2,3}\s+)?(?:\d{5}(?:-\d{4})?|\d{4})|(?:[A-Z]{2}\s+)?[A-Z]\d[A-Z]\s?\d[A-Z]\d|[A-Z]{1,2}\d[A-Z\d]?\s*\d[A-Z]{2})$)"};
    TextRegex townAlone{
        uR"(^\p{Lu}[\p{L}\p{M}.'’\-]*(?:\s+(?:\p{Lu}[\p{L}\p{M}.'’\-]*|de|del|la|le|les|am|an|der|im|sur|upon|on|en|di|da|do|dos|das|von|van|of))*$)"};
};

const Patterns& patterns()
{
    static const Patterns p;
    return p;
}

struct Word {
    QStringView text;
    qsizetype end; // offset in the searched text just past the word
};

std::vector<Word> splitWords(QStringView text, qsizetype start, qsizetype end)
{
    std::vector<Word> out;
    qsizetype i = start;
    while (i < end) {
        while (i < end && TextUtil::isWhitespace(text[i].unicode()))
            ++i;
        const qsizetype s = i;
        while (i < end && !TextUtil::isWhitespace(text[i].unicode()))
            ++i;
        if (i > s)
            out.push_back(Word{text.mid(s, i - s), i});
    }
    return out;
}

QString key(QStringView word)
{
    QStringView w = word;
    while (w.endsWith(u'.') || w.endsWith(u','))
        w.chop(1);
    return TextUtil::lowercased(w);
}

bool startsUpper(QStringView word)
{
    bool upper = false;
    bool first = true;
    TextUtil::forEachCodePoint(word, [&](char32_t c, qsizetype) {
        if (first)
            upper = TextUtil::isUppercase(c);
        first = false;
    });
    return upper;
}

// A word of a street's name: letters with ".", "'" or "-", or an ordinal such as "5th".
bool isNameWord(QStringView word)
{
    if (patterns().ordinal.matchesEntirely(word))
        return true;
    bool ok = true;
    bool letter = false;
    TextUtil::forEachCodePoint(word, [&](char32_t c, qsizetype) {
        if (TextUtil::isLetterOrMark(c))
            letter = true;
        else if (!(c == u'.' || c == u'\'' || c == 0x2019 || c == u'-' || TextUtil::isDecimalDigit(c)))
            ok = false;
    });
    return ok && letter;
}

// Short suffixes that end ordinary words too ("Spring", "Delegate", "Cutie"): they count only as a
// word of their own after the name, after a hyphen ("Kaiser-Wilhelm-Ring"), or, for "str.", with
// the abbreviation's full stop.
const QSet<QString>& ambiguousSuffixes()
{
    static const QSet<QString> set = wordSet(u"ring gate tie vei vej str");
    return set;
}

bool isCompoundStreetWord(QStringView word, bool firstWord)
{
    const QString k = key(word);
    if (compoundSuffixes().contains(k) && !firstWord)
        return true;
    for (const QString& suffix : compoundSuffixes()) {
        if (k.size() < suffix.size() + 3 || !k.endsWith(suffix))
            continue;
        if (!ambiguousSuffixes().contains(suffix))
            return true;
        if (k.at(k.size() - suffix.size() - 1) == u'-' || (suffix == u"str" && word.endsWith(u"str.")))
            return true;
    }
    return false;
}

bool isLocality(QStringView part, bool allowTownAlone)
{
    const Patterns& p = patterns();
    if (part.isEmpty() || part.size() > 60)
        return false;
    if (p.unit.matchesEntirely(part) || p.postcodeTown.matchesEntirely(part) || p.townPostcode.matchesEntirely(part)
        || p.postalAlone.matchesEntirely(part))
        return true;
    if (!allowTownAlone || !p.townAlone.matchesEntirely(part))
        return false;
    return part.count(u' ') < 5;
}

// Offset just past the street that the part [start, end) begins with; -1 when it holds none.
qsizetype streetEnd(QStringView text, qsizetype start, qsizetype end)
{
    const Patterns& p = patterns();
    // No street with its locality runs this long; a paragraph is not split into words for nothing.
    if (end - start > 160)
        return -1;
    const std::vector<Word> w = splitWords(text, start, end);
    if (w.size() < 2 || w.size() > 10)
        return -1;

    if (p.houseNumber.matchesEntirely(w[0].text)) {
        // "12 rue de Rivoli": a leading type right after the number, the rest its name.
        if (leadingTypes().contains(key(w[1].text)) && w.size() >= 3 && w.size() <= 8) {
            bool named = false;
            for (size_t i = 2; i < w.size(); ++i) {
                if (!isNameWord(w[i].text))
                    return -1;
                named = named || startsUpper(w[i].text);
            }
            return named ? w.back().end : -1;
        }
        // "1600 Amphitheatre Parkway [Mountain View CA 94043]": name words, then a street type, an
        // optional direction and possibly the locality in the same part.
        for (size_t k = 2; k < w.size() && k <= 7; ++k) {
            if (!isNameWord(w[k - 1].text))
                break;
            const QString type = key(w[k].text);
            if (!trailingTypes().contains(type) && !isCompoundStreetWord(w[k].text, false))
                continue;
            if (!startsUpper(w[1].text) && !p.ordinal.matchesEntirely(w[1].text))
                return -1;
            size_t last = k;
            if (last + 1 < w.size() && directions().contains(key(w[last + 1].text)))
                ++last;
            if (last + 1 == w.size())
                return w[last].end;
            const qsizetype tailStart = w[last + 1].end - w[last + 1].text.size();
            if (isLocality(text.mid(tailStart, end - tailStart), false))
                return end;
        }
        return -1;
    }

    // "Hauptstraße 5", "Via Roma 10", "Karl Johans gate 1": a name holding a street word, then the number.
    if (w.size() > 7 || !p.houseNumber.matchesEntirely(w.back().text))
        return -1;
    // A street type on its own needs a name beside it ("Route 66" and "Row 5" are no addresses); a
    // compound word is a whole street name.
    const size_t nameWords = w.size() - 1;
    bool street = false;
    for (size_t i = 0; i < nameWords; ++i) {
        if (!isNameWord(w[i].text))
            return -1;
        const QString k = key(w[i].text);
        const bool typeWord = (i == 0 && leadingTypes().contains(k)) || (i > 0 && trailingTypes().contains(k));
        street = street || (typeWord && nameWords >= 2) || isCompoundStreetWord(w[i].text, i == 0);
    }
    if (!street || !(startsUpper(w[0].text) || leadingTypes().contains(key(w[0].text))))
        return -1;
    return w.back().end;
}

// A street name without its number, for "Calle de Alcalá, 42".
bool isStreetNameOnly(QStringView part)
{
    if (part.size() > 100)
        return false;
    const std::vector<Word> w = splitWords(part, 0, part.size());
    if (w.size() < 2 || w.size() > 6 || !leadingTypes().contains(key(w[0].text)))
        return false;
    bool named = false;
    for (size_t i = 1; i < w.size(); ++i) {
        if (!isNameWord(w[i].text))
            return false;
        named = named || startsUpper(w[i].text);
    }
    return named;
}

bool isPartBreak(char16_t c)
{
    return c == u',' || c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The part that starts at or after `from`: its trimmed range and the offset after its delimiter.
struct Part {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

Part partAt(QStringView text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && !isPartBreak(text[i].unicode()))
        ++i;
    Part part{from, i, i < text.size() ? i + 1 : i};
    while (part.start < part.end && TextUtil::isWhitespace(text[part.start].unicode()))
        ++part.start;
    while (part.end > part.start && TextUtil::isWhitespace(text[part.end - 1].unicode()))
        --part.end;
    return part;
}

// The street that part `first` begins with: where it ends and where the part after it begins.
std::optional<std::pair<qsizetype, qsizetype>> streetFrom(QStringView text, const Part& first, bool& endsInsidePart)
{
    endsInsidePart = false;
    if (first.start >= first.end)
        return std::nullopt;
    const char16_t lead = text[first.start].unicode();
    if (!QChar::isLetterOrNumber(lead) && !QChar::isHighSurrogate(lead))
        return std::nullopt;
    const qsizetype end = streetEnd(text, first.start, first.end);
    if (end >= 0) {
        endsInsidePart = end < first.end;
        return std::pair{end, first.next};
    }
    if (!isStreetNameOnly(text.mid(first.start, first.end - first.start)))
        return std::nullopt;
    const Part number = partAt(text, first.next);
    if (!patterns().houseNumber.matchesEntirely(text.mid(number.start, number.end - number.start)))
        return std::nullopt;
    return std::pair{number.end, number.next};
}

std::optional<TextRange> matchFromPart(QStringView text, const Part& first)
{
    bool endsInsidePart = false;
    std::optional<std::pair<qsizetype, qsizetype>> street = streetFrom(text, first, endsInsidePart);
    if (!street && first.end > first.start && first.next < text.size()
        && patterns().unit.matchesEntirely(text.mid(first.start, first.end - first.start))) {
        // "Flat 2, 14 Abbey Road": a flat or suite may come before the street.
        street = streetFrom(text, partAt(text, first.next), endsInsidePart);
    }
    if (!street)
        return std::nullopt;
    auto [end, next] = *street;
    if (endsInsidePart)
        return TextRange{first.start, end - first.start};

    for (int taken = 0; taken < 5 && next < text.size(); ++taken) {
        const Part part = partAt(text, next);
        if (!isLocality(text.mid(part.start, part.end - part.start), true))
            break;
        end = part.end;
        next = part.next;
    }
    return TextRange{first.start, end - first.start};
}

} // namespace

std::optional<TextRange> matchAtStart(QStringView text)
{
    return matchFromPart(text, partAt(text, 0));
}

std::optional<TextRange> firstMatch(QStringView text)
{
    for (qsizetype from = 0; from < text.size();) {
        const Part part = partAt(text, from);
        if (auto m = matchFromPart(text, part))
            return m;
        from = part.next > from ? part.next : from + 1;
    }
    return std::nullopt;
}

std::vector<TextRange> matches(QStringView text)
{
    std::vector<TextRange> result;
    for (qsizetype from = 0; from < text.size();) {
        const Part part = partAt(text, from);
        if (auto m = matchFromPart(text, part)) {
            result.push_back(*m);
            from = m->end();
            continue;
        }
        from = part.next > from ? part.next : from + 1;
    }
    return result;
}

} // namespace gloamer::AddressDetector
