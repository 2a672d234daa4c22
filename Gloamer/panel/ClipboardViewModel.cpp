#include "panel/ClipboardViewModel.h"

#include "core/AppIconProvider.h"
#include "core/DebugLog.h"
#include "design/Palette.h"
#include "model/TagTokens.h"
#include "panel/ClipActions.h"
#include "panel/PanelActions.h"
#include "panel/SuggestionSource.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Announcer.h"
#include "platform/Haptics.h"
#include "rules/Categorizer.h"
#include "stores/ClipPresentation.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/TagStore.h"

#include <algorithm>
#include <cmath>

namespace gloamer {

ClipboardViewModel::ClipboardViewModel(const PanelEnvironment& environment, QObject* parent)
    : QObject(parent), m_env(environment), m_saveFailed(environment.saveFailed),
      m_clipActions(std::make_unique<ClipActions>(*this))
{
    if (m_env.store) {
        // The shown clips may share the store's list; let go of it before the store changes it, or
        // the change would copy all 10,000 clips first.
        connect(m_env.store, &ClipStore::itemsAboutToChange, this, [this] {
            m_filtered.reset();
            m_narrowFrom.reset();
        });
        connect(m_env.store, &ClipStore::itemsChanged, this, [this] { dropFiltered(); });
        connect(m_env.store, &ClipStore::loaded, this, [this] { historyCameIn(); });
    }
    if (m_env.folderStore)
        connect(m_env.folderStore, &FolderStore::foldersChanged, this, [this] {
            dropFiltered();
            emit foldersChanged();
        });
    if (m_env.tagStore)
        connect(m_env.tagStore, &TagStore::tagsChanged, this, [this] {
            // Tag names are searched, so the shown clips may change with them.
            dropFiltered();
            pruneSelectedTags();
            emit tagsChanged();
        });
    if (m_env.suggestions)
        connect(m_env.suggestions, &SuggestionSource::changed, this, [this] { suggestionSourceChanged(); });
    if (m_env.accessibilityTrust)
        connect(m_env.accessibilityTrust, &AccessibilityTrust::trustChanged, this, [this] { refreshAccessibility(); });
    observeNotifications();
}

ClipboardViewModel::~ClipboardViewModel() = default;

void ClipboardViewModel::observeNotifications()
{
    NotificationCenter* centre = m_env.notifications;
    if (!centre)
        return;
    m_observations.push_back(centre->observe(AppNotification::storeSaveFailed, this, [this](const Notification&) {
        if (m_saveFailed)
            return;
        m_saveFailed = true;
        emit saveFailedChanged();
    }));
    m_observations.push_back(
        centre->observe(AppNotification::panelWillHide, this, [this](const Notification&) { panelWillHide(); }));
    m_observations.push_back(
        centre->observe(AppNotification::panelDidHide, this, [this](const Notification&) { panelDidHide(); }));
    m_observations.push_back(
        centre->observe(AppNotification::panelWillShow, this, [this](const Notification&) { panelWillShow(); }));
    m_observations.push_back(centre->observe(
        AppNotification::accessibilityTrustChanged, this, [this](const Notification&) { refreshAccessibility(); }));
}

// State setters -------------------------------------------------------------------------------------

void ClipboardViewModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    const QString before = ClipTextMatcher::searchForm(m_searchText);
    std::optional<QList<ClipItem>> narrowed;
    // A query that contains the previous one can only show fewer of the clips shown now, so typing
    // filters the current result instead of the whole history. Only in the form the clips are
    // compared in: "e" then a combining acute is "é", which the clips shown for "e" need not hold.
    if (m_filtered && !before.isEmpty() && ClipTextMatcher::searchForm(text).contains(before))
        narrowed = std::move(m_filtered);
    m_searchText = text;
    emit searchTextChanged();
    dropFiltered();
    m_narrowFrom = std::move(narrowed);
    announceResultsSoon();
}

QString ClipboardViewModel::resultsAnnouncement(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("No matches");
    return count == 1 ? QStringLiteral("1 result") : QStringLiteral("%1 results").arg(count);
}

void ClipboardViewModel::announceResultsSoon()
{
    m_resultsAnnouncement.cancel();
    // Without a query or a tag filter the row shows everything: there is no result to tell.
    if (!m_env.announcer || !m_env.scheduler || (m_searchText.trimmed().isEmpty() && m_selectedTagIDs.isEmpty()))
        return;
    m_resultsAnnouncement = m_env.scheduler->runAfter(
        std::chrono::milliseconds(500), [this] { announce(resultsAnnouncement(filteredItems().size())); });
}

void ClipboardViewModel::announce(const QString& text)
{
    // Once the panel hides, the keyboard is back in another window: what the panel does as it goes
    // (an edit in progress is saved) is not said over it.
    if (!m_env.announcer || text.isEmpty() || m_isHiding)
        return;
    if (!m_env.scheduler) {
        announceOutcome(m_env.announcer, text);
        return;
    }
    m_env.scheduler->post(this, [this, text] {
        if (!m_isHiding)
            announceOutcome(m_env.announcer, text);
    });
}

void ClipboardViewModel::setSelectedTagIDs(const QSet<QUuid>& ids)
{
    if (ids == m_selectedTagIDs)
        return;
    m_selectedTagIDs = ids;
    emit selectedTagIDsChanged();
    dropFiltered();
    announceResultsSoon();
}

void ClipboardViewModel::setMatchMode(MatchMode mode)
{
    if (mode == m_matchMode)
        return;
    m_matchMode = mode;
    emit matchModeChanged();
    dropFiltered();
    announceResultsSoon();
}

void ClipboardViewModel::setShowTagPicker(bool show)
{
    if (show == m_showTagPicker)
        return;
    m_showTagPicker = show;
    emit showTagPickerChanged();
    if (show) {
        setSuggestionFocused(false);
        return;
    }
    if (m_isHiding)
        return;
    const bool fromInside = pickerClosedFromInside && pickerClosedFromInside();
    setFocus(Focus::search);
    emit searchCaretToEndRequested();
    if (m_env.actions)
        m_env.actions->tagPickerDidClose(fromInside);
}

void ClipboardViewModel::setSelectedID(const std::optional<QUuid>& id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    emit selectionChanged();
}

void ClipboardViewModel::setEditingID(const std::optional<QUuid>& id)
{
    if (id == m_editingID)
        return;
    m_editingID = id;
    emit editingChanged();
}

void ClipboardViewModel::setPreviewImageID(const std::optional<QUuid>& id)
{
    if (id == m_previewImageID)
        return;
    m_previewImageID = id;
    emit previewChanged();
}

void ClipboardViewModel::setSuggestionFocused(bool focused)
{
    if (focused == m_suggestionFocused)
        return;
    m_suggestionFocused = focused;
    emit suggestionFocusedChanged();
}

void ClipboardViewModel::setFocus(const std::optional<Focus>& focus)
{
    if (focus == m_focus)
        return;
    m_focus = focus;
    if (focus) {
        setInFolderNav(false);
        // Moving to the search field ends an inline edit (the editor commits as it goes away).
        if (*focus == Focus::search && m_editingID)
            setEditingID(std::nullopt);
    }
    emit focusChanged();
}

void ClipboardViewModel::setInFolderNav(bool on)
{
    if (on == m_inFolderNav)
        return;
    m_inFolderNav = on;
    emit inFolderNavChanged();
}

// Derived values -------------------------------------------------------------------------------------

void ClipboardViewModel::dropFiltered()
{
    m_filtered.reset();
    m_shownIDs.reset();
    m_narrowFrom.reset();
    emit filteredItemsChanged();
}

bool ClipboardViewModel::matches(const ClipItem& item, const ClipTextMatcher& query) const
{
    if (!query.isEmpty()) {
        // One matcher serves the whole history, so the query's form and skip table are made once per
        // query, not per field.
        const auto has = [&query](const QString& field) { return query.foundIn(field); };
        // A long clip is searched in its start, as its card shows only its start: a search must not
        // scan a text of hundreds of megabytes on every keystroke.
        const bool inContent = item.content.size() <= searchedContentLength
            ? query.foundIn(item.content)
            : query.foundIn(ClipText::part(item.content, 0, searchedContentLength));
        bool hit = inContent || has(item.label) || has(item.sourceAppName)
            || (item.recognizedText && has(*item.recognizedText));
        if (!hit && m_env.tagStore) {
            for (const QUuid& id : item.tagIDs) {
                const std::optional<Tag> tag = m_env.tagStore->tag(id);
                if (tag && has(tag->name)) {
                    hit = true;
                    break;
                }
            }
        }
        if (!hit)
            return false;
    }
    if (m_selectedTagIDs.isEmpty())
        return true;
    if (m_matchMode == MatchMode::any) {
        for (const QUuid& id : item.tagIDs)
            if (m_selectedTagIDs.contains(id))
                return true;
        return false;
    }
    for (const QUuid& wanted : m_selectedTagIDs)
        if (!item.tagIDs.contains(wanted))
            return false;
    return true;
}

const QList<ClipItem>& ClipboardViewModel::filteredItems() const
{
    if (m_filtered)
        return *m_filtered;
    const std::optional<Folder> folder = activeFolder();
    static const QList<ClipItem> none;
    const QList<ClipItem>& source = m_narrowFrom ? *m_narrowFrom
        : folder                                 ? folder->items
                                                 : (m_env.store ? m_env.store->items() : none);
    QList<ClipItem> shown;
    if (m_searchText.isEmpty() && m_selectedTagIDs.isEmpty()) {
        shown = source; // shares the store's list: nothing is copied
    } else {
        const ClipTextMatcher matcher(m_searchText);
        for (const ClipItem& item : source)
            if (matches(item, matcher))
                shown.append(item);
    }
    m_filtered = std::move(shown);
    m_narrowFrom.reset();
    return *m_filtered;
}

std::optional<Folder> ClipboardViewModel::activeFolder() const
{
    if (!m_activeFolderID || !m_env.folderStore)
        return std::nullopt;
    for (const Folder& folder : m_env.folderStore->folders())
        if (folder.id == *m_activeFolderID)
            return folder;
    return std::nullopt;
}

const ClipItem* ClipboardViewModel::selectedItem() const
{
    if (!m_selectedID)
        return nullptr;
    for (const ClipItem& item : filteredItems())
        if (item.id == *m_selectedID)
            return &item;
    return nullptr;
}

bool ClipboardViewModel::gridActive() const
{
    return m_focus != Focus::search && !m_inFolderNav;
}

std::optional<QString> ClipboardViewModel::suggestion() const
{
    return m_env.suggestions ? m_env.suggestions->currentSuggestion() : std::nullopt;
}

std::optional<QString> ClipboardViewModel::suggestionFieldName() const
{
    return m_env.suggestions ? m_env.suggestions->currentSuggestionFieldName() : std::nullopt;
}

std::optional<ClipItem> ClipboardViewModel::suggestionItem() const
{
    const std::optional<QString> value = suggestion();
    if (!value)
        return std::nullopt;
    if (!m_suggestionMemo || m_suggestionMemo->first != *value)
        m_suggestionMemo.emplace(*value, Categorizer::classify(*value, QString(), std::nullopt));
    return m_suggestionMemo->second;
}

bool ClipboardViewModel::historyLoading() const
{
    return m_env.store && !m_env.store->isLoaded();
}

bool ClipboardViewModel::showsEmptyState() const
{
    // A history still decoding is not an empty one: the row waits for it. A folder's clips are in.
    if (historyLoading() && !activeFolder())
        return false;
    return filteredItems().isEmpty() && !suggestion();
}

void ClipboardViewModel::historyCameIn()
{
    // A store whose file held nothing it could use changes no items, yet the row may now be empty.
    dropFiltered();
    // A panel shown before the history was in starts at its first card once the cards are there, as
    // a later show does, unless the user has moved on from where the show left them.
    if (!m_selectedID && m_focus == Focus::grid && !m_suggestionFocused)
        setSelectedID(firstShownID());
}

QString ClipboardViewModel::emptyStateMessage() const
{
    if (activeFolder())
        return QStringLiteral("This folder is empty - drag clips onto it");
    if (!m_env.store || m_env.store->items().isEmpty())
        return QStringLiteral("Copy something to get started");
    return QStringLiteral("No matches");
}

ClipboardViewModel::RowAnimationKey ClipboardViewModel::rowAnimationKey() const
{
    if (!m_shownIDs) {
        const QList<ClipItem>& items = filteredItems();
        QList<QUuid> ids;
        ids.reserve(items.size());
        for (const ClipItem& item : items)
            ids.append(item.id);
        m_shownIDs = std::move(ids);
    }
    return RowAnimationKey{*m_shownIDs, suggestion().has_value()};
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
    if (m_env.store)
        if (const ClipItem* clip = m_env.store->find(id))
            return *clip;
    if (m_env.folderStore)
        for (const Folder& folder : m_env.folderStore->folders())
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
    if (!m_env.tagStore)
        return;
    const QSet<QUuid> pruned = TagTokenInput::pruned(m_selectedTagIDs, m_env.tagStore->tags());
    if (pruned != m_selectedTagIDs)
        setSelectedTagIDs(pruned);
}

void ClipboardViewModel::refreshAccessibility()
{
    const bool trusted = m_env.accessibilityTrust ? m_env.accessibilityTrust->isTrusted() : false;
    if (!trusted)
        DebugLog::shared().warn(QStringLiteral("permissions"),
            QStringLiteral("accessibility not trusted - paste-on-activate + suggestions disabled"));
    if (trusted == m_accessibilityOK)
        return;
    m_accessibilityOK = trusted;
    emit accessibilityOKChanged();
}

void ClipboardViewModel::setActiveFolder(const std::optional<Folder>& folder)
{
    const std::optional<QUuid> id = folder ? std::optional<QUuid>(folder->id) : std::nullopt;
    if (id != m_activeFolderID) {
        m_activeFolderID = id;
        emit activeFolderChanged();
        dropFiltered();
    }
    setSelectedID(std::nullopt);
    reconcileSelection();
}

void ClipboardViewModel::selectFolder(const std::optional<Folder>& folder)
{
    setActiveFolder(folder);
    focusGridUnlessSearching();
}

void ClipboardViewModel::createFolder(const QString& name)
{
    if (!m_env.folderStore)
        return;
    const Folder folder = m_env.folderStore->add(name, Palette::tagColorHex(m_env.folderStore->folders().size()));
    setActiveFolder(folder);
    focusGridUnlessSearching();
}

void ClipboardViewModel::focusGridUnlessSearching()
{
    // A search field that holds the keyboard keeps it when another folder is shown: its text stays on
    // screen with its caret, and the next BackSpace or Return is meant for it, not for a card the
    // folder change selected.
    if (m_focus == Focus::search) {
        emit searchCaretToEndRequested();
        return;
    }
    setFocus(Focus::grid);
}

void ClipboardViewModel::renameFolder(const Folder& folder, const QString& name)
{
    if (m_env.folderStore)
        m_env.folderStore->rename(folder.id, name);
}

void ClipboardViewModel::deleteFolder(const Folder& folder)
{
    if (!m_env.folderStore)
        return;
    if (m_activeFolderID == folder.id) {
        m_activeFolderID.reset();
        emit activeFolderChanged();
        dropFiltered();
    }
    m_env.folderStore->remove(folder.id);
    reconcileSelection();
}

void ClipboardViewModel::dropItem(const QUuid& clipID, const QUuid& folderID)
{
    const std::optional<ClipItem> clip = resolveDraggedClip(clipID);
    if (clip && m_env.folderStore)
        m_env.folderStore->addItem(*clip, folderID);
}

void ClipboardViewModel::focusGridFromSearch()
{
    setFocus(Focus::grid);
    if (!selectedItem())
        setSelectedID(firstShownID());
}

void ClipboardViewModel::reorderFolders(const QList<QUuid>& folderIDs)
{
    if (m_env.folderStore)
        m_env.folderStore->setOrder(folderIDs);
}

void ClipboardViewModel::openSettings()
{
    if (m_env.actions)
        m_env.actions->showSettings();
}

void ClipboardViewModel::selectClip(const QUuid& id)
{
    setEditingID(std::nullopt);
    // A clip chosen with the pointer takes the selection from the suggestion card too, or two cards
    // would show selected and Return would paste the suggestion.
    setSuggestionFocused(false);
    setSelectedID(id);
    setFocus(Focus::grid);
}

void ClipboardViewModel::beginEdit(const QUuid& id)
{
    setSuggestionFocused(false);
    setSelectedID(id);
    setEditingID(id);
    setFocus(std::nullopt);
}

void ClipboardViewModel::cancelEdit()
{
    setEditingID(std::nullopt);
    setFocus(Focus::grid);
}

void ClipboardViewModel::addTagFilter(const Tag& tag)
{
    QSet<QUuid> ids = m_selectedTagIDs;
    ids.insert(tag.id);
    setSelectedTagIDs(ids);
}

// Keyboard and selection ------------------------------------------------------------------------------

void ClipboardViewModel::moveSelection(int step)
{
    if (m_editingID)
        return;
    const QList<ClipItem>& items = filteredItems();
    const bool hasSuggestion = suggestion().has_value();
    if (m_suggestionFocused) {
        if (step >= 1 && !items.isEmpty()) {
            setSuggestionFocused(false);
            setSelectedID(items.front().id);
        }
        return;
    }
    if (items.isEmpty()) {
        if (hasSuggestion)
            setSuggestionFocused(true);
        return;
    }
    qsizetype index = -1;
    if (m_selectedID)
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].id == *m_selectedID) {
                index = i;
                break;
            }
    if (index < 0) {
        setSelectedID(items.front().id);
        return;
    }
    if (step < 0 && index == 0 && hasSuggestion) {
        setSuggestionFocused(true);
        setSelectedID(std::nullopt);
        return;
    }
    const qsizetype target = std::clamp<qsizetype>(index + step, 0, items.size() - 1);
    setSelectedID(items[target].id);
}

void ClipboardViewModel::moveFolderFocus(int step)
{
    const QList<Folder> folders = m_env.folderStore ? m_env.folderStore->folders() : QList<Folder>();
    std::optional<qsizetype> current;
    if (!m_activeFolderID) {
        current = 0;
    } else {
        for (qsizetype i = 0; i < folders.size(); ++i)
            if (folders[i].id == *m_activeFolderID)
                current = i + 1;
    }
    const bool atHistory = !current || *current == 0;
    if (atHistory && step < 0) {
        setInFolderNav(false);
        setFocus(Focus::search);
        return;
    }
    const qsizetype position = current.value_or(0);
    const qsizetype target = position + step;
    if (target < 0) {
        if (position != 0)
            setActiveFolder(std::nullopt);
        return;
    }
    const qsizetype clamped = std::min<qsizetype>(target, folders.size());
    if (clamped == position)
        return;
    setActiveFolder(clamped == 0 ? std::nullopt : std::optional<Folder>(folders[clamped - 1]));
}

void ClipboardViewModel::activateSelected()
{
    if (m_editingID)
        return;
    if (m_suggestionFocused) {
        activateSuggestion();
        return;
    }
    if (const ClipItem* item = selectedItem())
        m_clipActions->activate(ClipItem(*item));
}

void ClipboardViewModel::spaceOnSelected()
{
    if (m_editingID)
        return;
    const ClipItem* item = selectedItem();
    if (!item || m_suggestionFocused)
        return;
    if (item->renderType == RenderType::image) {
        setPreviewImageID(m_previewImageID == item->id ? std::nullopt : std::optional<QUuid>(item->id));
        return;
    }
    beginEditSelected();
}

void ClipboardViewModel::deleteSelected()
{
    if (m_editingID)
        return;
    if (const ClipItem* item = selectedItem())
        m_clipActions->remove(ClipItem(*item));
}

void ClipboardViewModel::undoLastEdit()
{
    if (m_activeFolderID || !m_env.store)
        return;
    if (m_env.store->undoDepth() == 0) {
        reconcileSelection();
        return;
    }
    // A deleted clip comes back under its own id; the store names only a clip whose earlier value
    // came back, so the one that returned is the id that was missing.
    QSet<QUuid> before;
    for (const ClipItem& item : m_env.store->items())
        before.insert(item.id);
    std::optional<QUuid> restoredID = m_env.store->undo();
    if (restoredID)
        if (const ClipItem* restored = m_env.store->find(*restoredID); restored && m_env.folderStore) {
            const ClipItem value = *restored;
            m_env.folderStore->updateItemEverywhere(*restoredID, [&value](ClipItem& copy) { copy = value; });
        }
    if (!restoredID)
        for (const ClipItem& item : m_env.store->items())
            if (!before.contains(item.id)) {
                restoredID = item.id;
                break;
            }
    const ClipItem* restored = restoredID ? m_env.store->find(*restoredID) : nullptr;
    const bool shown = restored
        && std::any_of(filteredItems().cbegin(), filteredItems().cend(),
            [&](const ClipItem& item) { return item.id == *restoredID; });
    // The clip that came back is the one chosen, so the keys act on it next.
    if (shown)
        setSelectedID(restoredID);
    else
        reconcileSelection();
    if (restored)
        announce(QStringLiteral("Restored, ") + ClipPresentation::headline(*restored));
}

void ClipboardViewModel::beginEditSelected()
{
    if (m_editingID || !m_selectedID)
        return;
    setEditingID(m_selectedID);
    setFocus(std::nullopt);
}

std::optional<ClipItem> ClipboardViewModel::previewItem() const
{
    if (!m_previewImageID)
        return std::nullopt;
    if (const std::optional<Folder> folder = activeFolder()) {
        for (const ClipItem& item : folder->items)
            if (item.id == *m_previewImageID)
                return item;
        return std::nullopt;
    }
    if (m_env.store)
        if (const ClipItem* item = m_env.store->find(*m_previewImageID))
            return *item;
    return std::nullopt;
}

PanelKeyState ClipboardViewModel::keyState(const std::optional<PanelKeyState::SearchEditor>& search) const
{
    PanelKeyState state;
    state.isEditing = m_editingID.has_value();
    state.isPreviewOpen = m_previewImageID.has_value();
    state.inFolderNav = m_inFolderNav;
    // While a card is edited its text editor has the keyboard, and that is no search.
    if (!m_editingID)
        state.search = search;
    state.searchText = m_searchText;
    const QList<Tag> tags = m_env.tagStore ? m_env.tagStore->tags() : QList<Tag>();
    state.hasTags = !tags.isEmpty();
    state.hasTokens = TagTokenInput::lastToken(m_selectedTagIDs, tags).has_value();
    return state;
}

bool ClipboardViewModel::perform(const PanelKeyAction& action)
{
    using Kind = PanelKeyAction::Kind;
    switch (action.kind) {
    case Kind::moveSelection:
        moveSelection(action.step);
        return true;
    case Kind::swallow:
        return true;
    case Kind::closePreview:
        setPreviewImageID(std::nullopt);
        return true;
    case Kind::folderLeft:
        moveFolderFocus(-1);
        return true;
    case Kind::folderRight:
        moveFolderFocus(+1);
        return true;
    case Kind::foldersToGrid:
        setInFolderNav(false);
        focusGridFromSearch();
        return true;
    case Kind::foldersToSearch:
        setInFolderNav(false);
        setFocus(Focus::search);
        return true;
    case Kind::leaveFolders:
        setInFolderNav(false);
        return false;
    case Kind::openTagPicker:
        setShowTagPicker(true);
        return true;
    case Kind::enterFolders:
        setInFolderNav(true);
        setFocus(std::nullopt);
        return true;
    case Kind::removeLastTagToken:
        if (m_env.tagStore)
            if (const std::optional<Tag> last = TagTokenInput::lastToken(m_selectedTagIDs, m_env.tagStore->tags())) {
                QSet<QUuid> ids = m_selectedTagIDs;
                ids.remove(last->id);
                setSelectedTagIDs(ids);
            }
        return true;
    case Kind::activateSelected:
        activateSelected();
        return true;
    case Kind::spaceOnSelected:
        spaceOnSelected();
        return true;
    case Kind::deleteSelected:
        deleteSelected();
        return true;
    case Kind::undoLastEdit:
        undoLastEdit();
        return true;
    case Kind::typeIntoSearch:
    case Kind::openSettings:
    case Kind::passThrough:
        return false;
    }
    return false;
}

void ClipboardViewModel::scrolled(ScrollPhase phase, double deltaX, double deltaY)
{
    static const QString category = QStringLiteral("haptics");
    static constexpr double detent = 200;
    if (phase == ScrollPhase::began) {
        m_scrollSinceDetent = 0;
        DebugLog::shared().debug(category, [] { return QStringLiteral("scroll gesture began"); });
        return;
    }
    if (phase != ScrollPhase::changed)
        return;
    m_scrollSinceDetent += std::abs(deltaY) > std::abs(deltaX) ? deltaY : deltaX;
    while (std::abs(m_scrollSinceDetent) >= detent) {
        m_scrollSinceDetent -= std::copysign(detent, m_scrollSinceDetent);
        DebugLog::shared().debug(category, [] { return QStringLiteral("scroll detent"); });
        if (m_env.haptics)
            m_env.haptics->levelChange();
    }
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
    if (m_isHiding) {
        m_isHiding = false;
        emit hidingChanged();
    }
    setSearchText(QString());
    pruneSelectedTags();
    // Applications installed since the last show get their icon looked up again.
    if (m_env.icons)
        m_env.icons->forgetIconMisses();
    refreshAccessibility();
    setSelectedID(firstShownID());
    setFocus(Focus::grid);
    // Clearing the last search and the tags deleted meanwhile is not a search: the panel opens on its
    // first card, which is what a reader hears.
    m_resultsAnnouncement.cancel();
}

void ClipboardViewModel::panelWillHide()
{
    if (!m_isHiding) {
        m_isHiding = true;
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
    if (!m_activeFolderID)
        return;
    m_activeFolderID.reset();
    emit activeFolderChanged();
    dropFiltered();
}

void ClipboardViewModel::selectSuggestion()
{
    setSuggestionFocused(true);
    setSelectedID(std::nullopt);
    setFocus(Focus::grid);
}

void ClipboardViewModel::activateSuggestion()
{
    const std::optional<QString> value = suggestion();
    if (!value || !m_env.actions)
        return;
    m_env.actions->recordAndPaste(*value);
}

void ClipboardViewModel::suggestionSourceChanged()
{
    emit suggestionChanged();
    if (!suggestion() && m_suggestionFocused) {
        setSuggestionFocused(false);
        setFocus(Focus::grid);
        reconcileSelection();
    }
}

} // namespace gloamer
