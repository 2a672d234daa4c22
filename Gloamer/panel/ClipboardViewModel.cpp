#include "panel/ClipboardViewModel.h"

#include "core/AppIconProvider.h"
#include "core/DebugLog.h"
#include "design/Palette.h"
#include "model/TagTokens.h"
#include "panel/PanelActions.h"
#include "panel/SuggestionSource.h"
#include "platform/AccessibilityTrust.h"
#include "rules/Categorizer.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/TagStore.h"

namespace gloamer {

ClipboardViewModel::ClipboardViewModel(const PanelEnvironment& environment, QObject* parent)
    : QObject(parent)
    , env_(environment)
{
    if (env_.store)
        connect(env_.store, &ClipStore::itemsChanged, this, [this] { dropFiltered(); });
    if (env_.folderStore)
        connect(env_.folderStore, &FolderStore::foldersChanged, this, [this] {
            dropFiltered();
            emit foldersChanged();
        });
    if (env_.tagStore)
        connect(env_.tagStore, &TagStore::tagsChanged, this, [this] {
            // Tag names are searched, so the shown clips may change with them.
            dropFiltered();
            pruneSelectedTags();
            emit tagsChanged();
        });
    if (env_.suggestions)
        connect(env_.suggestions, &SuggestionSource::changed, this, [this] { suggestionSourceChanged(); });
    if (env_.accessibilityTrust)
        connect(env_.accessibilityTrust, &AccessibilityTrust::trustChanged, this, [this] { refreshAccessibility(); });
    observeNotifications();
}

ClipboardViewModel::~ClipboardViewModel() = default;

void ClipboardViewModel::observeNotifications()
{
    NotificationCenter* centre = env_.notifications;
    if (!centre)
        return;
    observations_.push_back(centre->observe(AppNotification::storeSaveFailed, this, [this](const Notification&) {
        if (saveFailed_)
            return;
        saveFailed_ = true;
        emit saveFailedChanged();
    }));
    observations_.push_back(
        centre->observe(AppNotification::panelWillHide, this, [this](const Notification&) { panelWillHide(); }));
    observations_.push_back(
        centre->observe(AppNotification::panelDidHide, this, [this](const Notification&) { panelDidHide(); }));
    observations_.push_back(
        centre->observe(AppNotification::panelWillShow, this, [this](const Notification&) { panelWillShow(); }));
    observations_.push_back(centre->observe(AppNotification::accessibilityTrustChanged, this,
                                            [this](const Notification&) { refreshAccessibility(); }));
}

// State setters -------------------------------------------------------------------------------------

void ClipboardViewModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    const QString before = searchText_.toLower();
    std::optional<QList<ClipItem>> narrowed;
    // A query that contains the previous one can only show fewer of the clips shown now, so typing
    // filters the current result instead of the whole history.
    if (filtered_ && !before.isEmpty() && text.toLower().contains(before))
        narrowed = std::move(filtered_);
    searchText_ = text;
    emit searchTextChanged();
    dropFiltered();
    narrowFrom_ = std::move(narrowed);
}

void ClipboardViewModel::setSelectedTagIDs(const QSet<QUuid>& ids)
{
    if (ids == selectedTagIDs_)
        return;
    selectedTagIDs_ = ids;
    emit selectedTagIDsChanged();
    dropFiltered();
}

void ClipboardViewModel::setMatchMode(MatchMode mode)
{
    if (mode == matchMode_)
        return;
    matchMode_ = mode;
    emit matchModeChanged();
    dropFiltered();
}

void ClipboardViewModel::setShowTagPicker(bool show)
{
    if (show == showTagPicker_)
        return;
    showTagPicker_ = show;
    emit showTagPickerChanged();
    if (show) {
        setSuggestionFocused(false);
        return;
    }
    if (isHiding_)
        return;
    const bool fromInside = pickerClosedFromInside && pickerClosedFromInside();
    setFocus(Focus::search);
    emit searchCaretToEndRequested();
    if (env_.actions)
        env_.actions->tagPickerDidClose(fromInside);
}

void ClipboardViewModel::setSelectedID(const std::optional<QUuid>& id)
{
    if (id == selectedID_)
        return;
    selectedID_ = id;
    emit selectionChanged();
}

void ClipboardViewModel::setEditingID(const std::optional<QUuid>& id)
{
    if (id == editingID_)
        return;
    editingID_ = id;
    emit editingChanged();
}

void ClipboardViewModel::setPreviewImageID(const std::optional<QUuid>& id)
{
    if (id == previewImageID_)
        return;
    previewImageID_ = id;
    emit previewChanged();
}

void ClipboardViewModel::setSuggestionFocused(bool focused)
{
    if (focused == suggestionFocused_)
        return;
    suggestionFocused_ = focused;
    emit suggestionFocusedChanged();
}

void ClipboardViewModel::setFocus(const std::optional<Focus>& focus)
{
    if (focus == focus_)
        return;
    focus_ = focus;
    if (focus) {
        setInFolderNav(false);
        // Moving to the search field ends an inline edit (the editor commits as it goes away).
        if (*focus == Focus::search && editingID_)
            setEditingID(std::nullopt);
    }
    emit focusChanged();
}

void ClipboardViewModel::setInFolderNav(bool on)
{
    if (on == inFolderNav_)
        return;
    inFolderNav_ = on;
    emit inFolderNavChanged();
}

// Derived values -------------------------------------------------------------------------------------

void ClipboardViewModel::dropFiltered()
{
    filtered_.reset();
    shownIDs_.reset();
    narrowFrom_.reset();
    emit filteredItemsChanged();
}

bool ClipboardViewModel::matches(const ClipItem& item, const QString& query) const
{
    if (!query.isEmpty()) {
        // Qt compares case-folded; the query is lower-cased already, as the fields are in effect.
        const auto has = [&query](const QString& field) { return field.contains(query, Qt::CaseInsensitive); };
        bool hit = has(item.content) || has(item.label) || has(item.sourceAppName)
                   || (item.recognizedText && has(*item.recognizedText));
        if (!hit && env_.tagStore) {
            for (const QUuid& id : item.tagIDs) {
                const std::optional<Tag> tag = env_.tagStore->tag(id);
                if (tag && has(tag->name)) {
                    hit = true;
                    break;
                }
            }
        }
        if (!hit)
            return false;
    }
    if (selectedTagIDs_.isEmpty())
        return true;
    if (matchMode_ == MatchMode::any) {
        for (const QUuid& id : item.tagIDs)
            if (selectedTagIDs_.contains(id))
                return true;
        return false;
    }
    for (const QUuid& wanted : selectedTagIDs_)
        if (!item.tagIDs.contains(wanted))
            return false;
    return true;
}

const QList<ClipItem>& ClipboardViewModel::filteredItems() const
{
    if (filtered_)
        return *filtered_;
    const QString query = searchText_.toLower();
    const std::optional<Folder> folder = activeFolder();
    static const QList<ClipItem> none;
    const QList<ClipItem>& source = narrowFrom_ ? *narrowFrom_
                                    : folder    ? folder->items
                                                : (env_.store ? env_.store->items() : none);
    QList<ClipItem> shown;
    if (query.isEmpty() && selectedTagIDs_.isEmpty()) {
        shown = source; // shares the store's list: nothing is copied
    } else {
        for (const ClipItem& item : source)
            if (matches(item, query))
                shown.append(item);
    }
    filtered_ = std::move(shown);
    narrowFrom_.reset();
    return *filtered_;
}

std::optional<Folder> ClipboardViewModel::activeFolder() const
{
    if (!activeFolderID_ || !env_.folderStore)
        return std::nullopt;
    for (const Folder& folder : env_.folderStore->folders())
        if (folder.id == *activeFolderID_)
            return folder;
    return std::nullopt;
}

const ClipItem* ClipboardViewModel::selectedItem() const
{
    if (!selectedID_)
        return nullptr;
    for (const ClipItem& item : filteredItems())
        if (item.id == *selectedID_)
            return &item;
    return nullptr;
}

bool ClipboardViewModel::gridActive() const
{
    return focus_ != Focus::search && !inFolderNav_;
}

std::optional<QString> ClipboardViewModel::suggestion() const
{
    return env_.suggestions ? env_.suggestions->currentSuggestion() : std::nullopt;
}

std::optional<QString> ClipboardViewModel::suggestionFieldName() const
{
    return env_.suggestions ? env_.suggestions->currentSuggestionFieldName() : std::nullopt;
}

std::optional<ClipItem> ClipboardViewModel::suggestionItem() const
{
    const std::optional<QString> value = suggestion();
    if (!value)
        return std::nullopt;
    if (!suggestionMemo_ || suggestionMemo_->first != *value)
        suggestionMemo_.emplace(*value, Categorizer::classify(*value, QString(), std::nullopt));
    return suggestionMemo_->second;
}

bool ClipboardViewModel::showsEmptyState() const
{
    return filteredItems().isEmpty() && !suggestion();
}

QString ClipboardViewModel::emptyStateMessage() const
{
    if (activeFolder())
        return QStringLiteral("This folder is empty - drag clips onto it");
    if (!env_.store || env_.store->items().isEmpty())
        return QStringLiteral("Copy something to get started");
    return QStringLiteral("No matches");
}

ClipboardViewModel::RowAnimationKey ClipboardViewModel::rowAnimationKey() const
{
    if (!shownIDs_) {
        const QList<ClipItem>& items = filteredItems();
        QList<QUuid> ids;
        ids.reserve(items.size());
        for (const ClipItem& item : items)
            ids.append(item.id);
        shownIDs_ = std::move(ids);
    }
    return RowAnimationKey{*shownIDs_, suggestion().has_value()};
}

std::optional<QUuid> ClipboardViewModel::firstShownID() const
{
    const QList<ClipItem>& items = filteredItems();
    if (items.isEmpty())
        return std::nullopt;
    return items.front().id;
}

// Actions ----------------------------------------------------------------------------------------------

std::optional<ClipItem> ClipboardViewModel::resolveDraggedClip(const QUuid& id) const
{
    if (env_.store)
        if (const ClipItem* clip = env_.store->find(id))
            return *clip;
    if (env_.folderStore)
        for (const Folder& folder : env_.folderStore->folders())
            for (const ClipItem& item : folder.items)
                if (item.id == id)
                    return item;
    return std::nullopt;
}

void ClipboardViewModel::reconcileSelection()
{
    if (selectedItem())
        return;
    setSelectedID(firstShownID());
}

void ClipboardViewModel::pruneSelectedTags()
{
    if (!env_.tagStore)
        return;
    const QSet<QUuid> pruned = TagTokenInput::pruned(selectedTagIDs_, env_.tagStore->tags());
    if (pruned != selectedTagIDs_)
        setSelectedTagIDs(pruned);
}

void ClipboardViewModel::refreshAccessibility()
{
    const bool trusted = env_.accessibilityTrust ? env_.accessibilityTrust->isTrusted() : false;
    if (!trusted)
        DebugLog::shared().warn(QStringLiteral("permissions"),
                                QStringLiteral("accessibility not trusted - paste-on-activate + suggestions disabled"));
    if (trusted == accessibilityOK_)
        return;
    accessibilityOK_ = trusted;
    emit accessibilityOKChanged();
}

void ClipboardViewModel::setActiveFolder(const std::optional<Folder>& folder)
{
    const std::optional<QUuid> id = folder ? std::optional<QUuid>(folder->id) : std::nullopt;
    if (id != activeFolderID_) {
        activeFolderID_ = id;
        emit activeFolderChanged();
        dropFiltered();
    }
    setSelectedID(std::nullopt);
    reconcileSelection();
}

void ClipboardViewModel::selectFolder(const std::optional<Folder>& folder)
{
    setActiveFolder(folder);
    setFocus(Focus::grid);
}

void ClipboardViewModel::createFolder(const QString& name)
{
    if (!env_.folderStore)
        return;
    const Folder folder = env_.folderStore->add(name, Palette::tagColorHex(env_.folderStore->folders().size()));
    setActiveFolder(folder);
    setFocus(Focus::grid);
}

void ClipboardViewModel::renameFolder(const Folder& folder, const QString& name)
{
    if (env_.folderStore)
        env_.folderStore->rename(folder.id, name);
}

void ClipboardViewModel::deleteFolder(const Folder& folder)
{
    if (!env_.folderStore)
        return;
    if (activeFolderID_ == folder.id) {
        activeFolderID_.reset();
        emit activeFolderChanged();
        dropFiltered();
    }
    env_.folderStore->remove(folder.id);
    reconcileSelection();
}

void ClipboardViewModel::dropItem(const QUuid& clipID, const QUuid& folderID)
{
    const std::optional<ClipItem> clip = resolveDraggedClip(clipID);
    if (clip && env_.folderStore)
        env_.folderStore->addItem(*clip, folderID);
}

void ClipboardViewModel::focusGridFromSearch()
{
    setFocus(Focus::grid);
    if (!selectedItem())
        setSelectedID(firstShownID());
}

void ClipboardViewModel::reorderFolders(const QList<QUuid>& folderIDs)
{
    if (env_.folderStore)
        env_.folderStore->setOrder(folderIDs);
}

void ClipboardViewModel::openSettings()
{
    if (env_.actions)
        env_.actions->showSettings();
}

void ClipboardViewModel::selectClip(const QUuid& id)
{
    setEditingID(std::nullopt);
    setSelectedID(id);
    setFocus(Focus::grid);
}

void ClipboardViewModel::addTagFilter(const Tag& tag)
{
    QSet<QUuid> ids = selectedTagIDs_;
    ids.insert(tag.id);
    setSelectedTagIDs(ids);
}

// Lifecycle ----------------------------------------------------------------------------------------------

void ClipboardViewModel::appear()
{
    refreshAccessibility();
    setSelectedID(firstShownID());
    setFocus(Focus::grid);
}

void ClipboardViewModel::panelWillShow()
{
    if (isHiding_) {
        isHiding_ = false;
        emit hidingChanged();
    }
    setSearchText(QString());
    pruneSelectedTags();
    // Applications installed since the last show get their icon looked up again.
    if (env_.icons)
        env_.icons->forgetIconMisses();
    refreshAccessibility();
    setSelectedID(firstShownID());
    setFocus(Focus::grid);
}

void ClipboardViewModel::panelWillHide()
{
    if (!isHiding_) {
        isHiding_ = true;
        emit hidingChanged();
    }
    setPreviewImageID(std::nullopt);
    setEditingID(std::nullopt);
    setShowTagPicker(false);
    setSuggestionFocused(false);
    setInFolderNav(false);
    setFocus(Focus::grid);
}

void ClipboardViewModel::panelDidHide()
{
    if (!activeFolderID_)
        return;
    activeFolderID_.reset();
    emit activeFolderChanged();
    dropFiltered();
}

void ClipboardViewModel::suggestionSourceChanged()
{
    emit suggestionChanged();
    if (!suggestion() && suggestionFocused_) {
        setSuggestionFocused(false);
        setFocus(Focus::grid);
        reconcileSelection();
    }
}

} // namespace gloamer
