#include "platform/TextRegex.h"

#include <unicode/uregex.h>

#include <mutex>

namespace gloamer {

namespace {

const UChar* unitsOf(QStringView text)
{
    // ICU refuses a null text pointer even for an empty text.
    static const UChar empty[1] = {0};
    return text.isEmpty() ? empty : reinterpret_cast<const UChar*>(text.utf16());
}

int32_t lengthOf(QStringView text)
{
    return static_cast<int32_t>(text.size());
}

uint32_t icuFlags(unsigned options)
{
    uint32_t flags = 0;
    if (options & TextRegex::CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & TextRegex::MultiLine)
        flags |= UREGEX_MULTILINE;
    if (options & TextRegex::DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & TextRegex::AllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    return flags;
}

} // namespace

TextRange RegexMatch::group(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= groups.size())
        return {};
    return groups[static_cast<size_t>(index)];
}

QStringView RegexMatch::captured(QStringView searched, int index) const
{
    const TextRange r = group(index);
    if (!r.isValid() || r.end() > searched.size())
        return {};
    return searched.mid(r.start, r.length);
}

struct TextRegex::Compiled {
    QString pattern;
    unsigned options = NoOptions;
    QString error;
    int groupCount = 0;
    // The template is never given a text; searches run on clones of it.
    URegularExpression* templ = nullptr;
    std::mutex poolMutex;
    std::vector<URegularExpression*> idle;

    ~Compiled()
    {
        for (URegularExpression* re : idle)
            uregex_close(re);
        if (templ)
            uregex_close(templ);
    }

    URegularExpression* acquire()
    {
        std::lock_guard lock(poolMutex);
        if (!idle.empty()) {
            URegularExpression* re = idle.back();
            idle.pop_back();
            return re;
        }
        UErrorCode status = U_ZERO_ERROR;
        URegularExpression* re = uregex_clone(templ, &status);
        if (U_FAILURE(status)) {
            if (re)
                uregex_close(re);
            return nullptr;
        }
        return re;
    }

    void release(URegularExpression* re)
    {
        std::lock_guard lock(poolMutex);
        idle.push_back(re);
    }
};

namespace {

// Borrows a matcher from the pool for one search and gives it back.
class Matcher {
public:
    Matcher(TextRegex::Compiled* compiled, QStringView text) : m_compiled(compiled)
    {
        if (!compiled || !compiled->templ)
            return;
        m_re = compiled->acquire();
        if (!m_re)
            return;
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(m_re, unitsOf(text), lengthOf(text), &status);
        if (U_FAILURE(status)) {
            m_compiled->release(m_re);
            m_re = nullptr;
        }
    }
    ~Matcher()
    {
        if (m_re)
            m_compiled->release(m_re);
    }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    URegularExpression* get() const { return m_re; }

    RegexMatch current() const
    {
        RegexMatch match;
        const int groups = m_compiled->groupCount;
        match.groups.reserve(static_cast<size_t>(groups) + 1);
        for (int g = 0; g <= groups; ++g) {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t start = uregex_start(m_re, g, &status);
            const int32_t end = uregex_end(m_re, g, &status);
            if (U_FAILURE(status) || start < 0)
                match.groups.push_back(TextRange{});
            else
                match.groups.push_back(TextRange{start, end - start});
        }
        return match;
    }

private:
    TextRegex::Compiled* m_compiled;
    URegularExpression* m_re = nullptr;
};

} // namespace

TextRegex::TextRegex(QStringView pattern, unsigned options) : d(std::make_unique<Compiled>())
{
    d->pattern = pattern.toString();
    d->options = options;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    d->templ = uregex_open(unitsOf(pattern), lengthOf(pattern), icuFlags(options), &parseError, &status);
    if (U_FAILURE(status)) {
        if (d->templ)
            uregex_close(d->templ);
        d->templ = nullptr;
        d->error
            = QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
        return;
    }
    d->groupCount = uregex_groupCount(d->templ, &status);
}

TextRegex::~TextRegex() = default;
TextRegex::TextRegex(TextRegex&&) noexcept = default;
TextRegex& TextRegex::operator=(TextRegex&&) noexcept = default;

bool TextRegex::isValid() const
{
    return d && d->templ;
}
QString TextRegex::errorString() const
{
    return d ? d->error : QString();
}
QString TextRegex::pattern() const
{
    return d ? d->pattern : QString();
}
unsigned TextRegex::options() const
{
    return d ? d->options : NoOptions;
}
int TextRegex::captureGroupCount() const
{
    return d ? d->groupCount : 0;
}

bool TextRegex::matches(QStringView text) const
{
    Matcher m(d.get(), text);
    if (!m.get())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    return uregex_find(m.get(), 0, &status) && U_SUCCESS(status);
}

bool TextRegex::matchesEntirely(QStringView text) const
{
    Matcher m(d.get(), text);
    if (!m.get())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    return uregex_matches(m.get(), 0, &status) && U_SUCCESS(status);
}

std::optional<RegexMatch> TextRegex::firstMatch(QStringView text, qsizetype from) const
{
    if (from < 0 || from > text.size())
        return std::nullopt;
    Matcher m(d.get(), text);
    if (!m.get())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!uregex_find(m.get(), static_cast<int32_t>(from), &status) || U_FAILURE(status))
        return std::nullopt;
    return m.current();
}

std::vector<RegexMatch> TextRegex::allMatches(QStringView text) const
{
    std::vector<RegexMatch> result;
    Matcher m(d.get(), text);
    if (!m.get())
        return result;
    UErrorCode status = U_ZERO_ERROR;
    while (uregex_findNext(m.get(), &status) && U_SUCCESS(status))
        result.push_back(m.current());
    return result;
}

qsizetype TextRegex::countMatches(QStringView text) const
{
    qsizetype count = 0;
    Matcher m(d.get(), text);
    if (!m.get())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    while (uregex_findNext(m.get(), &status) && U_SUCCESS(status))
        ++count;
    return count;
}

QString TextRegex::replaceAll(QStringView text, QStringView replacement) const
{
    Matcher m(d.get(), text);
    if (!m.get())
        return text.toString();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = uregex_replaceAll(m.get(), unitsOf(replacement), lengthOf(replacement), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text.toString();
    QString out(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    uregex_reset(m.get(), 0, &status);
    uregex_replaceAll(
        m.get(), unitsOf(replacement), lengthOf(replacement), reinterpret_cast<UChar*>(out.data()), needed, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return text.toString();
    return out;
}

} // namespace gloamer
