#include <gtest/gtest.h>

#include <QSignalSpy>

#include "panel/ClipActions.h"
#include "panel/ClipboardViewModel.h"
#include "panel/PanelTestWorld.h"
#include "stores/ClipPresentation.h"
#include "support/LogCapture.h"

using namespace gloamer;
using namespace gloamer::test;
using Focus = ClipboardViewModel::Focus;

namespace {

QStringList contents(const QList<ClipItem>& items)
{
    QStringList out;
    for (const ClipItem& item : items)
        out.append(item.content);
    return out;
}

class ClipboardViewModelTest : public ::testing::Test {
protected:
    PanelTestWorld world;
    ClipboardViewModel model{world.environment()};
};

TEST_F(ClipboardViewModelTest, FilterBySearchTextAndTags)
{
    const Tag work = world.tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
    const Tag home = world.tags.add(QStringLiteral("Home"), QStringLiteral("ff6482"));
    const Tag extra = world.tags.add(QStringLiteral("Extra"), QStringLiteral("30d158"));
    ClipItem plain = clip(QStringLiteral("xabcx"));
    ClipItem titled = clip(QStringLiteral("zzz"));
    titled.customLabel = QStringLiteral("Invoice");
    ClipItem scanned = clip(QStringLiteral("img:1:ff"), QStringLiteral("Image"));
    scanned.recognizedText = QStringLiteral("Receipt total");
    ClipItem onlyWork = clip(QStringLiteral("first"));
    onlyWork.tagIDs = {work.id};
    ClipItem allThree = clip(QStringLiteral("second"));
    allThree.tagIDs = {work.id, home.id, extra.id};
    ClipItem spaced = clip(QStringLiteral("ab cd"));
    world.addClips({plain, titled, scanned, onlyWork, allThree, spaced});

    struct Case {
        QString search;
        QSet<QUuid> tags;
        MatchMode mode;
        QStringList shown;
    };
    const QStringList everything{"xabcx", "zzz", "img:1:ff", "first", "second", "ab cd"};
    const Case cases[] = {
        {"", {}, MatchMode::any, everything},
        {"ABC", {}, MatchMode::any, {"xabcx"}}, // both sides lower-cased
        {" cd", {}, MatchMode::any, {"ab cd"}}, // the blank belongs to the query
        {"abc ", {}, MatchMode::any, {}},
        {"invoice", {}, MatchMode::any, {}}, // custom title is not searched
        {"receipt", {}, MatchMode::any, {"img:1:ff"}}, // recognised text is
        {"work", {}, MatchMode::any, {"first", "second"}}, // and tag names are
        {"editor", {}, MatchMode::any, everything}, // source application
        {"", {work.id, home.id}, MatchMode::any, {"first", "second"}},
        {"", {work.id, home.id}, MatchMode::all, {"second"}},
        {"sec", {work.id}, MatchMode::all, {"second"}},
    };
    for (const Case& c : cases) {
        model.setSearchText(c.search);
        model.setSelectedTagIDs(c.tags);
        model.setMatchMode(c.mode);
        EXPECT_EQ(contents(model.filteredItems()), c.shown) << c.search.toStdString() << " mode " << int(c.mode);
    }
}

// A search looks through the start of a long clip, as its card shows, not through all of it: a text
// of hundreds of megabytes would otherwise be read through at every keystroke.
TEST_F(ClipboardViewModelTest, ALongClipIsSearchedInItsStart)
{
    const qsizetype length = ClipboardViewModel::searchedContentLength;
    const QString filler(length, u'x');
    // Held as Latin-1, and (with one character beyond it) as UTF-16.
    const ClipItem latin1 = clip(QStringLiteral("caf\u00e9 start ") + filler + QStringLiteral(" deep end"));
    const ClipItem wide = clip(QStringLiteral("\u20ac caf\u00e9 start ") + filler + QStringLiteral(" deep end"));
    // And cut between the halves of a pair, which the start then ends with one of.
    QString split = QStringLiteral("\u20ac caf\u00e9 start ");
    split += QString(length - 1 - split.size(), u'x') + QStringLiteral("\U0001f642 deep end");
    ASSERT_TRUE(split.at(length - 1).isHighSurrogate());
    ASSERT_TRUE(latin1.content.isLatin1());
    ASSERT_FALSE(wide.content.isLatin1());
    for (const ClipItem& item : {latin1, wide, clip(split)}) {
        SCOPED_TRACE(item.content.isLatin1() ? "Latin-1" : "UTF-16");
        world.store.clear();
        world.addClips({item});
        for (const char* found : {"start", "CAF\u00c9 start"}) {
            model.setSearchText(QString::fromUtf8(found));
            EXPECT_EQ(model.filteredItems().size(), 1) << found;
        }
        model.setSearchText(QStringLiteral("deep end"));
        EXPECT_TRUE(model.filteredItems().isEmpty()) << "found beyond the start";
    }
}

// A word typed as it stands in a clip finds it, whatever its script: both sides lower-cased alike and
// in one normal form, so "\u0130" (which lower-cases to "i" and a dot above) and an accent copied
// decomposed are found; typed a character at a time, each step shows what that query alone shows. The
// clip's text stays as it was copied.
TEST_F(ClipboardViewModelTest, AWordTypedAsItStandsFindsItsClip)
{
    const QString decomposed = QStringLiteral("Cafe\u0301 de Flore, Jose\u0301 Mari\u0301a");
    const QString composed = QStringLiteral("Caf\u00e9 au lait");
    const QString istanbul = QStringLiteral("\u0130stanbul'da bulu\u015fal\u0131m");
    const QString sale = QStringLiteral("B\u00dcY\u00dcK \u0130ND\u0130R\u0130M");
    const QString greek = QStringLiteral("\u039f\u0394\u039f\u03a3\u0391\u03a3");
    const QString thumb = QString::fromUtf8("ok \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd");
    const QStringList texts{istanbul, QStringLiteral("\u0130zmir"), sale, QStringLiteral("\u0130leti\u015fim formu"),
        QStringLiteral("Hauptstra\u00dfe 5"), QStringLiteral("\u0647\u0630\u0627 \u0643\u062a\u0627\u0628"),
        QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
        QStringLiteral("\u6771\u4eac\u30bf\u30ef\u30fc"), QStringLiteral("\u30ab\u30bf\u30ab\u30ca"), thumb, decomposed,
        composed, greek};
    QList<ClipItem> clips;
    for (const QString& text : texts)
        clips.append(clip(text));
    world.addClips(clips);

    const struct Case {
        QString typed;
        QStringList shown;
    } cases[] = {
        {QStringLiteral("\u0130stanbul"), {istanbul}},
        {QStringLiteral("\u0130zmir"), {QStringLiteral("\u0130zmir")}},
        {QStringLiteral("\u0130ND\u0130R\u0130M"), {sale}},
        {QStringLiteral("\u0130leti\u015fim"), {QStringLiteral("\u0130leti\u015fim formu")}},
        {QStringLiteral("Stra\u00dfe"), {QStringLiteral("Hauptstra\u00dfe 5")}},
        {QStringLiteral("\u0643\u062a\u0627\u0628"), {QStringLiteral("\u0647\u0630\u0627 \u0643\u062a\u0627\u0628")}},
        {QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),
            {QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd")}},
        {QStringLiteral("\u6771\u4eac"), {QStringLiteral("\u6771\u4eac\u30bf\u30ef\u30fc")}},
        {QStringLiteral("\u30ab\u30bf\u30ab\u30ca"), {QStringLiteral("\u30ab\u30bf\u30ab\u30ca")}},
        {QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), {thumb}},
        {QStringLiteral("Caf\u00e9"), {decomposed, composed}},
        {QStringLiteral("Jos\u00e9"), {decomposed}},
        {QStringLiteral("Mar\u00eda"), {decomposed}},
        {QStringLiteral("Flore"), {decomposed}},
        // Typed with a combining accent after its letter: "Cafe" shows neither, "Cafe" and the accent
        // both.
        {QStringLiteral("Cafe\u0301"), {decomposed, composed}},
        // A capital sigma is no final sigma in lower case, so a word typed in capitals keeps its clip
        // while it is only begun.
        {QStringLiteral("\u039f\u0394\u039f\u03a3"), {greek}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        model.setSearchText(QString());
        QString typed;
        for (const char32_t character : c.typed.toUcs4()) {
            typed += QString::fromUcs4(&character, 1);
            model.setSearchText(typed);
            QStringList alone = contents(model.filteredItems());
            ClipboardViewModel fresh{world.environment()};
            fresh.setSearchText(typed);
            EXPECT_EQ(alone, contents(fresh.filteredItems())) << "typed up to " << typed.toStdString();
        }
        EXPECT_EQ(contents(model.filteredItems()), c.shown);
    }
    EXPECT_EQ(contents(world.store.items()), texts) << "a clip's text changed";
}

TEST_F(ClipboardViewModelTest, ShownClipsFollowTheStores)
{
    world.addClips({clip("one")});
    EXPECT_EQ(contents(model.filteredItems()), QStringList{"one"});
    QSignalSpy changed(&model, &ClipboardViewModel::filteredItemsChanged);
    world.store.add(clip("two"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(contents(model.filteredItems()), (QStringList{"two", "one"}));

    // A renamed tag changes what its name finds.
    const Tag tag = world.tags.add("Alpha", "5e9eff");
    world.store.update(world.store.items().front().id, [&](ClipItem& item) { item.tagIDs = {tag.id}; });
    model.setSearchText("beta");
    EXPECT_TRUE(model.filteredItems().isEmpty());
    world.tags.rename(tag.id, "Beta");
    EXPECT_EQ(contents(model.filteredItems()), QStringList{"two"});
}

TEST_F(ClipboardViewModelTest, DeletedTagIsPrunedFromTheFilter)
{
    const Tag kept = world.tags.add("Kept", "5e9eff");
    const Tag gone = world.tags.add("Gone", "ff6482");
    model.setSelectedTagIDs({kept.id, gone.id});
    world.tags.remove(gone.id);
    EXPECT_EQ(model.selectedTagIDs(), QSet<QUuid>{kept.id});

    // An id that names no tag any more is also dropped when the panel next shows.
    model.setSelectedTagIDs({kept.id, QUuid::createUuid()});
    world.notifications.post(AppNotification::panelWillShow);
    EXPECT_EQ(model.selectedTagIDs(), QSet<QUuid>{kept.id});
}

TEST_F(ClipboardViewModelTest, DeletedActiveFolderShowsTheHistory)
{
    world.addClips({clip("history")});
    const Folder folder = world.folders.add("Filed", "5e9eff");
    world.folders.addItem(clip("copy"), folder.id);
    model.selectFolder(world.folders.folders().front());
    EXPECT_EQ(contents(model.filteredItems()), QStringList{"copy"});
    EXPECT_EQ(model.focus(), Focus::grid);

    world.folders.remove(folder.id); // behind the view's back
    EXPECT_FALSE(model.activeFolder());
    EXPECT_EQ(contents(model.filteredItems()), QStringList{"history"});
    EXPECT_EQ(model.emptyStateMessage(), QStringLiteral("No matches"));
}

TEST_F(ClipboardViewModelTest, HideAndShowReturnToHistoryWithTheFirstClipSelected)
{
    const QList<ClipItem> items = world.addClips({clip("alpha"), clip("beta"), clip("gamma")});
    const Tag tag = world.tags.add("Work", "5e9eff");
    const Folder folder = world.folders.add("Filed", "5e9eff");
    world.folders.addItem(items[1], folder.id);
    model.appear();
    model.selectFolder(world.folders.folders().front());
    model.setSearchText("bet");
    model.setSelectedTagIDs({tag.id});
    model.setEditingID(items[1].id);
    model.setPreviewImageID(items[1].id);
    model.setSuggestionFocused(true);
    model.setFocus(Focus::search);

    world.notifications.post(AppNotification::panelWillHide);
    EXPECT_TRUE(model.isHiding());
    EXPECT_FALSE(model.editingID());
    EXPECT_FALSE(model.previewImageID());
    EXPECT_FALSE(model.suggestionFocused());
    EXPECT_EQ(model.focus(), Focus::grid);
    world.notifications.post(AppNotification::panelDidHide);
    EXPECT_FALSE(model.activeFolderID());

    world.store.update(items[2].id, [&](ClipItem& item) { item.tagIDs = {tag.id}; });
    model.setFocus(Focus::search);
    world.notifications.post(AppNotification::panelWillShow);
    EXPECT_FALSE(model.isHiding());
    EXPECT_TRUE(model.searchText().isEmpty());
    EXPECT_EQ(model.selectedTagIDs(), QSet<QUuid>{tag.id}); // the tag filter stays
    EXPECT_EQ(model.selectedID(), items[2].id); // first shown clip
    EXPECT_EQ(model.focus(), Focus::grid);
    EXPECT_TRUE(model.gridActive());
}

TEST_F(ClipboardViewModelTest, SaveWarningIsRaisedAndStays)
{
    QSignalSpy spy(&model, &ClipboardViewModel::saveFailedChanged);
    EXPECT_FALSE(model.saveFailed());
    world.notifications.post(AppNotification::storeSaveFailed);
    world.notifications.post(AppNotification::storeSaveFailed);
    EXPECT_TRUE(model.saveFailed());
    EXPECT_EQ(spy.count(), 1);
    world.notifications.post(AppNotification::panelWillShow);
    EXPECT_TRUE(model.saveFailed());
}

TEST_F(ClipboardViewModelTest, HeaderCallbacks)
{
    const QList<ClipItem> items = world.addClips({clip("alpha"), clip("beta")});
    const Folder folder = world.folders.add("Filed", "5e9eff");

    model.dropItem(QUuid::createUuid(), folder.id); // names no clip: nothing
    EXPECT_TRUE(world.folders.folders().front().items.isEmpty());
    model.dropItem(items[1].id, folder.id);
    EXPECT_EQ(contents(world.folders.folders().front().items), QStringList{"beta"});

    model.openSettings();
    EXPECT_EQ(world.actions.calls, QStringList{"showSettings"});

    model.setFocus(Focus::search);
    model.focusGridFromSearch();
    EXPECT_EQ(model.focus(), Focus::grid);
    EXPECT_EQ(model.selectedID(), items[0].id);

    model.renameFolder(folder, "Renamed");
    EXPECT_EQ(world.folders.folders().front().name, QStringLiteral("Renamed"));
}

TEST_F(ClipboardViewModelTest, CreatedFoldersTakeThePaletteInTurnAndBecomeActive)
{
    for (int i = 0; i < 9; ++i)
        model.createFolder(QStringLiteral(" F%1 ").arg(i));
    const QList<Folder>& folders = world.folders.folders();
    ASSERT_EQ(folders.size(), 9);
    EXPECT_EQ(folders[8].colorHex, folders[0].colorHex);
    EXPECT_NE(folders[1].colorHex, folders[0].colorHex);
    EXPECT_EQ(folders[8].name, QStringLiteral(" F8 ")); // stored unchanged
    EXPECT_EQ(model.activeFolderID(), folders[8].id);
    EXPECT_EQ(model.focus(), Focus::grid);

    model.deleteFolder(folders[2]); // not the active one
    EXPECT_EQ(model.activeFolderID(), world.folders.folders().back().id);
    model.deleteFolder(world.folders.folders().back());
    EXPECT_FALSE(model.activeFolderID());
}

TEST_F(ClipboardViewModelTest, AccessibilityNoticeFollowsTheTrust)
{
    QSignalSpy spy(&model, &ClipboardViewModel::accessibilityOKChanged);
    LogCapture log;
    world.trust.setTrusted(false); // the seam's own change signal is enough
    EXPECT_FALSE(model.accessibilityOK());
    EXPECT_TRUE(log.messages().contains("accessibility not trusted - paste-on-activate + suggestions disabled"));
    world.trust.setTrusted(true);
    world.notifications.post(AppNotification::accessibilityTrustChanged);
    EXPECT_TRUE(model.accessibilityOK());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ClipboardViewModelTest, EmptyStatesSayWhy)
{
    EXPECT_TRUE(model.showsEmptyState());
    EXPECT_EQ(model.emptyStateMessage(), QStringLiteral("Copy something to get started"));

    world.addClips({clip("alpha")});
    model.setSearchText("nothing like it");
    EXPECT_TRUE(model.showsEmptyState());
    EXPECT_EQ(model.emptyStateMessage(), QStringLiteral("No matches"));

    world.folders.add("Filed", "5e9eff");
    model.selectFolder(world.folders.folders().front());
    EXPECT_EQ(model.emptyStateMessage(), QStringLiteral("This folder is empty - drag clips onto it"));

    // A suggestion alone shows the row with only the suggestion card.
    world.suggestions.set(QStringLiteral("ada@example.com"), QStringLiteral("Email"));
    EXPECT_FALSE(model.showsEmptyState());
    EXPECT_EQ(model.rowAnimationKey(), (ClipboardViewModel::RowAnimationKey{{}, true}));
    ASSERT_TRUE(model.suggestionItem());
    EXPECT_EQ(model.suggestionItem()->renderType, RenderType::email);
}

TEST_F(ClipboardViewModelTest, SuggestionGoneWhileFocusedSelectsAClip)
{
    const QList<ClipItem> items = world.addClips({clip("alpha")});
    world.suggestions.set(QStringLiteral("value"));
    model.setSuggestionFocused(true);
    model.setSelectedID(std::nullopt);
    model.setFocus(Focus::search);
    world.suggestions.set(std::nullopt);
    EXPECT_FALSE(model.suggestionFocused());
    EXPECT_EQ(model.focus(), Focus::grid);
    EXPECT_EQ(model.selectedID(), items[0].id);
}

TEST_F(ClipboardViewModelTest, ClosingTheTagPickerReturnsToSearchUnlessHiding)
{
    bool inside = true;
    model.pickerClosedFromInside = [&] { return inside; };
    QSignalSpy caret(&model, &ClipboardViewModel::searchCaretToEndRequested);
    model.setSuggestionFocused(true);
    model.setShowTagPicker(true);
    EXPECT_FALSE(model.suggestionFocused());
    model.setShowTagPicker(false);
    EXPECT_EQ(model.focus(), Focus::search);
    EXPECT_EQ(caret.count(), 1);
    inside = false;
    model.setShowTagPicker(true);
    model.setShowTagPicker(false);
    EXPECT_EQ(world.actions.calls, (QStringList{"tagPickerDidClose(inside)", "tagPickerDidClose(outside)"}));

    model.setShowTagPicker(true);
    model.setFocus(Focus::grid);
    world.notifications.post(AppNotification::panelWillHide); // closes the picker while hiding
    EXPECT_FALSE(model.showTagPicker());
    EXPECT_EQ(model.focus(), Focus::grid);
    EXPECT_EQ(world.actions.calls.size(), 2);
}

TEST_F(ClipboardViewModelTest, FocusOnSearchEndsEditingAndLeavesTheFolderStrip)
{
    const QList<ClipItem> items = world.addClips({clip("alpha")});
    model.setInFolderNav(true);
    model.setEditingID(items[0].id);
    model.setFocus(Focus::search);
    EXPECT_FALSE(model.inFolderNav());
    EXPECT_FALSE(model.editingID());
    EXPECT_FALSE(model.gridActive());
}

TEST_F(ClipboardViewModelTest, ReconcileKeepsAShownSelectionAndClearsWhenNothingShows)
{
    const QList<ClipItem> items = world.addClips({clip("alpha"), clip("beta")});
    model.setSelectedID(items[1].id);
    model.reconcileSelection();
    EXPECT_EQ(model.selectedID(), items[1].id);
    model.setSearchText("alp");
    model.reconcileSelection();
    EXPECT_EQ(model.selectedID(), items[0].id);
    model.setSearchText("none");
    model.reconcileSelection();
    EXPECT_FALSE(model.selectedID());
}

} // namespace

namespace {

// What a reader was told since the last look, oldest first.
QStringList spoken(SimulatedAnnouncer& announcer)
{
    QStringList texts;
    for (const SimulatedAnnouncer::Announcement& each : announcer.announcements())
        texts << each.text;
    announcer.clear();
    return texts;
}

// A search or tag filter is followed by how many cards it found, once the typing pauses; every letter
// typed before the pause says nothing.
TEST_F(ClipboardViewModelTest, AReaderIsToldHowManyCardsASearchOrTagFilterFound)
{
    const Tag work = world.tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
    ClipItem tagged = clip(QStringLiteral("apple tart"));
    tagged.tagIDs = {work.id};
    world.addClips({clip(QStringLiteral("apple pie")), clip(QStringLiteral("banana")), tagged});
    const struct {
        const char* search;
        bool workOnly;
        QStringList spoken;
    } steps[]{
        {"a", false, {QStringLiteral("3 results")}},
        {"apple", false, {QStringLiteral("2 results")}},
        {"apple p", false, {QStringLiteral("1 result")}},
        {"apple px", false, {QStringLiteral("No matches")}},
        {"", false, {}},
        {"", true, {QStringLiteral("1 result")}},
        {"banana", true, {QStringLiteral("No matches")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.search);
        // Typed letter by letter, the last after the one before it.
        const QString typed = QString::fromLatin1(step.search);
        if (!typed.startsWith(model.searchText()) || typed.isEmpty()) {
            model.setSearchText(typed);
        } else {
            for (qsizetype length = model.searchText().size() + 1; length <= typed.size(); ++length) {
                model.setSearchText(typed.left(length));
                world.scheduler.advance(120);
            }
        }
        model.setSelectedTagIDs(step.workOnly ? QSet<QUuid>{work.id} : QSet<QUuid>{});
        world.scheduler.advance(100);
        EXPECT_EQ(spoken(world.announcer), QStringList()) << "said before the typing paused";
        world.scheduler.advance(1000);
        EXPECT_EQ(spoken(world.announcer), step.spoken);
    }
}

// A delete says what went, an undo what came back (and chooses it), a saved edit that it was saved:
// a reader hears each, not only the card the keyboard lands on next.
TEST_F(ClipboardViewModelTest, AReaderIsToldOfADeleteItsUndoAndASavedEdit)
{
    ClipItem token = clip(QStringLiteral("ghp_R2D2c3poBB8xWingYodaLuke1234567890ab"), QStringLiteral("Token"));
    token.renderType = RenderType::key;
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("first")), token, clip(QStringLiteral("third"))});
    world.scheduler.runDue();
    spoken(world.announcer);
    model.setFocus(Focus::grid);
    model.setSelectedID(items[1].id);
    model.deleteSelected();
    world.scheduler.runDue();
    // With the card the keyboard lands on: a reader cuts it short to say what went.
    EXPECT_EQ(spoken(world.announcer), QStringList{QStringLiteral("Deleted, Token. Text, third")});
    EXPECT_EQ(model.selectedID(), items[2].id);

    model.undoLastEdit();
    world.scheduler.runDue();
    EXPECT_EQ(spoken(world.announcer), QStringList{QStringLiteral("Restored, Token")});
    EXPECT_EQ(model.selectedID(), items[1].id) << "the clip that came back is chosen";

    model.setEditingID(items[0].id);
    model.clipActions().commitEdit(items[0], QStringLiteral("first, edited"), std::nullopt);
    world.scheduler.runDue();
    EXPECT_EQ(spoken(world.announcer), QStringList{QStringLiteral("Saved")});
    // An edit that changed nothing saves nothing.
    const ClipItem edited = *world.store.find(items[0].id);
    model.setEditingID(items[0].id);
    model.clipActions().commitEdit(edited, edited.content.toString(), std::nullopt);
    world.scheduler.runDue();
    EXPECT_EQ(spoken(world.announcer), QStringList());

    // Undoing the edit brings the earlier text back on the card chosen.
    model.setSelectedID(items[2].id);
    model.undoLastEdit();
    world.scheduler.runDue();
    EXPECT_EQ(spoken(world.announcer), QStringList{QStringLiteral("Restored, Text")});
    EXPECT_EQ(model.selectedID(), items[0].id);
    EXPECT_EQ(world.store.find(items[0].id)->content.toString(), QStringLiteral("first"));

    // The card landed on is named as its face shows it: a secret by its mask.
    model.setSelectedID(items[0].id);
    model.deleteSelected();
    world.scheduler.runDue();
    const QString mask = ClipPresentation::maskedText(*world.store.find(items[1].id), false);
    ASSERT_FALSE(mask.contains(QStringLiteral("R2D2")));
    EXPECT_EQ(spoken(world.announcer), QStringList{QStringLiteral("Deleted, Text. Token, ") + mask});
}

} // namespace

namespace {

// The panel is gone once it starts hiding: what happens as it goes (an edit in progress is saved) is
// not said over whatever the keyboard returns to, nor is an announcement made just before it went.
TEST_F(ClipboardViewModelTest, NothingIsSaidOnceThePanelIsHiding)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("first")), clip(QStringLiteral("second"))});
    world.notifications.post(AppNotification::panelWillShow);
    world.scheduler.runDue();
    spoken(world.announcer);

    model.setEditingID(items[0].id);
    world.notifications.post(AppNotification::panelWillHide);
    model.clipActions().commitEdit(items[0], QStringLiteral("first, edited"), std::nullopt);
    world.scheduler.runDue();
    EXPECT_EQ(world.store.find(items[0].id)->content.toString(), QStringLiteral("first, edited"));
    EXPECT_EQ(spoken(world.announcer), QStringList());

    // Said while shown, but the panel went before it was spoken.
    world.notifications.post(AppNotification::panelWillShow);
    world.scheduler.runDue();
    spoken(world.announcer);
    model.setSelectedID(items[1].id);
    model.undoLastEdit();
    world.notifications.post(AppNotification::panelWillHide);
    world.scheduler.runDue();
    EXPECT_EQ(spoken(world.announcer), QStringList());
}

// Opening the panel clears the search left from last time and drops tags deleted meanwhile: the row
// shows its first card, not results, so no count follows it.
TEST_F(ClipboardViewModelTest, OpeningThePanelSaysNoResults)
{
    const Tag work = world.tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
    const Tag home = world.tags.add(QStringLiteral("Home"), QStringLiteral("ff6482"));
    ClipItem tagged = clip(QStringLiteral("apple tart"));
    tagged.tagIDs = {work.id, home.id};
    world.addClips({clip(QStringLiteral("apple pie")), tagged});
    world.notifications.post(AppNotification::panelWillShow);
    model.setSearchText(QStringLiteral("apple"));
    model.setSelectedTagIDs({work.id, home.id});
    world.scheduler.advance(1000);
    ASSERT_EQ(spoken(world.announcer), QStringList{QStringLiteral("1 result")});

    world.notifications.post(AppNotification::panelWillHide);
    world.tags.remove(home.id);
    world.notifications.post(AppNotification::panelWillShow);
    ASSERT_EQ(model.searchText(), QString());
    ASSERT_EQ(model.selectedTagIDs(), QSet<QUuid>{work.id});
    world.scheduler.advance(1000);
    EXPECT_EQ(spoken(world.announcer), QStringList());
}

} // namespace
