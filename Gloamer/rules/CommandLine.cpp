#include "rules/CommandLine.h"

#include "platform/TextUtil.h"

namespace gloamer::CommandDetector {

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isAsciiAlnum(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}
bool isNameByte(char16_t c)
{
    return isAsciiAlnum(c) || c == u'_' || c == u'-';
}

bool isSpace(char16_t c)
{
    return TextUtil::isWhitespaceOrNewline(c);
}

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

template <typename Pred> bool allOf(QStringView s, Pred&& pred)
{
    for (QChar c : s) {
        if (!pred(c.unicode()))
            return false;
    }
    return true;
}

// The code point that starts the user-perceived character ending just before `end`: marks, joiners
// and variation selectors belong to the character in front of them.
char32_t baseOfCharacterBefore(QStringView text, qsizetype end)
{
    qsizetype i = end;
    while (i > 0) {
        qsizetype start = i - 1;
        char32_t c = text[start].unicode();
        if (QChar::isLowSurrogate(c) && start > 0 && text[start - 1].isHighSurrogate()) {
            --start;
            c = QChar::surrogateToUcs4(text[start], text[start + 1]);
        }
        const bool extends
            = TextUtil::isMark(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF);
        if (!extends)
            return c;
        i = start;
    }
    return 0;
}

} // namespace

std::optional<QuoteScan> scanQuotes(QStringView line)
{
    QuoteScan result;
    result.bare.reserve(line.size());
    char16_t open = 0;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = line[i].unicode();
        const bool hasNext = i + 1 < n;
        const char16_t next = hasNext ? line[i + 1].unicode() : 0;

        if (c == u'$' && open != u'\'' && hasNext
            && (isAsciiLetter(next) || next == u'{' || next == u'(' || next == u'?' || next == u'@'))
            result.variable = true;

        if (open != 0) {
            if (c == open) {
                result.bare.append(QChar(kQuotePlaceholder));
                open = 0;
            } else if (open != u'\'' && c == u'\\') {
                i += 2;
                continue;
            }
            ++i;
            continue;
        }

        if (c == u'\\') {
            result.bare.append(QChar(c));
            if (hasNext)
                result.bare.append(QChar(next));
            i += 2;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            open = c;
        } else if (c == u'`') {
            open = c;
            result.variable = true;
        } else if (c == u'#' && i > 0 && isSpace(line[i - 1].unicode())) {
            qsizetype end = result.bare.size();
            while (end > 0 && isSpace(result.bare[end - 1].unicode()))
                --end;
            result.bare.truncate(end);
            return result;
        } else {
            result.bare.append(QChar(c));
        }
        ++i;
    }
    if (open != 0)
        return std::nullopt;
    return result;
}

bool hasProseComma(QStringView text)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype comma = text.indexOf(u", ", from);
        if (comma < 0)
            return false;
        qsizetype start = comma;
        while (start > 0 && !isAsciiSpace(text[start - 1].unicode()))
            --start;
        const QStringView word = text.mid(start, comma + 1 - start);
        const bool optionList = word.size() == 3 && word[0] == u'-' && isAsciiLetter(word[1].unicode());
        if (!optionList)
            return true;
        from = comma + 1;
    }
}

bool isProse(QStringView text)
{
    if (hasProseComma(text))
        return true;
    if (text.size() < 2)
        return false;
    const char16_t last = text.back().unicode();
    if (last != u'.' && last != u'!' && last != u'?')
        return false;
    const char32_t before = baseOfCharacterBefore(text, text.size() - 1);
    return before != 0 && TextUtil::isAlphabetic(before);
}

OperatorSplit splitOnOperators(QStringView text)
{
    OperatorSplit result;
    QString current;
    bool follows = false;
    auto flush = [&] {
        if (!TextUtil::trimmedWhitespaceAndNewlines(current).isEmpty())
            result.segments.push_back(OperatorPiece{current, follows});
        current.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        const char16_t next = i + 1 < n ? text[i + 1].unicode() : 0;
        if (c == u'&' && next == u'&') {
            flush();
            ++result.operators;
            follows = true;
            i += 2;
        } else if (c == u'|' && next == u'|') {
            flush();
            ++result.operators;
            follows = false;
            i += 2;
        } else if (c == u'|') {
            flush();
            ++result.operators;
            follows = true;
            i += 1;
        } else if (c == u';') {
            flush();
            ++result.operators;
            follows = false;
            i += 1;
        } else {
            current.append(QChar(c));
            i += 1;
        }
    }
    flush();
    return result;
}

Segment::Segment(QStringView text, bool followsPipeOrAnd) : followsPipeOrAnd(followsPipeOrAnd)
{
    QStringList words;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        while (i < n && isSpace(text[i].unicode()))
            ++i;
        const qsizetype start = i;
        while (i < n && !isSpace(text[i].unicode()))
            ++i;
        if (i > start)
            words.push_back(text.mid(start, i - start).toString());
    }

    qsizetype w = 0;
    while (w < words.size()) {
        const QString& word = words[w];
        if (isAssignment(word)) {
            hasAssignment = true;
            ++w;
            continue;
        }
        if (wrappers().contains(word)) {
            if (word == u"sudo" || word == u"doas")
                elevated = true;
            ++w;
            while (w < words.size() && isFlagShaped(words[w])) {
                hasWrapperFlag = true;
                ++w;
            }
            continue;
        }
        program = word;
        args = words.mid(w + 1);
        return;
    }
}

bool Segment::hasFlag() const
{
    if (hasWrapperFlag)
        return true;
    for (const QString& arg : args) {
        if (isFlagShaped(arg))
            return true;
    }
    return false;
}

bool isFlagShaped(QStringView word)
{
    if (word.size() < 2 || word[0] != u'-')
        return false;
    if (isAsciiAlnum(word[1].unicode()))
        return true;
    return word[1] == u'-' && word.size() >= 3 && isAsciiLetter(word[2].unicode());
}

bool isAssignment(QStringView word)
{
    if (word.isEmpty())
        return false;
    const char16_t first = word[0].unicode();
    if (!isAsciiLetter(first) && first != u'_')
        return false;
    const qsizetype eq = word.indexOf(u'=');
    if (eq < 0)
        return false;
    return allOf(word.mid(1, eq - 1), [](char16_t c) { return isAsciiAlnum(c) || c == u'_'; });
}

bool isFileName(QStringView word)
{
    const qsizetype dot = word.indexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView before = word.first(dot);
    const QStringView after = word.sliced(dot + 1);
    if (before.isEmpty())
        return !after.isEmpty() && allOf(after, isNameByte);
    if (!allOf(before, isNameByte))
        return false;
    return after.size() >= 1 && after.size() <= 5 && allOf(after, isAsciiAlnum);
}

bool isRelativePath(QStringView word)
{
    const qsizetype slash = word.lastIndexOf(u'/');
    if (slash < 0 || !TextUtil::containsAlphabetic(word))
        return false;
    if (word.first(slash).contains(u'/'))
        return true;
    if (slash == word.size() - 1)
        return TextUtil::characterCount(word) > 2;
    return isFileName(word.sliced(slash + 1));
}

bool isRunnable(QStringView word)
{
    const qsizetype slash = word.lastIndexOf(u'/');
    const QStringView name = slash < 0 ? word : word.sliced(slash + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return true;
    return runnableExtensions().contains(name.sliced(dot + 1).toString());
}

bool isUnknownName(QStringView word)
{
    if (word.isEmpty() || word[0] < u'a' || word[0] > u'z')
        return false;
    return allOf(word.sliced(1), [](char16_t c) {
        return (c >= u'a' && c <= u'z') || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.' || c == u'_';
    });
}

QSet<QString> wordSet(QStringView literal)
{
    QSet<QString> set;
    for (QStringView word : literal.split(u' ', Qt::SkipEmptyParts))
        set.insert(word.toString());
    return set;
}

const QSet<QString>& wrappers()
{
    static const QSet<QString> set = wordSet(u"sudo doas env nohup exec time nice command");
    return set;
}

const QSet<QString>& runnableExtensions()
{
    static const QSet<QString> set = wordSet(u"sh bash zsh fish command py rb pl js mjs ts");
    return set;
}

} // namespace gloamer::CommandDetector
