#include "panel/CardFaceRules.h"

#include "model/SecretVerdict.h"
#include "stores/ClipPresentation.h"

#include <algorithm>
#include <cmath>

namespace gloamer::CardFaceRules {

QString relativeShort(const QDateTime& date, const QDateTime& now)
{
    const double d = double(date.msecsTo(now)) / 1000.0;
    const auto whole = [](double v) { return QString::number(qint64(std::trunc(v))); };
    if (d < 10)
        return QStringLiteral("just now");
    if (d < 60)
        return whole(d) + QStringLiteral("s ago");
    if (d < 3600)
        return whole(d / 60) + QStringLiteral(" min ago");
    if (d < 86400)
        return whole(d / 3600) + QStringLiteral(" hr ago");
    if (d < 172800)
        return QStringLiteral("yesterday");
    return whole(d / 86400) + QStringLiteral(" days ago");
}

QString relativeSpoken(const QDateTime& date, const QDateTime& now)
{
    if (date.msecsTo(now) < 60 * 1000)
        return QStringLiteral("just now");
    return relativeShort(date, now);
}

QString spokenText(const ClipItem& item, bool revealSecrets)
{
    // What the face shows and no more: a masked secret is read as its mask unless shown, and a long
    // clip only by its start (a clip may be hundreds of megabytes).
    const auto start
        = [](const ClipText& text) { return text.visit([](auto view) { return view.left(80).toString(); }); };
    QString shown;
    if (isMasked(item))
        shown = revealSecrets ? start(item.content) : ClipPresentation::maskedText(item, false);
    else if (item.renderType != RenderType::image)
        shown = start(item.displayValue);
    shown = shown.simplified();
    const QString headline = ClipPresentation::headline(item);
    return shown.isEmpty() || shown == headline ? headline : headline + QStringLiteral(", ") + shown;
}

QList<Tag> tagList(const ClipItem& item, const QList<Tag>& allTags)
{
    QList<Tag> tags;
    for (const QUuid& id : item.tagIDs)
        for (const Tag& tag : allTags)
            if (tag.id == id) {
                tags.append(tag);
                break;
            }
    return tags;
}

std::optional<QString> fieldLine(bool isSuggestion, const std::optional<QString>& fieldName)
{
    if (!isSuggestion || !fieldName)
        return std::nullopt;
    const QString name = fieldName->trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return QStringLiteral("For ") + name;
}

bool showsChipRow(bool isSuggestion, const QList<Tag>& tags)
{
    return !isSuggestion && !tags.isEmpty();
}

QString withVisibleControls(QString text)
{
    const auto hidden = [](char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); };
    const auto first = std::find_if(text.cbegin(), text.cend(), [&](QChar c) { return hidden(c.unicode()); });
    if (first == text.cend())
        return text;
    for (qsizetype i = first - text.cbegin(); i < text.size(); ++i)
        if (hidden(text.at(i).unicode()))
            text[i] = QChar(0x1A);
    return text;
}

bool isMasked(const ClipItem& item)
{
    const SecretTier tier = item.secretTier();
    return tier == SecretTier::masked || tier == SecretTier::certain;
}

int lineLimit(const ClipItem& item, bool revealSecrets, bool extraRow)
{
    const int base = extraRow ? 4 : 6;
    if (isMasked(item))
        return revealSecrets ? base : 1;
    switch (item.renderType) {
    case RenderType::text:
    case RenderType::key:
    case RenderType::command:
        return base;
    case RenderType::address:
        return extraRow ? 3 : 4;
    case RenderType::link:
        return 2;
    case RenderType::number:
    case RenderType::email:
    case RenderType::image:
        return 1;
    }
    return base;
}

bool offersNotSecret(const ClipItem& item, bool isSuggestion, bool hovered, bool selected)
{
    return !isSuggestion && isMasked(item) && (hovered || selected);
}

QList<MenuEntry> menuEntries(const ClipItem& item)
{
    QList<MenuEntry> entries{MenuEntry::paste, MenuEntry::copy};
    if (item.recognizedText && !item.recognizedText->isEmpty())
        entries.append(MenuEntry::copyText);
    entries.append({MenuEntry::separator, MenuEntry::tags, MenuEntry::separator});
    if (item.renderType != RenderType::image) {
        entries.append(MenuEntry::edit);
        entries.append(isMasked(item) ? MenuEntry::notSecret : MenuEntry::markSecret);
    }
    entries.append(MenuEntry::remove);
    return entries;
}

QList<MenuEntry> suggestionMenuEntries()
{
    return {MenuEntry::paste, MenuEntry::separator, MenuEntry::remove};
}

QString menuTitle(MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::paste:
        return QStringLiteral("Paste");
    case MenuEntry::copy:
        return QStringLiteral("Copy");
    case MenuEntry::copyText:
        return QStringLiteral("Copy Text");
    case MenuEntry::separator:
        return {};
    case MenuEntry::tags:
        return QStringLiteral("Tags");
    case MenuEntry::edit:
        return QStringLiteral("Edit");
    case MenuEntry::notSecret:
        return QStringLiteral("Not a Secret");
    case MenuEntry::markSecret:
        return QStringLiteral("Mark as Secret");
    case MenuEntry::remove:
        return QStringLiteral("Delete");
    }
    return {};
}

std::optional<QString> newTagName(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

TapOutcome tap(TapState& state, std::chrono::milliseconds now, std::chrono::milliseconds interval, bool editing)
{
    if (editing)
        return TapOutcome::none;
    if (state.lastTap && now - *state.lastTap <= interval) {
        state.lastTap.reset();
        return TapOutcome::activate;
    }
    state.lastTap = now;
    return TapOutcome::select;
}

} // namespace gloamer::CardFaceRules
