#include "platform/DisplayName.h"

#include <algorithm>

namespace gloamer::DisplayName {

QString canonical(const QString& display)
{
    // "[host]:number[.screen]"; the host may hold colons of its own (an IPv6 address, DECnet's "::").
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0)
        return display;
    const QString rest = display.mid(colon + 1);
    const qsizetype dot = rest.indexOf(u'.');
    const QString number = dot < 0 ? rest : rest.left(dot);
    const QString screen = dot < 0 ? QStringLiteral("0") : rest.mid(dot + 1);
    const auto isNumber = [](const QString& text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    bool fits = false;
    const uint value = number.toUInt(&fits);
    if (!isNumber(number) || !isNumber(screen) || !fits)
        return display;
    QString host = display.left(colon);
    if (host == QLatin1String("unix"))
        host.clear();
    return host + u':' + QString::number(value);
}

bool same(const QString& a, const QString& b)
{
    return canonical(a) == canonical(b);
}

} // namespace gloamer::DisplayName
