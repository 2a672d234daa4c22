#include <gtest/gtest.h>

#include "panel/ClipActions.h"
#include "panel/ClipboardViewModel.h"
#include "panel/PanelTestWorld.h"
#include "panel/SecretChoiceAction.h"

#include <QFile>

using namespace gloamer;
using namespace gloamer::test;
using Focus = ClipboardViewModel::Focus;

namespace {

SecretVerdict scored(int score, bool fromOtherDevice = false)
{
    SecretVerdict verdict;
    verdict.score = score;
    verdict.modelVersion = 1;
    verdict.fromOtherDevice = fromOtherDevice;
    return verdict;
}

QStringList contents(const QList<ClipItem>& items)
{
    QStringList out;
    for (const ClipItem& item : items)
        out.append(item.content);
    return out;
}

class ClipActionsTest : public ::testing::Test {
protected:
    ClipActions& actions() { return model.clipActions(); }

    QString selectedContent() const
    {
        const ClipItem* item = model.selectedItem();
        return item ? item->content.toString() : QString();
    }

    // Waits for the writer, then removes the history file: a later save writes it again.
    QString historyFileRemoved()
    {
        world.writer.flush();
        const QString path = world.dir.filePath(QStringLiteral("history.json"));
        QFile::remove(path);
        return path;
    }

    Folder folderHolding(const ClipItem& item, const QString& name = QStringLiteral("Work"))
    {
        const Folder folder = world.folders.add(name, QStringLiteral("5e9eff"));
        world.folders.addItem(item, folder.id);
        return folder;
    }

    std::optional<ClipItem> folderCopy(const QUuid& folderID, const QUuid& clipID) const
    {
        for (const Folder& folder : world.folders.folders())
            if (folder.id == folderID)
                for (const ClipItem& item : folder.items)
                    if (item.id == clipID)
                        return item;
        return std::nullopt;
    }

    PanelTestWorld world;
    ClipboardViewModel model{world.environment()};
};

// Pasting ------------------------------------------------------------------------------------------------

struct PasteCase {
    const char* what;
    std::optional<SecretVerdict> verdict;
    RenderType type;
    QString recorded; // empty: not recorded
};

class ClipPasteRecording : public ClipActionsTest, public ::testing::WithParamInterface<PasteCase> { };

TEST_P(ClipPasteRecording, RecordsTextBelowMaskedBeforeThePaste)
{
    const PasteCase& c = GetParam();
    ClipItem item = clip(QStringLiteral("pasted value"));
    item.secret = c.verdict;
    item.renderType = c.type;
    world.addClips({clip(QStringLiteral("newer")), item});
    std::optional<QString> clipboardAtRecord;
    world.actions.onRecordPaste = [&] { clipboardAtRecord = world.pasteboard.content().text(); };

    actions().activate(item);

    EXPECT_EQ(model.selectedID(), item.id);
    if (c.recorded.isEmpty()) {
        EXPECT_TRUE(world.actions.calls.filter(QStringLiteral("recordPaste")).isEmpty()) << c.what;
    } else {
        EXPECT_EQ(world.actions.calls, QStringList{c.recorded}) << c.what;
        EXPECT_NE(clipboardAtRecord, std::optional<QString>(item.content)) << "recorded before the paste";
    }
    EXPECT_EQ(world.pasteboard.content().text(), item.content);
    EXPECT_EQ(world.panelHidesForPaste, 1);
    world.scheduler.advance(Paster::clipPasteDelay);
    EXPECT_EQ(world.keys.chords(), QList<SyntheticChord>{SyntheticChord::paste()});
    EXPECT_EQ(world.store.items().front().id, item.id) << "the pasted clip is the newest";
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipPasteRecording,
    ::testing::Values(PasteCase{"never scored", std::nullopt, RenderType::text, "recordPaste(pasted value,this)"},
        PasteCase{"suspect, other device", scored(45, true), RenderType::text, "recordPaste(pasted value,other)"},
        PasteCase{"masked", scored(70), RenderType::text, {}}, PasteCase{"certain", scored(95), RenderType::text, {}},
        PasteCase{"a key without verdict", std::nullopt, RenderType::key, {}}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ClipActionsTest, ImageClipIsNeverRecorded)
{
    ClipItem image = clip(QStringLiteral("img:4:abcd"), QStringLiteral("Image"));
    image.renderType = RenderType::image;
    image.imageFileName = QStringLiteral("missing.png");
    world.addClips({clip(QStringLiteral("newer")), image});
    actions().activate(image);
    world.scheduler.advance(1000);
    EXPECT_TRUE(world.actions.calls.isEmpty());
    // The file cannot be loaded: nothing changes and no key goes out.
    EXPECT_TRUE(world.keys.chords().isEmpty());
    EXPECT_EQ(contents(world.store.items()), (QStringList{"newer", "img:4:abcd"}));
}

TEST_F(ClipActionsTest, WithoutCaptureNothingIsPastedOrRecorded)
{
    PanelEnvironment env = world.environment();
    env.monitor = nullptr;
    env.paster = nullptr;
    env.secretChoices = nullptr;
    ClipboardViewModel bare(env);
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("a")), clip(QStringLiteral("b"))});
    bare.clipActions().activate(items[1]);
    bare.clipActions().copy(items[1]);
    world.scheduler.advance(1000);
    EXPECT_TRUE(world.actions.calls.isEmpty());
    EXPECT_TRUE(world.pasteboard.writes().isEmpty());
    EXPECT_TRUE(world.keys.chords().isEmpty());
}

TEST_F(ClipActionsTest, CopyPutsTheClipBackAndMovesItFirst)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("a")), clip(QStringLiteral("b"))});
    actions().copy(items[1]);
    EXPECT_EQ(world.pasteboard.content().text(), QStringLiteral("b"));
    EXPECT_EQ(contents(world.store.items()), (QStringList{"b", "a"}));
    EXPECT_EQ(world.panelHidesForPaste, 0);
    world.scheduler.advance(1000);
    EXPECT_TRUE(world.keys.chords().isEmpty());
}

TEST_F(ClipActionsTest, CopyTextCopiesRecognisedTextAndKeepsTheHistory)
{
    ClipItem scanned = clip(QStringLiteral("img:1:ff"), QStringLiteral("Image"));
    scanned.renderType = RenderType::image;
    scanned.recognizedText = QStringLiteral("Receipt total 12.40");
    ClipItem blank = clip(QStringLiteral("img:2:ff"), QStringLiteral("Image"));
    blank.renderType = RenderType::image;
    blank.recognizedText = QString();
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("first")), scanned, blank});

    actions().copyText(items[2]);
    EXPECT_TRUE(world.pasteboard.writes().isEmpty()) << "no recognised text: nothing at all";
    actions().copyText(items[1]);
    EXPECT_EQ(world.pasteboard.content(), PasteboardContent::fromText(QStringLiteral("Receipt total 12.40")));
    EXPECT_EQ(world.store.items(), items);
    world.scheduler.advance(1000);
    EXPECT_EQ(world.store.items(), items) << "not captured either";
}

// Deleting -----------------------------------------------------------------------------------------------

TEST_F(ClipActionsTest, DeleteMovesTheSelectionToTheClipInItsPlace)
{
    const QList<ClipItem> items
        = world.addClips({clip(QStringLiteral("a")), clip(QStringLiteral("b")), clip(QStringLiteral("c"))});
    model.setSelectedID(items[1].id);
    actions().remove(items[1]);
    EXPECT_EQ(selectedContent(), QStringLiteral("c"));
    actions().remove(world.store.items()[1]); // the last
    EXPECT_EQ(selectedContent(), QStringLiteral("a"));
    actions().remove(world.store.items()[0]); // the only one
    EXPECT_FALSE(model.selectedID());
    EXPECT_TRUE(world.store.items().isEmpty());
}

TEST_F(ClipActionsTest, DeleteOfAClipNotShownKeepsTheSelection)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("apple")), clip(QStringLiteral("berry"))});
    model.setSearchText(QStringLiteral("apple"));
    model.setSelectedID(items[0].id);
    actions().remove(items[1]);
    EXPECT_EQ(model.selectedID(), items[0].id);
    EXPECT_EQ(contents(world.store.items()), QStringList{"apple"});
}

TEST_F(ClipActionsTest, DeleteInAFolderLeavesTheHistory)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("a")), clip(QStringLiteral("b"))});
    const Folder folder = folderHolding(items[0]);
    world.folders.addItem(items[1], folder.id);
    model.setActiveFolder(folder);
    actions().remove(items[1]);
    EXPECT_EQ(contents(model.filteredItems()), QStringList{"a"});
    EXPECT_EQ(contents(world.store.items()), (QStringList{"a", "b"}));
    EXPECT_EQ(world.store.undoDepth(), 0);
    EXPECT_EQ(selectedContent(), QStringLiteral("a"));
}

// Undo ---------------------------------------------------------------------------------------------------

TEST_F(ClipActionsTest, UndoBringsBackTheEditInTheHistoryAndItsFolderCopies)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("first")), clip(QStringLiteral("original"))});
    const Folder folder = folderHolding(items[1]);
    actions().commitEdit(items[1], QStringLiteral("edited"), QStringLiteral("Title"));
    ASSERT_EQ(world.store.find(items[1].id)->content, QStringLiteral("edited"));
    ASSERT_EQ(folderCopy(folder.id, items[1].id)->content, QStringLiteral("edited"));

    model.setActiveFolder(folder);
    model.undoLastEdit();
    EXPECT_EQ(world.store.find(items[1].id)->content, QStringLiteral("edited")) << "inert with a folder active";
    EXPECT_EQ(world.store.undoDepth(), 1);

    model.setActiveFolder(std::nullopt);
    model.undoLastEdit();
    EXPECT_EQ(world.store.find(items[1].id)->content, QStringLiteral("original"));
    EXPECT_EQ(world.store.find(items[1].id)->customLabel, std::nullopt);
    const std::optional<ClipItem> copy = folderCopy(folder.id, items[1].id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->content, QStringLiteral("original"));
    EXPECT_EQ(copy->customLabel, std::nullopt);
}

TEST_F(ClipActionsTest, UndoRestoresADeletedClipAndKeepsASelectionShown)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("a")), clip(QStringLiteral("b"))});
    model.setSelectedID(items[0].id);
    actions().remove(items[0]);
    model.undoLastEdit();
    EXPECT_EQ(contents(world.store.items()), (QStringList{"a", "b"}));
    ASSERT_TRUE(model.selectedItem());
    model.undoLastEdit(); // nothing left to undo
    EXPECT_TRUE(model.selectedItem());
}

// Editing ------------------------------------------------------------------------------------------------

TEST_F(ClipActionsTest, CommitChangesHistoryAndFolderCopiesAndEndsTheEdit)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("call me at noon"))});
    const Folder folder = folderHolding(items[0]);
    model.beginEdit(items[0].id);
    ASSERT_EQ(model.focus(), std::nullopt);

    actions().commitEdit(items[0], QStringLiteral("  https://example.org/a  \n"), std::nullopt);

    const ClipItem* stored = world.store.find(items[0].id);
    EXPECT_EQ(stored->content, QStringLiteral("  https://example.org/a  \n")) << "stored as typed";
    EXPECT_EQ(stored->renderType, RenderType::link) << "classified again";
    EXPECT_EQ(folderCopy(folder.id, items[0].id)->renderType, RenderType::link);
    EXPECT_EQ(world.store.undoDepth(), 1);
    EXPECT_FALSE(model.editingID());
    EXPECT_EQ(model.focus(), Focus::grid);
}

struct UnchangedCase {
    const char* what;
    QString content;
    QString typed;
};

class UnchangedCommit : public ClipActionsTest, public ::testing::WithParamInterface<UnchangedCase> { };

TEST_P(UnchangedCommit, EndsTheEditWithoutUndoEntryOrSave)
{
    const UnchangedCase& c = GetParam();
    const QList<ClipItem> items = world.addClips({clip(c.content)});
    model.beginEdit(items[0].id);
    const QString history = historyFileRemoved();

    actions().commitEdit(items[0], c.typed, std::nullopt);
    world.writer.flush();

    EXPECT_EQ(world.store.undoDepth(), 0) << c.what;
    EXPECT_FALSE(QFile::exists(history)) << c.what << ": saved";
    EXPECT_EQ(world.store.find(items[0].id)->content, c.content);
    EXPECT_FALSE(model.editingID());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnchangedCommit,
    ::testing::Values(UnchangedCase{"same text", "same text", "same text"},
        UnchangedCase{"clip ends in a line break", "line one\nline two\n", "line one\nline two\n"},
        UnchangedCase{"only blanks typed around", "word", "  word \n"},
        UnchangedCase{"white space only", "keep me", " \n\t "}),
    [](const ::testing::TestParamInfo<UnchangedCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ClipActionsTest, TitleAloneIsAChange)
{
    ClipItem titled = clip(QStringLiteral("body"));
    titled.customLabel = QStringLiteral("Old");
    const QList<ClipItem> items = world.addClips({titled});
    actions().commitEdit(items[0], QStringLiteral("body"), std::nullopt);
    EXPECT_EQ(world.store.find(items[0].id)->customLabel, std::nullopt);
    EXPECT_EQ(world.store.find(items[0].id)->content, QStringLiteral("body"));
    EXPECT_EQ(world.store.undoDepth(), 1);
}

TEST_F(ClipActionsTest, CommitOfAClipGoneFromTheHistoryChangesOnlyItsFolderCopies)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("filed"))});
    const Folder folder = folderHolding(items[0]);
    world.store.remove(items[0].id);
    actions().commitEdit(items[0], QStringLiteral("refiled"), std::nullopt);
    EXPECT_EQ(folderCopy(folder.id, items[0].id)->content, QStringLiteral("refiled"));
    EXPECT_TRUE(world.store.items().isEmpty());
}

TEST_F(ClipActionsTest, AnEditEndedFromOutsideKeepsWhatTheCloserChose)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("a")), clip(QStringLiteral("b"))});
    model.beginEdit(items[0].id);
    // The user chose to edit another card; the first editor commits as it goes.
    model.beginEdit(items[1].id);
    actions().commitEdit(items[0], QStringLiteral("a2"), std::nullopt);
    EXPECT_EQ(world.store.find(items[0].id)->content, QStringLiteral("a2"));
    EXPECT_EQ(model.editingID(), items[1].id);
    EXPECT_EQ(model.focus(), std::nullopt);
}

// Tags ---------------------------------------------------------------------------------------------------

TEST_F(ClipActionsTest, NinthTagTakesTheFirstColourAgain)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("tagged"))});
    const Folder folder = folderHolding(items[0]);
    for (int i = 0; i < 9; ++i)
        actions().createTag(QStringLiteral("Tag %1").arg(i), items[0]);
    const QList<Tag>& tags = world.tags.tags();
    ASSERT_EQ(tags.size(), 9);
    EXPECT_EQ(tags[8].colorHex, tags[0].colorHex);
    EXPECT_NE(tags[1].colorHex, tags[0].colorHex);
    EXPECT_EQ(world.store.find(items[0].id)->tagIDs.size(), 9);
    EXPECT_EQ(folderCopy(folder.id, items[0].id)->tagIDs.size(), 9);
}

TEST_F(ClipActionsTest, ToggleGoesByEachStoredCopy)
{
    const Tag tag = world.tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("tagged"))});
    const Folder folder = folderHolding(items[0]);
    // The history already carries the tag; the folder copy does not.
    world.store.update(items[0].id, [&](ClipItem& c) { c.tagIDs = {tag.id}; });
    actions().toggleTag(tag, items[0]);
    EXPECT_TRUE(world.store.find(items[0].id)->tagIDs.isEmpty());
    EXPECT_EQ(folderCopy(folder.id, items[0].id)->tagIDs, QList<QUuid>{tag.id});
}

// Secret choices -----------------------------------------------------------------------------------------

TEST_F(ClipActionsTest, NotSecretGivesAClipWithoutVerdictScoreZeroAndStoresItsFingerprint)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("hunter2 but fine"))});
    const Folder folder = folderHolding(items[0]);
    actions().applySecretChoice(SecretChoice::notSecret, items[0]);

    const std::optional<SecretVerdict> verdict = world.store.find(items[0].id)->secret;
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->score, 0);
    EXPECT_EQ(verdict->choice, SecretChoice::notSecret);
    EXPECT_TRUE(verdict->assessedLater);
    EXPECT_EQ(verdict->modelVersion, 1);
    EXPECT_EQ(folderCopy(folder.id, items[0].id)->secret, verdict);
    EXPECT_TRUE(world.secretChoices.isMarkedNotSecret(QStringLiteral("hunter2 but fine")));
    EXPECT_TRUE(world.actions.calls.isEmpty());
}

TEST_F(ClipActionsTest, SecretLeavesTheHistoryFileAndForgetsTheValue)
{
    const QList<ClipItem> items = world.addClips({clip(QStringLiteral("kept")), clip(QStringLiteral("s3cret-token"))});
    world.secretChoices.markNotSecret(QStringLiteral("s3cret-token"));
    actions().applySecretChoice(SecretChoice::secret, items[1]);
    world.writer.flush();

    QFile file(world.dir.filePath(QStringLiteral("history.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("kept"));
    EXPECT_FALSE(written.contains("s3cret-token"));
    EXPECT_FALSE(world.secretChoices.isMarkedNotSecret(QStringLiteral("s3cret-token")));
    EXPECT_EQ(world.actions.calls, QStringList{"forgetLearnedValue(s3cret-token)"});
    EXPECT_EQ(world.store.items().size(), 2) << "still shown in the panel";
}

} // namespace
