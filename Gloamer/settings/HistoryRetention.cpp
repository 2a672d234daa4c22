#include "settings/HistoryRetention.h"

namespace gloamer::HistoryRetention {

QString label(int days)
{
    for (const Option& option : options)
        if (option.days == days)
            return QString::fromLatin1(option.label);
    if (days < 1)
        return QStringLiteral("Forever");
    if (days == 1)
        return QStringLiteral("1 day");
    return QString::number(days) + QStringLiteral(" days");
}

QString shortenLabel(std::optional<int> days)
{
    if (days)
        for (const Option& option : options)
            if (option.days == *days)
                return QString::fromLatin1(option.label);
    return QStringLiteral("a shorter window");
}

Decision decide(int days, int current, const QList<ClipItem>& history, const QDateTime& now)
{
    if (days == current)
        return Decision::unchanged;
    const bool shortens = days >= 1 && (current < 1 || days < current);
    if (!shortens)
        return Decision::apply;
    const QDateTime cutoff = now.addSecs(-qint64(days) * 86400);
    for (const ClipItem& clip : history)
        if (clip.date < cutoff)
            return Decision::confirm;
    return Decision::apply;
}

} // namespace gloamer::HistoryRetention
