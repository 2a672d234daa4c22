#pragma once

#include "model/ClipItem.h"
#include "model/Folder.h"
#include "model/MatchMode.h"
#include "model/Tag.h"
#include "panel/PanelEnvironment.h"
#include "panel/PanelKeyRouter.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QStringMatcher>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace gloamer {

class ClipActions;

// The clipboard panel's state and decisions, apart from its widgets: the search text, tag filter,
// active folder, selection, edit and preview targets and keyboard focus; the clips to show, derived
// from the stores and kept until a store or the filter changes; what the header's callbacks and the
// module's show and hide notifications do. Widgets and the header bind to its change signals.
// Main thread only.
class ClipboardViewModel : public QObject {
    Q_OBJECT
public:
    enum class Focus { search, grid };
    // The characters of a clip's text the search looks through, from its start.
    static constexpr qsizetype searchedContentLength = qsizetype(1) << 20;

    // The shown clips' ids in order and whether a suggestion is present: a change of it animates the
    // row.
    struct RowAnimationKey {
        QList<QUuid> ids;
        bool hasSuggestion = false;
        bool operator==(const RowAnimationKey&) const = default;
    };

    explicit ClipboardViewModel(const PanelEnvironment& environment, QObject* parent = nullptr);
    ~ClipboardViewModel() override;

    const PanelEnvironment& environment() const { return m_env; }

    // Speaks the outcome of what the user did to a screen reader, wherever the keyboard is. It is said
    // once the panel has handled what the action set off, so the card the keyboard lands on is not
    // spoken over it.
    void announce(const QString& text);
    // What a reader is told a search or tag filter found ("3 results", "No matches").
    static QString resultsAnnouncement(qsizetype count);

    // State.
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const QSet<QUuid>& selectedTagIDs() const { return m_selectedTagIDs; }
    void setSelectedTagIDs(const QSet<QUuid>& ids);
    MatchMode matchMode() const { return m_matchMode; }
    void setMatchMode(MatchMode mode);
    const std::optional<QUuid>& activeFolderID() const { return m_activeFolderID; }
    bool showTagPicker() const { return m_showTagPicker; }
    void setShowTagPicker(bool show);
    bool isHiding() const { return m_isHiding; }
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid>& id);
    const std::optional<QUuid>& editingID() const { return m_editingID; }
    void setEditingID(const std::optional<QUuid>& id);
    const std::optional<QUuid>& previewImageID() const { return m_previewImageID; }
    void setPreviewImageID(const std::optional<QUuid>& id);
    bool suggestionFocused() const { return m_suggestionFocused; }
    void setSuggestionFocused(bool focused);
    bool saveFailed() const { return m_saveFailed; }
    bool accessibilityOK() const { return m_accessibilityOK; }
    const std::optional<Focus>& focus() const { return m_focus; }
    void setFocus(const std::optional<Focus>& focus);
    bool inFolderNav() const { return m_inFolderNav; }
    void setInFolderNav(bool on);

    // Derived values.
    const QList<ClipItem>& filteredItems() const;
    std::optional<Folder> activeFolder() const;
    const ClipItem* selectedItem() const;
    bool gridActive() const;
    std::optional<QString> suggestion() const;
    std::optional<QString> suggestionFieldName() const;
    // The suggested value as a classified clip, for the row's suggestion card; kept while the value
    // stays the same.
    std::optional<ClipItem> suggestionItem() const;
    // The history is still being read at launch: until it is in, the row shows no empty message.
    bool historyLoading() const;
    bool showsEmptyState() const;
    QString emptyStateMessage() const;
    RowAnimationKey rowAnimationKey() const;

    // The search and tag filter of one clip; `query` holds the search text in its search form.
    bool matches(const ClipItem& item, const ClipTextMatcher& query) const;
    std::optional<ClipItem> resolveDraggedClip(const QUuid& id) const;
    void reconcileSelection();
    void pruneSelectedTags();
    void refreshAccessibility();

    // What the header's callbacks do.
    void selectFolder(const std::optional<Folder>& folder);
    void createFolder(const QString& name);
    void renameFolder(const Folder& folder, const QString& name);
    void deleteFolder(const Folder& folder);
    void dropItem(const QUuid& clipID, const QUuid& folderID);
    void focusGridFromSearch();
    void reorderFolders(const QList<QUuid>& folderIDs);
    void openSettings();

    void setActiveFolder(const std::optional<Folder>& folder);

    // The cards' own state changes.
    void selectClip(const QUuid& id);
    // The suggestion card takes the selection.
    void selectSuggestion();
    // Pastes the current suggestion into the field the panel opened over (through the application);
    // nothing without a suggestion.
    void activateSuggestion();
    void addTagFilter(const Tag& tag);
    void beginEdit(const QUuid& id);
    void cancelEdit();
    // Ends an edit from outside, as the application quits: the editor commits as it goes, and the
    // keyboard stays where it was.
    void endEdit() { setEditingID(std::nullopt); }

    // What the cards and the keys do to clips, through the stores.
    ClipActions& clipActions() const { return *m_clipActions; }

    // Keyboard and selection. The row does not wrap; the suggestion card stands before the first clip.
    void moveSelection(int step);
    // Along the folder strip: History, then the folders in order; the active folder is the strip's
    // keyboard position.
    void moveFolderFocus(int step);
    void activateSelected();
    void spaceOnSelected();
    void deleteSelected();
    // Undoes the history's last change (in the whole history only) and brings the clip's folder copies
    // back with it.
    void undoLastEdit();
    void beginEditSelected();

    // The image clip the preview shows: searched among the active folder's copies or the whole
    // history, filters aside.
    std::optional<ClipItem> previewItem() const;

    // The routing's view of the panel, given the text editor that has the keyboard, if any.
    PanelKeyState keyState(const std::optional<PanelKeyState::SearchEditor>& search) const;
    // Carries out a routed key action that needs no widget. The search typing and the settings need
    // the view and are its part; false for those and for the actions that only let the event go on.
    bool perform(const PanelKeyAction& action);

    // A scroll over the panel: a detent ticks every 200 points of one gesture, on either axis. Phases
    // are the toolkit's; a wheel without phases (X11 mouse wheels) ticks nothing.
    enum class ScrollPhase { none, began, changed, ended };
    void scrolled(ScrollPhase phase, double deltaX, double deltaY);
    double scrollSinceDetent() const { return m_scrollSinceDetent; }

    // The view came on screen.
    void appear();

    // Whether the event that closed the tag picker was made inside the application; asked when the
    // picker closes. Without it the picker counts as closed from outside.
    std::function<bool()> pickerClosedFromInside;

signals:
    void searchTextChanged();
    void selectedTagIDsChanged();
    void matchModeChanged();
    void activeFolderChanged();
    void showTagPickerChanged();
    void hidingChanged();
    void selectionChanged();
    void editingChanged();
    void previewChanged();
    void suggestionFocusedChanged();
    void saveFailedChanged();
    void accessibilityOKChanged();
    void focusChanged();
    void inFolderNavChanged();
    // The shown clips may differ (a store, the filter or the folder changed).
    void filteredItemsChanged();
    void suggestionChanged();
    void foldersChanged();
    void tagsChanged();
    // The search field's caret goes to the end of its text with nothing selected.
    void searchCaretToEndRequested();

private:
    void observeNotifications();
    void dropFiltered();
    void panelWillShow();
    void panelWillHide();
    void panelDidHide();
    void suggestionSourceChanged();
    void historyCameIn();
    std::optional<QUuid> firstShownID() const;
    // After the folder shown changed: the card row takes the keyboard unless the search field has it.
    void focusGridUnlessSearching();

    PanelEnvironment m_env;
    QString m_searchText;
    QSet<QUuid> m_selectedTagIDs;
    MatchMode m_matchMode = MatchMode::any;
    std::optional<QUuid> m_activeFolderID;
    bool m_showTagPicker = false;
    bool m_isHiding = false;
    std::optional<QUuid> m_selectedID;
    std::optional<QUuid> m_editingID;
    std::optional<QUuid> m_previewImageID;
    bool m_suggestionFocused = false;
    bool m_saveFailed = false;
    bool m_accessibilityOK = true;
    std::optional<Focus> m_focus;
    bool m_inFolderNav = false;

    mutable std::optional<QList<ClipItem>> m_filtered;
    mutable std::optional<QList<QUuid>> m_shownIDs;
    // The clips shown for a query the new one contains: the next filter starts from them.
    mutable std::optional<QList<ClipItem>> m_narrowFrom;
    mutable std::optional<std::pair<QString, ClipItem>> m_suggestionMemo;
    std::vector<NotificationObservation> m_observations;
    std::unique_ptr<ClipActions> m_clipActions;
    double m_scrollSinceDetent = 0;
    // The count of results, said once the typing pauses: not after every letter.
    ScheduledTask m_resultsAnnouncement;
    void announceResultsSoon();
};

} // namespace gloamer
