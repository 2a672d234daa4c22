#include "rules/PhoneDetector.h"

#include <QLocale>

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <climits>
#include <string>

namespace gloamer::PhoneDetector {

namespace {

using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

// libphonenumber gives byte offsets into UTF-8; the rest of the application counts UTF-16 units.
qsizetype utf16Length(const std::string& utf8, size_t from, size_t to)
{
    qsizetype units = 0;
    for (size_t i = from; i < to && i < utf8.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        units += (b >= 0xF0) ? 2 : 1;
    }
    return units;
}

template <typename Visit> void scan(QStringView text, const QString& region, Visit&& visit)
{
    if (text.isEmpty())
        return;
    const std::string utf8 = text.toUtf8().toStdString();
    PhoneNumberMatcher matcher(
        *PhoneNumberUtil::GetInstance(), utf8, region.toStdString(), PhoneNumberMatcher::VALID, INT_MAX);
    qsizetype units = 0;
    size_t bytes = 0;
    while (matcher.HasNext()) {
        PhoneNumberMatch match;
        if (!matcher.Next(&match))
            break;
        const size_t start = static_cast<size_t>(match.start());
        const size_t end = start + static_cast<size_t>(match.length());
        units += utf16Length(utf8, bytes, start);
        const qsizetype length = utf16Length(utf8, start, end);
        if (!visit(TextRange{units, length}, start == 0 && end == utf8.size()))
            return;
        units += length;
        bytes = end;
    }
}

} // namespace

QString defaultRegion()
{
    static const QString region = [] {
        const QLocale locale = QLocale::system();
        const QString code
            = locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
        return code.size() == 2 ? code : QStringLiteral("US");
    }();
    return region;
}

std::vector<TextRange> matches(QStringView text, const QString& region)
{
    std::vector<TextRange> result;
    scan(text, region, [&](TextRange range, bool) {
        result.push_back(range);
        return true;
    });
    return result;
}

bool matchesWholeText(QStringView text, const QString& region)
{
    bool whole = false;
    scan(text, region, [&](TextRange, bool coversAll) {
        whole = coversAll;
        return !coversAll;
    });
    return whole;
}

} // namespace gloamer::PhoneDetector
