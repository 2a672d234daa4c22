#pragma once

#include "model/MatchMode.h"
#include "model/Tag.h"
#include "panel/HeaderContext.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace gloamer {

class SegmentedControl;
class SettingsHoverButton;
class TagListView;

// The tag picker: a filter field, the tags matching it (a click or Return toggles a tag in the clip
// filter), the any/all switch, and, when no tag matches, a row that searches for "#" and the typed text
// instead. With no tags at all it only says how to make one. It holds no data: the tags, the selection
// and the match mode come in, and every change leaves through a callback. Its own state is the filter,
// empty for each new picker. Tab (or Down in the filter) leads to the tags and on to the any/all switch,
// and Up from the first tag back to the filter, so that the picker is used from the keyboard alone.
class TagPickerPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr double width = 240;
    static constexpr double listMaximumHeight = 220;
    static inline const QString noTagsSentence = QStringLiteral("No tags yet. Add one from a clip's right-click menu.");

    explicit TagPickerPopover(const HeaderContext& context, QWidget* parent = nullptr);

    void setAllTags(const QList<Tag>& tags);
    void setSelectedTagIDs(const QSet<QUuid>& ids);
    void setMatchMode(MatchMode mode);
    // Ready for the next presentation: nothing typed before survives.
    void clearFilter();

    std::function<void(const QSet<QUuid>&)> onSelectedTagIDsChanged;
    std::function<void(MatchMode)> onMatchModeChanged;
    std::function<void(const QString&)> onSearchText;
    // Text for a reader: what Return in the filter did to a tag it cannot see from there.
    std::function<void(const QString&)> onAnnounce;

    // The tags matching the filter, in the order of all tags.
    QList<Tag> matchingTags() const;
    // "#" and the trimmed filter when no tag matches it and it is not blank.
    std::optional<QString> literalSearchText() const;
    void toggle(const Tag& tag);
    // Return in the filter field: what a click on the first row shown would do.
    void submit();

    QLineEdit* filterField() const { return m_filter; }
    TagListView* list() const { return m_list; }
    QScrollArea* listScroller() const { return m_scroller; }
    SettingsHoverButton* literalRow() const { return m_literal; }
    SegmentedControl* matchModeControl() const { return m_matchMode; }
    QLabel* noTagsLabel() const { return m_noTags; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void applyStyle();

    HeaderContext m_context;
    QList<Tag> m_allTags;
    QSet<QUuid> m_selected;
    MatchMode m_mode = MatchMode::any;
    QLabel* m_noTags = nullptr;
    QLineEdit* m_filter = nullptr;
    QScrollArea* m_scroller = nullptr;
    TagListView* m_list = nullptr;
    SettingsHoverButton* m_literal = nullptr;
    SegmentedControl* m_matchMode = nullptr;
};

} // namespace gloamer
