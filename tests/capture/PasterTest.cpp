#include "CaptureFixture.h"

#include "capture/ClipboardSnapshot.h"
#include "capture/Paster.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedKeySender.h"

namespace gloamer::test {
namespace {

class PasterTest : public CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        paster = std::make_unique<Paster>(*monitor, keys, trust, frontmost, scheduler);
        paster->setHidePanel([this] { ++panelHides; });
        paster->setPrimarySelection(primary, primaryReader);
        paster->setRequestOnboarding([this] {
            ++onboardingRequests;
            return true;
        });
        monitor->start();
    }

    qint64 nowMs() const { return scheduler.uptime().count(); }

    // The user's clipboard: rich text with a custom type, as a browser offers it.
    PasteboardContent richCopy() const
    {
        PasteboardContent content = PasteboardContent::fromText(QStringLiteral("user's own text"));
        content.set(QStringLiteral("text/html"), QByteArrayLiteral("<b>user's own text</b>"));
        content.set(QStringLiteral("application/x-custom"), QByteArray("\x00\x01\x02", 3));
        return content;
    }

    SimulatedKeySender keys{[this] { return nowMs(); }};
    SimulatedPasteboard primary;
    SimulatedClipboardReader primaryReader{primary};
    SimulatedAccessibilityTrust trust{true};
    std::unique_ptr<Paster> paster;
    int panelHides = 0;
    int onboardingRequests = 0;
};

TEST_F(PasterTest, MagicPasteLeavesTheUsersClipboardByteIdentical)
{
    pasteboard.simulateCopy(richCopy());
    scheduler.advance(1000);
    const qsizetype clipsBefore = store->items().size();
    pasteboard.resetCounters();

    ASSERT_EQ(paster->magicPaste(QStringLiteral("learned value"), false), Paster::MagicPasteResult::started);
    EXPECT_EQ(paster->synthesisDepth(), 1);
    EXPECT_EQ(panelHides, 1);
    ASSERT_FALSE(pasteboard.writes().isEmpty());
    const PasteboardContent staged = pasteboard.writes().front();
    EXPECT_EQ(staged.text(), QStringLiteral("learned value"));
    EXPECT_TRUE(staged.has(PasteboardPrivacy::transient));

    scheduler.advance(1000);
    EXPECT_EQ(pasteboard.content(), richCopy());
    EXPECT_EQ(store->items().size(), clipsBefore);
    EXPECT_EQ(paster->synthesisDepth(), 0);
    EXPECT_FALSE(paster->isMagicPasting());
    EXPECT_FALSE(monitor->isCaptureSuppressionOpen());
}

struct SequenceCase {
    const char* name;
    bool replacingSelection;
    QList<SyntheticChord> chords;
    QList<qint64> offsets; // ms after the call
    qint64 restoreAt;
};

class PasterSequence : public PasterTest, public testing::WithParamInterface<SequenceCase> { };

TEST_P(PasterSequence, SendsTheChordsWithTheirWaits)
{
    const SequenceCase& c = GetParam();
    pasteboard.simulateCopyText(QStringLiteral("user's copy"));
    scheduler.runDue();
    keys.clearEvents();
    const qint64 start = nowMs();
    paster->magicPaste(QStringLiteral("value"), c.replacingSelection);

    scheduler.advance(c.restoreAt - 1);
    EXPECT_TRUE(paster->isMagicPasting());
    scheduler.advance(1);
    EXPECT_FALSE(paster->isMagicPasting());

    EXPECT_EQ(keys.chords(), c.chords);
    QList<qint64> offsets;
    for (const auto& event : keys.events()) {
        if (event.kind == SimulatedKeySender::Event::Kind::chord)
            offsets << event.atMs - start;
    }
    EXPECT_EQ(offsets, c.offsets);
    // Modifiers the user still holds are released before every chord.
    ASSERT_FALSE(keys.events().isEmpty());
    EXPECT_EQ(keys.events().front().kind, SimulatedKeySender::Event::Kind::releaseModifiers);
}

const SequenceCase sequenceCases[] = {
    {"paste_only", false, {SyntheticChord::paste()}, {80}, 200},
    {"select_all_then_paste", true, {SyntheticChord::selectAll(), SyntheticChord::paste()}, {80, 110}, 230},
};

INSTANTIATE_TEST_SUITE_P(Table, PasterSequence, testing::ValuesIn(sequenceCases),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    PasteboardContent content;
    QStringList promised;
};

class PasterRefusal : public PasterTest, public testing::WithParamInterface<RefusalCase> { };

TEST_P(PasterRefusal, RefusesAndKeepsTheClipboard)
{
    pasteboard.simulateCopy(GetParam().content, GetParam().promised);
    scheduler.runDue();
    const qint64 count = pasteboard.changeCount();
    pasteboard.resetCounters();

    bool pasted = false;
    paster->magicPaste(QStringLiteral("value"), false, [&] { pasted = true; });
    EXPECT_FALSE(paster->isMagicPasting());
    scheduler.advance(1000);
    EXPECT_FALSE(pasted);
    EXPECT_EQ(panelHides, 0);
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_TRUE(pasteboard.writes().isEmpty());
    EXPECT_EQ(pasteboard.content(), GetParam().content);
    EXPECT_TRUE(keys.chords().isEmpty());
    EXPECT_EQ(paster->synthesisDepth(), 0);
    EXPECT_EQ(monitor->lastActivityAt(), scheduler.now().addMSecs(-1000));
    // A concealed password is never even read.
    EXPECT_FALSE(pasteboard.readLog().contains(QStringLiteral("text/plain")));
}

PasteboardContent concealedPassword()
{
    PasteboardContent content = PasteboardContent::fromText(QStringLiteral("correct horse battery"));
    content.set(PasteboardPrivacy::concealed, {});
    return content;
}

PasteboardContent hintedPassword()
{
    PasteboardContent content = PasteboardContent::fromText(QStringLiteral("correct horse battery"));
    content.set(PasteboardPrivacy::passwordManagerHint, QByteArrayLiteral("secret"));
    return content;
}

const RefusalCase refusalCases[] = {
    {"concealed_marker", concealedPassword(), {}},
    {"password_manager_hint", hintedPassword(), {}},
    {"type_without_data", PasteboardContent{}, {QStringLiteral("x-special/gnome-copied-files")}},
};

INSTANTIATE_TEST_SUITE_P(Table, PasterRefusal, testing::ValuesIn(refusalCases),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The user's clipboard is read off the main thread: nothing is staged, hidden or pasted until its
// owner answered, and what the answer held is what comes back.
TEST_F(PasterTest, TheClipboardIsReadThroughTheReaderBeforeAnythingIsStaged)
{
    pasteboard.simulateCopy(richCopy());
    scheduler.runDue();
    reader.setSilent(true);
    pasteboard.resetCounters();
    const qint64 start = nowMs();

    ASSERT_EQ(paster->magicPaste(QStringLiteral("learned value"), false), Paster::MagicPasteResult::started);
    EXPECT_EQ(paster->magicPaste(QStringLiteral("second"), false), Paster::MagicPasteResult::alreadyPasting);
    scheduler.advance(500);
    EXPECT_TRUE(pasteboard.readLog().isEmpty()) << "the main thread read the clipboard itself";
    EXPECT_TRUE(pasteboard.writes().isEmpty());
    EXPECT_EQ(panelHides, 0);
    EXPECT_EQ(paster->synthesisDepth(), 0);
    EXPECT_TRUE(keys.chords().isEmpty());
    ASSERT_EQ(reader.pendingCount(), 1);

    reader.answerPending();
    EXPECT_EQ(panelHides, 1);
    EXPECT_EQ(paster->synthesisDepth(), 1);
    ASSERT_EQ(pasteboard.writes().size(), 1);
    EXPECT_EQ(pasteboard.writes().front().text(), QStringLiteral("learned value"));
    scheduler.advance(80);
    ASSERT_EQ(keys.chords(), QList<SyntheticChord>{SyntheticChord::paste()});
    EXPECT_EQ(keys.events().back().atMs - start, 580); // keys counted from the answer
    scheduler.advance(1000);
    EXPECT_EQ(pasteboard.content(), richCopy());
    EXPECT_FALSE(paster->isMagicPasting());
}

struct LateAnswerCase {
    const char* name;
    bool timesOut;
    int copiesWhileReading; // each answered after the next copy
    bool pastes;
};

class PasterLateAnswer : public PasterTest, public testing::WithParamInterface<LateAnswerCase> { };

TEST_P(PasterLateAnswer, RefusesOrPastesTheNewestCopyBack)
{
    const LateAnswerCase& c = GetParam();
    pasteboard.simulateCopyText(QStringLiteral("first copy"));
    scheduler.runDue();
    monitor->stop(); // the capture's own reads stay out of the reader's queue
    reader.setSilent(true);
    bool pasted = false;
    paster->magicPaste(QStringLiteral("value"), false, [&] { pasted = true; });
    for (int i = 0; i < c.copiesWhileReading; ++i) {
        pasteboard.simulateCopyText(QStringLiteral("copy %1").arg(i));
        reader.answerPending();
    }
    const PasteboardContent before = pasteboard.content();
    const qint64 count = pasteboard.changeCount();
    reader.answerPending(c.timesOut);
    scheduler.advance(1000);

    EXPECT_EQ(pasted, c.pastes);
    EXPECT_EQ(keys.chords().size(), c.pastes ? 1u : 0u);
    EXPECT_EQ(pasteboard.content(), before);
    if (!c.pastes) {
        EXPECT_EQ(pasteboard.changeCount(), count) << "a refused paste touched the clipboard";
    }
    EXPECT_EQ(reader.pendingCount(), 0);
    EXPECT_FALSE(paster->isMagicPasting());
    EXPECT_EQ(paster->synthesisDepth(), 0);
}

const LateAnswerCase lateAnswerCases[] = {
    {"answered", false, 0, true},
    {"owner_silent", true, 0, false},
    {"copied_meanwhile_once", false, 1, true},
    {"copied_meanwhile_twice", false, 2, true},
    {"never_still", false, ClipboardSnapshot::maxReads, false},
};

INSTANTIATE_TEST_SUITE_P(Table, PasterLateAnswer, testing::ValuesIn(lateAnswerCases),
    [](const testing::TestParamInfo<LateAnswerCase>& info) { return std::string(info.param.name); });

// A copy made in another program just as the user's clipboard is read, its notice not handled yet,
// makes the answer one of an older copy: the clipboard is read again, and the copy given back at the
// end is the one the user made.
TEST_F(PasterTest, ACopyMadeAsTheClipboardIsReadIsTheOneGivenBack)
{
    pasteboard.simulateCopyText(QStringLiteral("first copy"));
    scheduler.runDue();
    monitor->stop(); // the capture's own reads stay out of the reader's queue
    reader.setSilent(true);
    paster->magicPaste(QStringLiteral("value"), false);
    const QString copy = QStringLiteral("copied as the answer came");
    reader.answerPending(false, [&] { pasteboard.simulateCopyUnnoticed(copy); });
    EXPECT_EQ(reader.pendingCount(), 1) << "the answer of the older copy was taken";
    EXPECT_TRUE(pasteboard.writes().isEmpty());
    pasteboard.deliverNotice();
    reader.answerPending();
    scheduler.advance(1000);
    EXPECT_EQ(keys.chords(), QList<SyntheticChord>{SyntheticChord::paste()});
    EXPECT_EQ(pasteboard.content().text(), copy);
    EXPECT_FALSE(paster->isMagicPasting());
}

// A snapshot's mark is of the clipboard its content was read from: a copy made as it was read is not
// in it, and a copy made after it is taken against it before its notice comes.
TEST_F(PasterTest, ASnapshotsMarkIsOfTheClipboardItRead)
{
    pasteboard.simulateCopyText(QStringLiteral("first copy"));
    scheduler.runDue();
    monitor->stop();
    reader.setSilent(true);
    std::optional<ClipboardSnapshot::Taken> taken;
    QObject context;
    ClipboardSnapshot::take(pasteboard, reader, &context, [&](ClipboardSnapshot::Taken t) { taken = std::move(t); });
    reader.answerPending(false, [&] { pasteboard.simulateCopyUnnoticed(QStringLiteral("second copy")); });
    EXPECT_FALSE(taken);
    reader.answerPending();
    ASSERT_TRUE(taken && taken->content);
    EXPECT_EQ(taken->content->text(), QStringLiteral("second copy"));
    EXPECT_FALSE(ClipboardSnapshot::takenSince(pasteboard, taken->mark));
    pasteboard.deliverNotice();
    EXPECT_FALSE(ClipboardSnapshot::takenSince(pasteboard, taken->mark)) << "its notice is no new copy";
    pasteboard.simulateCopyUnnoticed(QStringLiteral("third copy"));
    EXPECT_TRUE(ClipboardSnapshot::takenSince(pasteboard, taken->mark));
}

struct HeldKeysCase {
    const char* name;
    qint64 releasedAt; // ms after the call when the user lets go of the hot key; -1: never
    bool replacingSelection;
    QList<qint64> offsets; // of the chords, ms after the call; none when the paste is given up
    qint64 focusMovesAt = -1; // ms after the call when another window takes the focus; -1: never
};

class PasterHeldKeys : public PasterTest, public testing::WithParamInterface<HeldKeysCase> { };

// A hot key's chord still held keeps the keyboard grabbed by the program: the paste keys wait for the
// user to let go, however long, and are never sent into the grab. The paste is given up only when the
// focus goes to another window meanwhile or the keys stay down ten seconds; the user's copy comes back
// in every case, and the staged value is never captured.
TEST_P(PasterHeldKeys, TheKeysWaitForTheUserToLetGo)
{
    const HeldKeysCase& c = GetParam();
    frontmost.activate(RunningApplication{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Editor"), 98, 500});
    pasteboard.simulateCopyText(QStringLiteral("user's copy"));
    scheduler.runDue();
    const qsizetype clipsBefore = store->items().size();
    keys.clearEvents();
    keys.setKeysDown(true);
    const qint64 start = nowMs();
    bool pasted = false;
    paster->magicPaste(QStringLiteral("value"), c.replacingSelection, [&] { pasted = true; });
    while (nowMs() - start < 12000) {
        if (c.releasedAt >= 0 && nowMs() - start >= c.releasedAt)
            keys.setKeysDown(false);
        if (c.focusMovesAt >= 0 && nowMs() - start == c.focusMovesAt)
            frontmost.activate(RunningApplication{QStringLiteral("firefox"), QStringLiteral("Firefox"), 97, 501});
        EXPECT_FALSE(keys.isAnyKeyDown() && !keys.chords().isEmpty()) << "a chord sent into the grab";
        scheduler.advance(1);
    }
    QList<qint64> offsets;
    for (const auto& event : keys.events())
        if (event.kind == SimulatedKeySender::Event::Kind::chord)
            offsets << event.atMs - start;
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(pasted, !c.offsets.isEmpty());
    EXPECT_FALSE(paster->isMagicPasting());
    EXPECT_EQ(paster->synthesisDepth(), 0);
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("user's copy"));
    EXPECT_EQ(store->items().size(), clipsBefore);
}

const HeldKeysCase heldKeysCases[] = {
    {"let_go_before_the_keys", 50, false, {80}},
    {"held_a_quarter_second", 250, false, {260}},
    {"held_while_replacing", 390, true, {400, 430}},
    {"held_over_a_second", 1300, false, {1320}},
    {"held_three_seconds", 3000, false, {3020}},
    {"held_three_seconds_replacing", 3000, true, {3020, 3050}},
    {"held_nine_seconds", 9000, false, {9020}},
    {"held_on", -1, false, {}},
    {"focus_moves_while_held", 3000, false, {}, 1500},
    {"focus_moves_after_let_go", 500, false, {520}, 1500},
};

INSTANTIATE_TEST_SUITE_P(Table, PasterHeldKeys, testing::ValuesIn(heldKeysCases),
    [](const testing::TestParamInfo<HeldKeysCase>& info) { return std::string(info.param.name); });

struct TerminalCase {
    const char* name;
    const char* bundleID;
    SyntheticChord chord;
    bool viaPrimary; // the value is lent to the primary selection for the paste
    bool terminal = false; // the desktop knows the application as a terminal emulator
};

class PasterTerminals : public PasterTest, public testing::WithParamInterface<TerminalCase> {
protected:
    void SetUp() override
    {
        PasterTest::SetUp();
        frontmost.activate(RunningApplication{
            QString::fromUtf8(GetParam().bundleID), QStringLiteral("App"), 99, 501, GetParam().terminal});
        pasteboard.simulateCopyText(QStringLiteral("user's copy"));
        primary.simulateCopyText(QStringLiteral("user's selection"));
        scheduler.runDue();
        keys.clearEvents();
        primary.resetCounters();
    }

    QStringList primaryTexts() const
    {
        QStringList texts;
        for (const PasteboardContent& content : primary.writes())
            texts << content.text().value_or(QString());
        return texts;
    }
};

// Each terminal gets a paste it binds: xterm only Shift+Insert, which pastes the primary selection,
// so the value is lent to it for the paste; the user's selection and clipboard come back after.
TEST_P(PasterTerminals, MagicPasteSendsTheKeysTheApplicationBinds)
{
    const TerminalCase& c = GetParam();
    paster->magicPaste(QStringLiteral("value"), false);
    scheduler.advance(2000);
    EXPECT_EQ(keys.chords(), QList<SyntheticChord>{c.chord});
    EXPECT_EQ(primaryTexts(), (c.viaPrimary ? QStringList{"value", "user's selection"} : QStringList()));
    EXPECT_EQ(primary.content().text(), QStringLiteral("user's selection"));
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("user's copy"));
    EXPECT_FALSE(paster->isMagicPasting());
}

TEST_P(PasterTerminals, ClipPasteSendsTheKeysTheApplicationBindsAndTheClipStays)
{
    const TerminalCase& c = GetParam();
    paster->activate(textClip(QStringLiteral("ls -la"), 0));
    scheduler.advance(2000);
    EXPECT_EQ(keys.chords(), QList<SyntheticChord>{c.chord});
    EXPECT_EQ(primaryTexts(), (c.viaPrimary ? QStringList{"ls -la", "user's selection"} : QStringList()));
    EXPECT_EQ(primary.content().text(), QStringLiteral("user's selection"));
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("ls -la"));
}

// The selection goes back only once the terminal fetched the value, and at the latest a second on.
TEST_F(PasterTest, TheUsersSelectionWaitsForXtermToFetchTheValue)
{
    frontmost.activate(RunningApplication{QStringLiteral("xterm"), QStringLiteral("XTerm"), 99, 501});
    primary.simulateCopyText(QStringLiteral("user's selection"));
    scheduler.runDue();
    primary.countFetches();
    const qint64 start = nowMs();
    paster->magicPaste(QStringLiteral("value"), false);
    scheduler.advance(600);
    EXPECT_EQ(primary.content().text(), QStringLiteral("value"));
    primary.simulateFetch();
    scheduler.advance(300);
    EXPECT_EQ(primary.content().text(), QStringLiteral("user's selection"));
    EXPECT_LE(nowMs() - start, 900);
}

struct SelectionWaitCase {
    const char* name;
    bool clipPaste; // a clip pasted from the panel, else a magic paste
    bool selects; // the user highlights text while xterm is still to fetch the value, else copies
};

class PasterSelectionWait : public PasterTest, public testing::WithParamInterface<SelectionWaitCase> { };

// xterm pastes the primary selection. A selection the user makes while xterm is still to fetch the value
// is what xterm pastes now and what the user keeps: a magic paste ends at once, and neither puts the
// older selection back over it. A copy onto the clipboard meanwhile says nothing of what xterm fetches:
// the value stays lent until xterm took it.
TEST_P(PasterSelectionWait, WhatTheUserSelectsWhileXtermWaitsIsKept)
{
    const SelectionWaitCase& c = GetParam();
    frontmost.activate(RunningApplication{QStringLiteral("xterm"), QStringLiteral("XTerm"), 99, 501});
    pasteboard.simulateCopyText(QStringLiteral("user's copy"));
    primary.simulateCopyText(QStringLiteral("user's selection"));
    scheduler.runDue();
    primary.countFetches();
    if (c.clipPaste)
        paster->activate(textClip(QStringLiteral("ls -la"), 0));
    else
        paster->magicPaste(QStringLiteral("value"), false);
    scheduler.advance(400);
    ASSERT_EQ(keys.chords(), QList<SyntheticChord>{SyntheticChord::insertSelection()});
    if (c.selects)
        primary.simulateCopyText(QStringLiteral("new selection"));
    else
        pasteboard.simulateCopyText(QStringLiteral("copied meanwhile"));
    scheduler.advance(40);
    if (!c.clipPaste)
        EXPECT_EQ(paster->isMagicPasting(), !c.selects);
    primary.simulateFetch();
    scheduler.advance(6000);
    EXPECT_FALSE(paster->isMagicPasting());
    EXPECT_EQ(primary.content().text(), c.selects ? QStringLiteral("new selection") : QStringLiteral("user's selection"));
    const QString clipboard = !c.selects ? QStringLiteral("copied meanwhile")
        : c.clipPaste                    ? QStringLiteral("ls -la")
                                         : QStringLiteral("user's copy");
    EXPECT_EQ(pasteboard.content().text(), clipboard);
}

const SelectionWaitCase selectionWaitCases[] = {
    {"magic_paste_selection_made", false, true},
    {"magic_paste_copy_made", false, false},
    {"clip_paste_selection_made", true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, PasterSelectionWait, testing::ValuesIn(selectionWaitCases),
    [](const testing::TestParamInfo<SelectionWaitCase>& info) { return std::string(info.param.name); });

const TerminalCase terminalCases[] = {
    {"xterm", "xterm", SyntheticChord::insertSelection(), true},
    {"uxterm", "UXTerm", SyntheticChord::insertSelection(), true},
    {"urxvt", "urxvt", SyntheticChord::insertSelection(), true},
    {"gnome_terminal", "org.gnome.Terminal", SyntheticChord::paste(true), false},
    {"konsole", "org.kde.konsole", SyntheticChord::paste(true), false},
    {"xfce4_terminal", "xfce4-terminal", SyntheticChord::paste(true), false},
    {"kitty", "kitty", SyntheticChord::paste(true), false},
    {"text_editor", "org.gnome.TextEditor", SyntheticChord::paste(false), false},
    // Known by what it is, whatever its id.
    {"mate_terminal", "mate-terminal", SyntheticChord::paste(true), false, true},
    {"xterm_known_as_terminal", "xterm", SyntheticChord::insertSelection(), true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, PasterTerminals, testing::ValuesIn(terminalCases),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

struct FetchCase {
    const char* name;
    qint64 fetchedAt; // ms after the call when the application fetches the value; -1: never
    qint64 restoredBy; // ms after the call
    qint64 readAlongAt = -1; // when a reader (a screen reader) reads the clipboard; -1: never
    qint64 asksAgainAt = -1; // when the application asks once more which types are on offer
    // The application reads over another connection of its own, not the one that made its window (a
    // virtual machine's viewer).
    bool overAnotherConnection = false;
    // The one reading along is the program itself (its clipboard reader), not a screen reader.
    bool programReadsAlong = false;
    // A clipboard manager fetches each value the moment it is staged, and once more at this time.
    qint64 bystanderAgainAt = -1;
    // Another program (a sync tool) reads each new value this late after it was staged, never before.
    qint64 lateReaderAt = -1;
};

class PasterFetch : public PasterTest, public testing::WithParamInterface<FetchCase> { };

// Where the clipboard tells whether the value was fetched, the user's clipboard goes back only after
// it was (an application slow to take the paste would get the user's copy), five seconds at most: a
// browser on a loaded machine beside a screen reader takes two and more. Only the fetch of the
// application in front counts, over whichever connection it reads: a screen reader reads the clipboard as
// the keys go down, and so may the program itself. Once fetched, the
// value stays until the application has asked nothing more for a quarter of a second: a browser that
// sees the clipboard change while it is still reading drops the paste. A clipboard manager fetches the
// value as it is staged, before any paste could ask for it: its fetches after the keys are not the
// application's; nor are those of a program that reads each new value a moment late, which must not
// end the wait while a busy application is still to fetch.
TEST_P(PasterFetch, TheUsersClipboardGoesBackOnceTheValueWasFetched)
{
    const FetchCase& c = GetParam();
    const quint64 editorWindow = frontmost.activeWindow();
    ASSERT_NE(editorWindow, 0u);
    const quint64 screenReaderWindow = editorWindow + 1000;
    pasteboard.markReader(screenReaderWindow);
    const quint64 readAlongWindow = c.programReadsAlong ? SimulatedPasteboard::ownWindow : screenReaderWindow;
    const quint64 fetchingWindow = c.overAnotherConnection ? editorWindow + 2000 : editorWindow;
    const quint64 managerWindow = editorWindow + 3000;
    const quint64 lateReaderWindow = editorWindow + 4000;
    if (c.overAnotherConnection)
        pasteboard.sameProgram(fetchingWindow, editorWindow);
    pasteboard.simulateCopyText(QStringLiteral("user's copy"));
    scheduler.runDue();
    pasteboard.countFetches();
    const qint64 start = nowMs();
    paster->magicPaste(QStringLiteral("value"), false);
    qint64 restoredAt = -1;
    bool managerFetched = false;
    while (nowMs() - start < 6000) {
        if (c.bystanderAgainAt >= 0 && !managerFetched && pasteboard.content().text() == QStringLiteral("value")) {
            pasteboard.simulateFetch(managerWindow);
            managerFetched = true;
        }
        if (nowMs() - start == c.bystanderAgainAt)
            pasteboard.simulateFetch(managerWindow);
        if (nowMs() - start == c.lateReaderAt)
            pasteboard.simulateFetch(lateReaderWindow);
        if (nowMs() - start == c.readAlongAt)
            pasteboard.simulateFetch(readAlongWindow);
        if (nowMs() - start == c.fetchedAt)
            pasteboard.simulateFetch(fetchingWindow);
        if (nowMs() - start == c.asksAgainAt)
            pasteboard.simulateRequest(fetchingWindow);
        scheduler.advance(1);
        if (restoredAt < 0 && !paster->isMagicPasting())
            restoredAt = nowMs() - start;
    }
    EXPECT_EQ(keys.chords(), QList<SyntheticChord>{SyntheticChord::paste()});
    EXPECT_EQ(restoredAt, c.restoredBy);
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("user's copy"));
}

const FetchCase fetchCases[] = {
    {"fetched_at_once", 90, 460},
    {"fetched_late", 490, 760},
    {"fetched_after_two_seconds_busy", 2490, 2760},
    {"asks_again_after_the_fetch", 490, 980, -1, 700},
    {"never_fetched", -1, 5080},
    {"read_along_at_once_fetched_late", 490, 760, 81},
    {"read_along_at_once_fetched_after_two_seconds", 2490, 2760, 81},
    {"read_along_at_once_never_fetched", -1, 5080, 81},
    {"fetched_over_another_connection", 490, 760, -1, -1, true},
    {"read_along_at_once_fetched_over_another_connection", 490, 760, 81, -1, true},
    {"over_another_connection_asks_again_after_the_fetch", 490, 980, -1, 700, true},
    {"the_program_reads_back_at_once_never_fetched", -1, 5080, 81, -1, false, true},
    {"a_clipboard_manager_fetches_at_staging_and_after_the_keys", 490, 760, -1, -1, false, false, 100},
    {"a_clipboard_manager_fetches_again_never_fetched", -1, 5080, -1, -1, false, false, 100},
    {"a_late_reader_before_a_busy_application", 2490, 2760, -1, -1, false, false, -1, 300},
    {"a_late_reader_before_the_fetch_over_another_connection", 490, 760, -1, -1, true, false, -1, 300},
    {"a_late_reader_never_fetched", -1, 5080, -1, -1, false, false, -1, 300},
};

INSTANTIATE_TEST_SUITE_P(Table, PasterFetch, testing::ValuesIn(fetchCases),
    [](const testing::TestParamInfo<FetchCase>& info) { return std::string(info.param.name); });

// A clipboard manager seen fetching a value before its paste keys went is known for one from then on:
// at the next paste, slow to fetch and fetching only after the keys, it is not taken for the application,
// which gets the value however late it asks.
TEST_F(PasterTest, AClipboardManagerIsKnownFromOnePasteToTheNext)
{
    const quint64 editorWindow = frontmost.activeWindow();
    const quint64 managerWindow = editorWindow + 3000;
    pasteboard.simulateCopyText(QStringLiteral("user's copy"));
    scheduler.runDue();
    pasteboard.countFetches();
    // When the application fetches, in ms after the keys; the manager fetches at staging the first
    // time, right after the keys the second.
    for (const bool managerFetchesAtStaging : {true, false}) {
        const qsizetype chordsBefore = keys.chords().size();
        paster->magicPaste(managerFetchesAtStaging ? QStringLiteral("first") : QStringLiteral("second"), false);
        std::optional<qint64> keysAt;
        std::optional<qint64> fetchedAt;
        bool managerFetched = false;
        for (int ms = 0; ms < 6000 && paster->isMagicPasting(); ++ms) {
            const bool staged = pasteboard.content().text() != QStringLiteral("user's copy");
            if (!keysAt && keys.chords().size() > chordsBefore)
                keysAt = nowMs();
            if (!managerFetched && (managerFetchesAtStaging ? staged : keysAt.has_value())) {
                pasteboard.simulateFetch(managerWindow);
                managerFetched = true;
            }
            if (keysAt && !fetchedAt && nowMs() - *keysAt == 400) {
                pasteboard.simulateFetch(editorWindow);
                fetchedAt = nowMs();
            }
            scheduler.advance(1);
        }
        ASSERT_TRUE(keysAt.has_value());
        EXPECT_TRUE(managerFetched);
        ASSERT_TRUE(fetchedAt.has_value()) << "the user's clipboard back before the application fetched";
        EXPECT_GE(nowMs() - *fetchedAt, PasteReceipt::settle.count());
        EXPECT_EQ(pasteboard.content().text(), QStringLiteral("user's copy"));
    }
}

// A copy the user makes in another program while the value waits to be fetched is the newest copy:
// the paste ends there, and that copy stays on the clipboard and in the history.
TEST_F(PasterTest, ACopyMadeWhileTheValueWaitsToBeFetchedIsKept)
{
    pasteboard.simulateCopyText(QStringLiteral("user's copy"));
    scheduler.runDue();
    pasteboard.countFetches();
    paster->magicPaste(QStringLiteral("value"), false);
    scheduler.advance(400);
    ASSERT_EQ(keys.chords(), QList<SyntheticChord>{SyntheticChord::paste()});
    ASSERT_TRUE(paster->isMagicPasting());
    pasteboard.simulateCopyText(QStringLiteral("copied meanwhile"));
    scheduler.advance(40);
    EXPECT_FALSE(paster->isMagicPasting());
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("copied meanwhile"));
    scheduler.advance(3000);
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("copied meanwhile"));
    ASSERT_FALSE(store->items().empty());
    EXPECT_EQ(store->items().front().content, QStringLiteral("copied meanwhile"));
    EXPECT_EQ(paster->synthesisDepth(), 0);
}

TEST_F(PasterTest, SecondMagicPasteWhileOneRunsOnlyNotesActivity)
{
    paster->magicPaste(QStringLiteral("first"), false);
    scheduler.advance(50);
    const auto writes = pasteboard.writes().size();
    EXPECT_EQ(paster->magicPaste(QStringLiteral("second"), false), Paster::MagicPasteResult::alreadyPasting);
    EXPECT_EQ(monitor->lastActivityAt(), scheduler.now());
    EXPECT_EQ(pasteboard.writes().size(), writes);
    EXPECT_EQ(paster->synthesisDepth(), 1);
    scheduler.advance(1000);
    EXPECT_EQ(keys.chords().size(), 1);
}

TEST_F(PasterTest, UntrustedMagicPasteRestoresWithoutKeys)
{
    trust.setTrusted(false);
    pasteboard.simulateCopyText(QStringLiteral("kept"));
    scheduler.runDue();
    paster->magicPaste(QStringLiteral("value"), true);
    scheduler.advance(119);
    EXPECT_TRUE(paster->isMagicPasting());
    scheduler.advance(1);
    EXPECT_FALSE(paster->isMagicPasting());
    EXPECT_TRUE(keys.events().isEmpty());
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("kept"));
}

TEST_F(PasterTest, MagicPasteOnEmptyClipboardLeavesItEmpty)
{
    paster->magicPaste(QStringLiteral("value"), false);
    scheduler.advance(1000);
    EXPECT_TRUE(pasteboard.content().isEmpty());
    EXPECT_TRUE(pasteboard.types().isEmpty());
}

TEST_F(PasterTest, ClipPasteOfMaskedClipStaysConcealedAndIsNotCapturedAgain)
{
    const ClipItem masked = textClip(QStringLiteral("pa55-w0rd-value"), 75);
    ASSERT_EQ(paster->activate(masked), Paster::ClipPasteResult::started);
    EXPECT_EQ(panelHides, 1);
    EXPECT_TRUE(PasteboardPrivacy::isConcealed(pasteboard.content()));
    EXPECT_EQ(paster->synthesisDepth(), 1);
    EXPECT_TRUE(keys.chords().isEmpty());

    scheduler.advance(20);
    EXPECT_EQ(keys.chords(), QList<SyntheticChord>{SyntheticChord::paste()});
    scheduler.advance(280);
    EXPECT_EQ(paster->synthesisDepth(), 0);
    scheduler.advance(2000);
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().front().id, masked.id);
}

TEST_F(PasterTest, ClipPasteGivesFocusBackToTheRememberedWindowAndPastesIntoTerminalsWithShift)
{
    const RunningApplication terminal{QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), 99, 501};
    frontmost.activate(terminal);
    frontmost.rememberActiveWindow();
    frontmost.setOwnPid(7);
    frontmost.activate(RunningApplication{QStringLiteral("gloamer"), QStringLiteral("Gloamer"), 7, 600});

    paster->activate(textClip(QStringLiteral("ls -la"), 0));
    scheduler.advance(20);
    EXPECT_EQ(frontmost.focusRestores(), 1);
    EXPECT_EQ(keys.chords(), QList<SyntheticChord>{SyntheticChord::paste(true)});
    EXPECT_EQ(frontmost.rememberedWindow(), 0u);
}

TEST_F(PasterTest, UntrustedClipPasteGivesFocusBackAndAsksForOnboardingOnce)
{
    const RunningApplication editor{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), 98, 500};
    frontmost.activate(editor);
    frontmost.rememberActiveWindow();
    trust.setTrusted(false);
    paster->activate(textClip(QStringLiteral("hello"), 0));
    scheduler.advance(500);
    EXPECT_TRUE(keys.events().isEmpty());
    EXPECT_EQ(onboardingRequests, 1);
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("hello"));
    // The user's own Ctrl+V then lands in the window they came from.
    EXPECT_EQ(frontmost.focusRestores(), 1);
    EXPECT_EQ(frontmost.rememberedWindow(), 0u);
}

TEST_F(PasterTest, TwoClipPastesOverlapInSynthesisDepth)
{
    paster->activate(textClip(QStringLiteral("one"), 0));
    scheduler.advance(100);
    paster->activate(textClip(QStringLiteral("two"), 0));
    EXPECT_EQ(paster->synthesisDepth(), 2);
    scheduler.advance(200);
    EXPECT_EQ(paster->synthesisDepth(), 1);
    scheduler.advance(100);
    EXPECT_EQ(paster->synthesisDepth(), 0);
}

TEST_F(PasterTest, ImageClipWithoutItsFilePostsNoKey)
{
    pasteboard.simulateCopyText(QStringLiteral("the user's copy"));
    scheduler.runDue();
    pasteboard.resetCounters();
    ClipItem clip = textClip(QStringLiteral("img:1:0"), 0);
    clip.secret.reset();
    clip.renderType = RenderType::image;
    clip.imageFileName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");

    EXPECT_EQ(paster->activate(clip), Paster::ClipPasteResult::imageUnavailable);
    scheduler.advance(1000);
    EXPECT_TRUE(keys.events().isEmpty());
    EXPECT_TRUE(pasteboard.writes().isEmpty());
    EXPECT_EQ(panelHides, 0);
    EXPECT_EQ(paster->synthesisDepth(), 0);
}

TEST_F(PasterTest, FailedKeySendIsLoggedAndTheRestoreStillRuns)
{
    pasteboard.simulateCopyText(QStringLiteral("kept"));
    scheduler.runDue();
    keys.failNextSends(1);
    paster->magicPaste(QStringLiteral("value"), false);
    scheduler.advance(1000);
    EXPECT_FALSE(paster->isMagicPasting());
    EXPECT_EQ(pasteboard.content().text(), QStringLiteral("kept"));
    // Released before the attempt and again after the failure.
    int releases = 0;
    for (const auto& event : keys.events())
        releases += event.kind == SimulatedKeySender::Event::Kind::releaseModifiers;
    EXPECT_EQ(releases, 2);
}

} // namespace
} // namespace gloamer::test
