#pragma once

#include "model/Tag.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace gloamer::TagTokenInput {

// The selected tag that stands as the search field's last token: the one latest in list order.
std::optional<Tag> lastToken(const QSet<QUuid>& selected, const QList<Tag>& tags);

// "#" + the trimmed filter, or nothing when the filter is blank.
std::optional<QString> literalSearch(QStringView filter);

// The selected ids that still name a tag.
QSet<QUuid> pruned(const QSet<QUuid>& selected, const QList<Tag>& existing);

// The tags whose name contains the trimmed filter, case and diacritics ignored, in the order given;
// every tag for a blank filter.
QList<Tag> matchingTags(QStringView filter, const QList<Tag>& tags);

// What Return in the tag picker does.
struct PickerSubmit {
    enum class Kind { toggle, search, nothing };
    Kind kind = Kind::nothing;
    Tag tag; // for toggle
    QString text; // for search

    static PickerSubmit toggle(Tag tag) { return {Kind::toggle, std::move(tag), {}}; }
    static PickerSubmit search(QString text) { return {Kind::search, {}, std::move(text)}; }
    static PickerSubmit nothing() { return {}; }

    bool operator==(const PickerSubmit&) const = default;
};

// The first tag whose name contains the trimmed filter (case and diacritics ignored; a blank filter
// takes every tag) is toggled; with none, the filter becomes a literal "#" search.
PickerSubmit pickerSubmit(QStringView filter, const QList<Tag>& tags);

} // namespace gloamer::TagTokenInput
