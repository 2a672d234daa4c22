#include "AppTestWorld.h"

#include "app/AppDelegate.h"
#include "app/CaptureWiring.h"
#include "app/ClipboardModule.h"
#include "hotkeys/HotKeyManager.h"
#include "notch/NotchSuggestionController.h"
#include "app/Migrations.h"
#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "capture/PasteboardPrivacy.h"
#include "core/DebugLog.h"
#include "fields/FocusedFieldSource.h"
#include "panel/ClipboardPanel.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "platform/AccessibilityNames.h"
#include "stores/ClipStore.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "panel/ClipCardView.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionEngine.h"
#include "suggestions/SuggestionStore.h"
#include "suggestions/TypedValueLearner.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace gloamer {
namespace {

using namespace std::chrono_literals;

// The real delegate and module over the simulated desktop: one form application with an e-mail, a
// phone and a password field, focused through the simulated accessibility tree.
class ModuleSuggestionsTest : public ::testing::Test {
protected:
    static constexpr qint64 formPid = 4100;
    static inline const QString formBundle = QStringLiteral("org.example.form");

    void SetUp() override
    {
        test::clearDataDirectory();
        app = sim.accessibility.addApplication(QStringLiteral(":1.41"), formPid, QStringLiteral("form"));
        window = sim.accessibility.addNode(app, {{AX::role, AX::window}, {AX::title, QStringLiteral("Form")}});
        email = field(QStringLiteral("Email"));
        phone = field(QStringLiteral("Phone"));
        password = field(QStringLiteral("Password"));
        sim.accessibility.activateWindow(window);
        sim.frontmost.activate(formApp());
        launch();
    }

    void launch()
    {
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->launch();
        module = delegate->clipboardModule();
        ASSERT_TRUE(module->isActive());
    }

    FieldNode field(const QString& title)
    {
        return sim.accessibility.addNode(window, {{AX::role, AX::textField}, {AX::title, title}});
    }
    RunningApplication formApp() const
    {
        return RunningApplication{formBundle, QStringLiteral("Form"), formPid, 0x400001};
    }
    void focus(const FieldNode& node)
    {
        sim.accessibility.focus(node);
        sim.scheduler.advance(FocusedFieldSource::debounceInterval);
    }
    void typeAndSettle(const FieldNode& node, const QString& value)
    {
        sim.accessibility.type(node, value);
        sim.scheduler.advance(TypedValueLearner::settleDelay);
    }
    // From a first key the key monitor hears (the focus may be read again then), the user types
    // `whole` into `node` and tabs on to the phone field: the learned values as saved.
    QByteArray typeFromAFirstKeyAndTabOn(const FieldNode& node, const QString& firstKeys, const QString& whole)
    {
        sim.keyMonitor.pressTypingKey();
        sim.accessibility.type(node, firstKeys);
        sim.scheduler.advance(0ms);
        sim.keyMonitor.pressTypingKey();
        typeAndSettle(node, whole);
        focus(phone);
        return fileOnDisk(QStringLiteral("suggestions.json"));
    }
    // A copy the capture monitor has seen.
    void copy(const QString& text)
    {
        sim.pasteboard.simulateCopyText(text);
        sim.scheduler.advance(ClipboardMonitor::pollInterval);
    }
    QStringList learned(const FieldNode& node)
    {
        QStringList values;
        if (auto read = module->fields()->currentField(); read && read->node == node)
            for (const FieldSuggestion& s : delegate->suggestionStore().candidates(read->context))
                values << s.value;
        return values;
    }
    QByteArray fileOnDisk(const QString& name)
    {
        delegate->storeWriter().flush();
        QFile file(test::dataDirectory() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool pressMagicPaste() { return sim.hotKeys.press(9, 768); }
    int pasteChords() const
    {
        int count = 0;
        for (const SyntheticChord& chord : sim.keys.chords())
            count += chord == SyntheticChord::paste(false) ? 1 : 0;
        return count;
    }

    test::TestEnvironment sim;
    FieldNode app, window, email, phone, password;
    std::unique_ptr<AppDelegate> delegate;
    ClipboardModule* module = nullptr;
};

TEST_F(ModuleSuggestionsTest, TypingInAFieldAndTabbingAwayIsLearnedTypedOnly)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("Ada@Example.ORG"));
    focus(phone);
    const QByteArray file = fileOnDisk(QStringLiteral("suggestions.json"));
    EXPECT_TRUE(file.contains(R"("value":"ada@example.org")")) << file.constData();
    EXPECT_TRUE(file.contains(R"("typedOnly":true)"));

    // Nothing of the password field is read, so nothing of it can reach the disk.
    focus(password);
    sim.accessibility.resetCounts();
    typeAndSettle(password, QStringLiteral("hunter2-Secret"));
    focus(email);
    EXPECT_EQ(sim.accessibility.reads(password, AX::value), 0);
    EXPECT_FALSE(fileOnDisk(QStringLiteral("suggestions.json")).contains("hunter2"));
    EXPECT_FALSE(fileOnDisk(QStringLiteral("roles.json")).contains("hunter2"));
}

// A busy application may answer a focus report's questions too late. That says nothing of where its
// focus is: the field being typed into keeps its session, and a field focused as the application was
// busy is looked at again once it answers.
TEST_F(ModuleSuggestionsTest, AFocusReadThatTimesOutLosesNoTyping)
{
    const auto busyFor = [&](const FieldNode& node, auto then) {
        sim.accessibility.setError(node, AX::role, AXError::cannotComplete);
        sim.accessibility.focus(node);
        sim.scheduler.advance(FocusedFieldSource::debounceInterval);
        then();
        sim.accessibility.clearError(node, AX::role);
        sim.scheduler.advance(FocusedFieldSource::debounceInterval);
    };

    focus(email);
    sim.accessibility.type(email, QStringLiteral("ada@"));
    // The same field named again (Firefox does, as its page settles) while the application is busy.
    busyFor(email, [&] { EXPECT_EQ(module->typedLearner()->state(), TypedLearningState::observing); });
    typeAndSettle(email, QStringLiteral("ada@example.org"));

    busyFor(phone, [] { });
    typeAndSettle(phone, QStringLiteral("+44 20 7946 0958"));
    focus(email);

    const QByteArray file = fileOnDisk(QStringLiteral("suggestions.json"));
    EXPECT_TRUE(file.contains(R"("value":"ada@example.org")")) << file.constData();
    EXPECT_FALSE(file.contains(R"("value":"ada@")")) << file.constData();
    EXPECT_TRUE(file.contains(R"("value":"+44 20 7946 0958")")) << file.constData();
}

// An application that hangs answers each read only at the time-out, and the reads run on the main
// thread: a focus event into it is looked at again once, not until the program has stood still for
// a second and more. Once it answers, the next focus event is read as ever.
TEST_F(ModuleSuggestionsTest, AHungApplicationHoldsUpAFocusEventOnlySoLong)
{
    sim.accessibility.setClock([this](std::chrono::milliseconds spent) { sim.scheduler.advance(spent); });
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    const QString bus = app.busName;
    sim.accessibility.setHung(bus, true);
    sim.accessibility.resetCounts();
    sim.accessibility.focus(phone);
    sim.scheduler.advance(5s);
    // The focus is asked for twice (the event, and one look again), and the field the typing was
    // learned in once as its session ends: no more than that, however long the application hangs.
    EXPECT_EQ(sim.accessibility.reads(app, AX::focusedUIElement), 2);
    EXPECT_LE(sim.accessibility.readsOfApplication(bus) * SimulatedAccessibility::timeout, 750ms)
        << sim.accessibility.readsOfApplication(bus) << " reads of a hung application for one focus event";

    sim.accessibility.setHung(bus, false);
    focus(phone);
    typeAndSettle(phone, QStringLiteral("+44 20 7946 0958"));
    focus(email);
    const QByteArray file = fileOnDisk(QStringLiteral("suggestions.json"));
    EXPECT_TRUE(file.contains(R"("value":"+44 20 7946 0958")")) << file.constData();
}

// A slow application answers most of a focus report's questions, late, and one not at all. That one
// read is all that held the program up for nothing: the focus is looked at again, and once the
// application answers, the field it moved to is learned.
TEST_F(ModuleSuggestionsTest, ASlowReportWithOneTimedOutReadIsLookedAtAgain)
{
    sim.accessibility.setClock([this](std::chrono::milliseconds spent) { sim.scheduler.advance(spent); });
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    // About 0.25 s of answers, then the placeholder's read times out.
    sim.accessibility.setLatency(app.busName, 50ms);
    sim.accessibility.setTimesOut(phone, AX::placeholderValue);
    sim.accessibility.focus(phone);
    sim.scheduler.advance(FocusedFieldSource::debounceInterval);
    EXPECT_EQ(module->typedLearner()->state(), TypedLearningState::observing);

    sim.accessibility.clearError(phone, AX::placeholderValue);
    sim.accessibility.resetCounts();
    sim.scheduler.advance(1s);
    EXPECT_EQ(sim.accessibility.reads(phone, AX::placeholderValue), 1);
    typeAndSettle(phone, QStringLiteral("+44 20 7946 0958"));
    focus(email);
    const QByteArray file = fileOnDisk(QStringLiteral("suggestions.json"));
    EXPECT_TRUE(file.contains(R"("value":"ada@example.org")")) << file.constData();
    EXPECT_TRUE(file.contains(R"("value":"+44 20 7946 0958")")) << file.constData();
}

// Once a focus event into a hung application is no longer looked at again, it still says nothing of
// where the focus is: the typing being learned goes on, and the user's first key once the application
// answers again has the field it is in read, and learned.
TEST_F(ModuleSuggestionsTest, TypingAfterAHungFocusEventIsStillLearned)
{
    sim.accessibility.setClock([this](std::chrono::milliseconds spent) { sim.scheduler.advance(spent); });
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    sim.accessibility.setHung(app.busName, true);
    sim.accessibility.focus(phone);
    sim.scheduler.advance(5s);
    EXPECT_EQ(module->typedLearner()->state(), TypedLearningState::observing);

    sim.accessibility.setHung(app.busName, false);
    sim.keyMonitor.pressTypingKey();
    sim.accessibility.type(phone, QStringLiteral("+"));
    sim.scheduler.advance(0ms);
    sim.keyMonitor.pressTypingKey();
    typeAndSettle(phone, QStringLiteral("+44 20 7946 0958"));
    focus(email);
    const QByteArray file = fileOnDisk(QStringLiteral("suggestions.json"));
    EXPECT_TRUE(file.contains(R"("value":"ada@example.org")")) << file.constData();
    EXPECT_TRUE(file.contains(R"("value":"+44 20 7946 0958")")) << file.constData();
}

// Firefox, starting with a page, shows the page's focused field before the page has named it: read then,
// it has nothing to be learned under, and no event tells when its name comes. The first key typed
// there has it looked at again, and what is typed is learned.
TEST_F(ModuleSuggestionsTest, AFieldNamedOnlyAfterItWasFocusedIsLearnedFromItsFirstKeys)
{
    const FieldNode early = sim.accessibility.addNode(window, {{AX::role, AX::textField}});
    focus(early);
    EXPECT_EQ(module->typedLearner()->state(), TypedLearningState::idle);
    sim.accessibility.set(early, AX::title, QStringLiteral("Email"));

    const QByteArray file = typeFromAFirstKeyAndTabOn(early, QStringLiteral("a"), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(file.contains(R"("value":"ada@example.org")")) << file.constData();
}

// Firefox starting with a page replaces the focused field's element as the page loads. Where a pause in
// the typing finds the old element gone before the new one has changed, the next key finds the new
// one, and the session goes on there.
TEST_F(ModuleSuggestionsTest, AFieldWhoseElementWentAtAPauseInTheTypingIsLearned)
{
    focus(email);
    sim.accessibility.type(email, QStringLiteral("ada@"));
    const FieldNode replacement = field(QStringLiteral("Email"));
    sim.accessibility.set(replacement, AX::value, QStringLiteral("ada@"));
    sim.accessibility.setError(email, AX::role, AXError::invalidElement);
    sim.accessibility.setError(email, AX::value, AXError::invalidElement);
    sim.accessibility.set(app, AX::focusedUIElement, replacement);
    sim.accessibility.set(replacement, AX::focused, true);
    sim.scheduler.advance(TypedValueLearner::settleDelay);

    const QByteArray file
        = typeFromAFirstKeyAndTabOn(replacement, QStringLiteral("ada@e"), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(file.contains(R"("value":"ada@example.org")")) << file.constData();
}

TEST_F(ModuleSuggestionsTest, OpeningThePanelOffersTheFieldsValueAndTheCardPastesIt)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    focus(phone);
    focus(email);

    ASSERT_TRUE(sim.hotKeys.press(2, 256)); // the panel
    ASSERT_TRUE(module->pendingContext());
    EXPECT_EQ(module->pendingContext()->fieldLabel, QStringLiteral("Email"));
    ASSERT_TRUE(delegate->suggestionStore().currentSuggestion());
    EXPECT_EQ(delegate->suggestionStore().currentSuggestion()->value, QStringLiteral("ada@example.org"));
    EXPECT_EQ(delegate->suggestionStore().currentSuggestionFieldName(), QStringLiteral("Email"));
    // The typed session was dropped as the panel took over.
    EXPECT_EQ(module->typedLearner()->state(), TypedLearningState::idle);

    auto* view = qobject_cast<ClipboardView*>(module->panel()->content());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model().suggestion(), QStringLiteral("ada@example.org"));
    view->model().activateSuggestion();
    sim.scheduler.advance(1s);
    EXPECT_FALSE(module->isPanelShown());
    EXPECT_EQ(sim.frontmost.focusRestores(), 1) << "the keyboard goes back to the field's window before the keys";
    EXPECT_EQ(pasteChords(), 1);
    EXPECT_EQ(sim.pasteboard.content(), PasteboardContent()); // the clipboard as it was: empty
}

// The card names the magic-paste chord the user has now: one recorded in the settings while the panel
// stayed built shows at the next opening, written as everywhere else.
TEST_F(ModuleSuggestionsTest, TheSuggestionCardShowsTheCurrentMagicPasteChord)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    focus(phone);
    focus(email);
    const auto shownChord = [&]() -> QString {
        auto* view = qobject_cast<ClipboardView*>(module->panel()->content());
        if (!view)
            return QStringLiteral("no panel");
        for (ClipCardView* card : view->findChildren<ClipCardView*>())
            if (card->isVisibleTo(view) && card->input().isSuggestion)
                return card->input().pasteChord;
        return QStringLiteral("no suggestion card");
    };

    ASSERT_TRUE(sim.hotKeys.press(2, 256));
    sim.scheduler.advance(1s);
    ASSERT_TRUE(module->isPanelShown());
    EXPECT_EQ(shownChord(), QStringLiteral("Shift+Super+V"));
    ASSERT_TRUE(sim.hotKeys.press(2, 256));
    sim.scheduler.advance(1s);
    ASSERT_FALSE(module->isPanelShown());

    delegate->hotKeys().updateMagicHotkey(9, 4096 + 2048); // Ctrl+Alt+V
    ASSERT_TRUE(sim.hotKeys.press(2, 256));
    sim.scheduler.advance(1s);
    ASSERT_TRUE(module->isPanelShown());
    EXPECT_EQ(shownChord(), QStringLiteral("Ctrl+Alt+V"));
}

// GTK reports no focused element while a hot key's grab holds the keyboard: the panel and the magic
// chord read the field again once the chord is let go, and act on what they find then.
struct GrabCase {
    const char* name;
    bool panel;
};

class HiddenByTheGrab : public ModuleSuggestionsTest, public testing::WithParamInterface<GrabCase> { };

TEST_P(HiddenByTheGrab, TheFieldIsReadAgainAfterTheChord)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    focus(phone);
    focus(email);
    sim.accessibility.setError(app, AX::focusedUIElement, AXError::noValue);

    ASSERT_TRUE(GetParam().panel ? sim.hotKeys.press(2, 256) : pressMagicPaste());
    EXPECT_FALSE(module->isPanelShown());
    EXPECT_EQ(pasteChords(), 0);
    sim.accessibility.clearError(app, AX::focusedUIElement);
    sim.scheduler.advance(149ms);
    EXPECT_FALSE(module->isPanelShown());
    sim.scheduler.advance(1ms);

    if (GetParam().panel) {
        EXPECT_TRUE(module->isPanelShown());
        ASSERT_TRUE(delegate->suggestionStore().currentSuggestion());
        EXPECT_EQ(delegate->suggestionStore().currentSuggestion()->value, QStringLiteral("ada@example.org"));
    } else {
        sim.scheduler.advance(1s);
        EXPECT_EQ(pasteChords(), 1);
        EXPECT_TRUE(sim.hotKeys.sentChords().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Chords, HiddenByTheGrab,
    testing::Values(GrabCase{"Panel", true}, GrabCase{"MagicPaste", false}),
    [](const testing::TestParamInfo<GrabCase>& info) { return std::string(info.param.name); });

// Firefox leaves its page's own group focused for a moment after the chord's grab ends and only then
// puts the focus back in its field, later still on a busy machine: the magic chord pastes into the
// field the focus comes back to. Where it never comes back, the chord goes on to the application.
TEST_F(ModuleSuggestionsTest, MagicPasteWaitsForTheFocusToComeBackToAField)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    const FieldNode page = sim.accessibility.addNode(window, {{AX::role, QStringLiteral("AXGroup")}});
    focus(page);
    const auto afterTheGrab = [&] {
        sim.accessibility.setError(app, AX::focusedUIElement, AXError::noValue);
        EXPECT_TRUE(pressMagicPaste());
        sim.accessibility.clearError(app, AX::focusedUIElement);
        sim.accessibility.focus(page);
        sim.scheduler.advance(450ms);
    };

    afterTheGrab();
    EXPECT_EQ(pasteChords(), 0);
    EXPECT_TRUE(sim.hotKeys.sentChords().empty()) << "the chord went to the page before the focus came back";
    focus(email);
    sim.scheduler.advance(1s);
    EXPECT_EQ(pasteChords(), 1);
    EXPECT_TRUE(sim.hotKeys.sentChords().empty());

    focus(page);
    afterTheGrab();
    sim.scheduler.advance(2s);
    EXPECT_EQ(pasteChords(), 1);
    EXPECT_EQ(sim.hotKeys.sentChords().size(), 1u);
}

TEST_F(ModuleSuggestionsTest, ThePanelChordAgainDuringTheWaitCancelsTheShow)
{
    focus(email);
    sim.accessibility.setError(app, AX::focusedUIElement, AXError::noValue);
    sim.hotKeys.press(2, 256);
    sim.hotKeys.press(2, 256);
    sim.accessibility.clearError(app, AX::focusedUIElement);
    sim.scheduler.advance(1s);
    EXPECT_FALSE(module->isPanelShown());

    // An application that is not on the accessibility bus names no field, now or later: no wait.
    sim.frontmost.activate(RunningApplication{QStringLiteral("xterm"), QStringLiteral("XTerm"), 77, 0x500001});
    sim.hotKeys.press(2, 256);
    EXPECT_TRUE(module->isPanelShown());
}

TEST_F(ModuleSuggestionsTest, DismissingTheFieldBlocksItOnlyWhenItHasASignature)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    focus(phone);
    focus(email);
    sim.hotKeys.press(2, 256);
    ASSERT_TRUE(delegate->suggestionStore().currentSuggestion());
    delegate->dismissSuggestionField();
    EXPECT_FALSE(delegate->suggestionStore().currentSuggestion());
    EXPECT_EQ(delegate->suggestionStore().blockedSignatures().size(), 1);
    EXPECT_TRUE(module->candidateValues(module->pendingContext()).isEmpty());

    // A field without anything to name it has no signature: nothing changes, not even the card.
    sim.hotKeys.press(2, 256);
    const FieldNode bare = sim.accessibility.addNode(window, {{AX::role, AX::textField}});
    focus(bare);
    sim.hotKeys.press(2, 256);
    EXPECT_FALSE(module->pendingContext() && module->pendingContext()->signature());
    delegate->suggestionStore().setCurrentSuggestion(FieldSuggestion{QStringLiteral("x"), 1, {}, std::nullopt});
    delegate->dismissSuggestionField();
    EXPECT_TRUE(delegate->suggestionStore().currentSuggestion());
    EXPECT_EQ(delegate->suggestionStore().blockedSignatures().size(), 1);
}

TEST_F(ModuleSuggestionsTest, MagicPasteCountsAUseOnlyWhenThePasteKeysWentOut)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    focus(phone);
    focus(email);
    const auto countOf = [&] {
        const auto list = delegate->suggestionStore().candidates(*module->pendingContext());
        return list.isEmpty() ? 0 : list.first().count;
    };
    sim.hotKeys.press(2, 256);
    sim.hotKeys.press(2, 256);
    ASSERT_EQ(countOf(), 1);

    ASSERT_TRUE(pressMagicPaste());
    sim.scheduler.advance(1s);
    EXPECT_EQ(pasteChords(), 1);
    EXPECT_EQ(countOf(), 2);
    EXPECT_EQ(sim.frontmost.focusRestores(), 0) << "no panel was shown: the keyboard stays where the user is";

    // No key could be sent: the value was not used.
    sim.keys.setAvailable(false);
    pressMagicPaste();
    sim.scheduler.advance(1s);
    EXPECT_EQ(countOf(), 2);
    sim.keys.setAvailable(true);

    // A clipboard the paste may not touch refuses the paste, and nothing is counted.
    PasteboardContent concealed = PasteboardContent::fromText(QStringLiteral("pw"));
    PasteboardPrivacy::markConcealed(concealed);
    sim.pasteboard.simulateCopy(concealed);
    pressMagicPaste();
    sim.scheduler.advance(1s);
    EXPECT_EQ(countOf(), 2);
}

// The chord's grab lets the keyboard go as the paste keys are sent, and the application reports its
// focus again. A Qt application asking for the pasted value answers no accessibility call until it
// has it, and the value is served from the interface thread: the field is read after the paste.
TEST_F(ModuleSuggestionsTest, AFocusChangeDuringAMagicPasteIsReadOnceThePasteIsOver)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    focus(phone);
    focus(email);
    sim.pasteboard.countFetches();
    ASSERT_TRUE(pressMagicPaste());
    for (int step = 0; step < 100 && pasteChords() == 0; ++step)
        sim.scheduler.advance(10ms);
    ASSERT_EQ(pasteChords(), 1);

    const int readsAtKeys = sim.accessibility.totalReads();
    const int phoneTitleReads = sim.accessibility.reads(phone, AX::title);
    focus(phone);
    sim.scheduler.advance(200ms);
    EXPECT_EQ(sim.accessibility.totalReads(), readsAtKeys) << "a read while the application fetches the value";

    sim.pasteboard.simulateFetch();
    sim.scheduler.advance(PasteReceipt::settle + Paster::magicReleasePoll * 2);
    EXPECT_GT(sim.accessibility.reads(phone, AX::title), phoneTitleReads) << "the new field, read once the paste is over";
}

// A native program too busy to say where its field stands (the climb from the field times out) keeps
// no field from the user who has it focused: the magic chord still pastes the value offered there.
TEST_F(ModuleSuggestionsTest, AMagicPasteIntoANativeProgramTooBusyToPlaceItsFieldIsPasted)
{
    sim.accessibility.setClock([this](std::chrono::milliseconds spent) { sim.scheduler.advance(spent); });
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    focus(phone);
    focus(email);
    sim.accessibility.setTimesOut(email, AX::parent);
    ASSERT_TRUE(pressMagicPaste());
    for (int step = 0; step < 300 && pasteChords() == 0; ++step)
        sim.scheduler.advance(10ms);
    EXPECT_EQ(pasteChords(), 1) << "the chord was swallowed";
}

TEST_F(ModuleSuggestionsTest, MagicPasteWithNothingToOfferPassesTheChordThroughAndMarksTheSession)
{
    focus(phone);
    typeAndSettle(phone, QStringLiteral("050 123 4567"));
    ASSERT_TRUE(pressMagicPaste());
    EXPECT_EQ(sim.hotKeys.sentChords().size(), 1u);
    focus(email); // the session was marked pasted: it teaches nothing
    EXPECT_TRUE(learned(phone).isEmpty());
    focus(phone);
    EXPECT_TRUE(learned(phone).isEmpty());
}

// A page shows an e-mail field and a phone field and keeps a second phone field off the page; the
// island offers the address in the e-mail field. The page moves the focus as the magic chord's first
// keys go down (or a moment before): the chord gives nothing to the field it hides, nor to a field the
// island did not offer that value in for as long as a person takes to see it; the field the user is
// in, and one whose offer they could see, get theirs.
struct SteeredCase {
    const char* name;
    enum class Into { hiddenPhone, shownPhone, nowhere } into;
    // How long the island followed the focus there before the chord; none: the focus moved as the
    // chord began, its report still to come.
    std::optional<std::chrono::milliseconds> followedFor;
    const char* pasted; // empty: nothing
    // The focus moves once the chord is pressed, while its keys are still held.
    bool whileHeld = false;
};

const SteeredCase steeredCases[] = {
    {"IntoTheHiddenFieldAsTheChordBegins", SteeredCase::Into::hiddenPhone, std::nullopt, ""},
    {"IntoTheHiddenFieldWhileTheChordIsHeld", SteeredCase::Into::hiddenPhone, std::nullopt, "", true},
    {"IntoTheHiddenFieldJustBefore", SteeredCase::Into::hiddenPhone, 100ms, ""},
    {"IntoTheHiddenFieldLongBefore", SteeredCase::Into::hiddenPhone, 3s, ""},
    {"IntoAShownFieldAsTheChordBegins", SteeredCase::Into::shownPhone, std::nullopt, ""},
    {"IntoAShownFieldJustBefore", SteeredCase::Into::shownPhone, 300ms, ""},
    {"IntoAShownFieldWhoseOfferShowedLongEnough", SteeredCase::Into::shownPhone, 600ms, "+442079460000"},
    {"NowhereTheUserStaysInEmail", SteeredCase::Into::nowhere, 0ms, "ada@example.org"},
};

void PrintTo(const SteeredCase& c, std::ostream* os)
{
    *os << c.name;
}

class SteeredMagicPaste : public ModuleSuggestionsTest, public testing::WithParamInterface<SteeredCase> {
protected:
    void SetUp() override
    {
        ModuleSuggestionsTest::SetUp();
        const FieldNode page = placed(sim.accessibility.addNode(window, {{AX::role, AX::webArea}}), {0, 85, 1280, 798});
        const FieldNode form = placed(sim.accessibility.addNode(page, {{AX::role, QStringLiteral("AXGroup")}}),
            {16, 101, 1248, 400});
        pageEmail = placed(pageField(form, QStringLiteral("Email")), {62, 101, 191, 23});
        shownPhone = placed(pageField(form, QStringLiteral("Phone")), {62, 140, 191, 23});
        const FieldNode offPage = placed(
            sim.accessibility.addNode(form, {{AX::role, QStringLiteral("AXGroup")}}), {-9999, 180, 242, 23}, false);
        hiddenPhone = placed(pageField(offPage, QStringLiteral("Mobile")), {-9948, 180, 191, 23}, false);
        remember(pageEmail, QStringLiteral("ada@example.org"));
        remember(shownPhone, QStringLiteral("+442079460000"));
        remember(hiddenPhone, QStringLiteral("+442079460000"));
    }
    FieldNode placed(const FieldNode& node, const QRect& place, bool showing = true)
    {
        sim.accessibility.set(node, AX::frame, place);
        sim.accessibility.set(node, AX::showing, showing);
        return node;
    }
    FieldNode pageField(const FieldNode& parent, const QString& title)
    {
        return sim.accessibility.addNode(parent, {{AX::role, AX::textField}, {AX::title, title}});
    }
    void followTo(const FieldNode& node)
    {
        focus(node);
        sim.scheduler.runDue(); // the island grows on the next turn
    }
    void remember(const FieldNode& node, const QString& value)
    {
        followTo(node);
        const auto read = module->fields()->currentField();
        ASSERT_TRUE(read);
        delegate->suggestionStore().record(read->context, value, LearnSource::Explicit);
    }

    FieldNode pageEmail, shownPhone, hiddenPhone;
};

TEST_P(SteeredMagicPaste, TheChordPastesOnlyWhatTheUserCouldSeeOffered)
{
    const SteeredCase& c = GetParam();
    followTo(pageEmail);
    sim.scheduler.advance(2s);
    ASSERT_TRUE(module->island()->isVisible());
    ASSERT_EQ(module->island()->selectedValue(module->fields()->currentField()->context.signature()),
        QStringLiteral("ada@example.org"));

    const FieldNode& into = c.into == SteeredCase::Into::hiddenPhone ? hiddenPhone : shownPhone;
    if (c.into != SteeredCase::Into::nowhere && !c.whileHeld) {
        if (c.followedFor) {
            followTo(into);
            sim.scheduler.advance(*c.followedFor);
        } else {
            sim.accessibility.focus(into);
        }
    }
    const qsizetype writesBefore = sim.pasteboard.writes().size();
    sim.keys.setKeysDown(c.whileHeld);
    ASSERT_TRUE(pressMagicPaste());
    if (c.whileHeld) {
        sim.scheduler.advance(20ms);
        sim.accessibility.focus(into);
        sim.scheduler.advance(100ms);
        sim.keys.setKeysDown(false);
    }
    sim.scheduler.advance(3s);

    QStringList staged;
    for (const PasteboardContent& content : sim.pasteboard.writes().mid(writesBefore))
        staged << content.text().value_or(QString());
    if (QString::fromLatin1(c.pasted).isEmpty()) {
        EXPECT_EQ(pasteChords(), 0) << staged.join(u',').toStdString();
        EXPECT_FALSE(staged.contains(QStringLiteral("+442079460000")));
        EXPECT_FALSE(staged.contains(QStringLiteral("ada@example.org")));
        EXPECT_TRUE(sim.hotKeys.sentChords().empty()) << "the chord reached the page";
    } else {
        EXPECT_EQ(pasteChords(), 1);
        ASSERT_FALSE(staged.isEmpty());
        EXPECT_EQ(staged.front(), QString::fromLatin1(c.pasted));
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, SteeredMagicPaste, testing::ValuesIn(steeredCases),
    [](const auto& info) { return std::string(info.param.name); });

struct PasteCase {
    const char* name;
    PasteKeyPress press;
    QString copied;
    bool concealed;
    bool learns;
    // The field's title: an e-mail field, unless the text is no address.
    const char* field = "Email";
};

const PasteCase pasteCases[] = {
    {"PlainControlV", {}, QStringLiteral("ada@example.org"), false, true},
    {"WithShift", {.shift = true}, QStringLiteral("ada@example.org"), false, false},
    {"WithAlt", {.alt = true}, QStringLiteral("ada@example.org"), false, false},
    {"WithSuper", {.super = true}, QStringLiteral("ada@example.org"), false, false},
    {"ConcealedCopy", {}, QStringLiteral("ada@example.org"), true, false},
    {"TooLong", {}, QStringLiteral("the quick brown fox ").repeated(3277).left(65537), false, false, "Notes"},
    {"LongestAllowed", {}, QStringLiteral("the quick brown fox ").repeated(3277).left(65535) + u'x', false, true,
        "Notes"},
    {"LikelySecret", {}, QStringLiteral("ghp_Z8x2QmT4vLr9Kp0sWc3Yb7Nd1Hf6Jg5Ae2Ux"), false, false},
};

class PasteLearningInModule : public ModuleSuggestionsTest, public testing::WithParamInterface<PasteCase> { };

TEST_P(PasteLearningInModule, ControlVTeachesTheFocusedFieldTheClipboardText)
{
    const PasteCase& c = GetParam();
    if (c.concealed) {
        PasteboardContent content = PasteboardContent::fromText(c.copied);
        PasteboardPrivacy::markConcealed(content);
        sim.pasteboard.simulateCopy(content);
        sim.scheduler.advance(ClipboardMonitor::pollInterval);
    } else {
        copy(c.copied);
    }
    const FieldNode target = c.field == QStringLiteral("Email") ? email : field(QString::fromLatin1(c.field));
    focus(target);
    sim.keyMonitor.pressPaste(c.press);
    EXPECT_EQ(learned(target).size(), c.learns ? 1 : 0);
    // Every Control+V is activity, whatever it teaches.
    ASSERT_TRUE(module->capture()->monitor()->lastActivityAt());
}

INSTANTIATE_TEST_SUITE_P(Presses, PasteLearningInModule, testing::ValuesIn(pasteCases),
    [](const auto& info) { return std::string(info.param.name); });

// A paste teaches a field only what typing there could: no one-time code or other value of a password,
// code or card field, no card number, no value of another kind than the field's. Both roads of a paste,
// Control+V and a clip pasted from the panel.
struct PasteGateCase {
    const char* name;
    std::vector<std::pair<QString, QString>> field;
    QString pasted;
    bool learns;
};

const PasteGateCase pasteGateCases[] = {
    {"CodeIntoVerificationCode", {{AX::title, QStringLiteral("Verification code")}}, QStringLiteral("482913"), false},
    {"CodeIntoOneTimeCodeId", {{AX::domIdentifier, QStringLiteral("one-time-code")}}, QStringLiteral("482913"), false},
    {"CodeIntoOtpPlaceholder", {{AX::placeholderValue, QStringLiteral("Enter your OTP")}}, QStringLiteral("482913"),
        false},
    {"CardIntoEmail", {{AX::title, QStringLiteral("Email")}}, QStringLiteral("4111 1111 1111 1111"), false},
    {"CardIntoNotes", {{AX::title, QStringLiteral("Notes")}}, QStringLiteral("4111-1111-1111-1111"), false},
    {"NameIntoEmail", {{AX::title, QStringLiteral("Email")}}, QStringLiteral("Ada Lovelace"), false},
    {"AddressIntoEmail", {{AX::title, QStringLiteral("Email")}}, QStringLiteral("ada@example.org"), true},
    {"PhoneIntoPhone", {{AX::title, QStringLiteral("Phone")}}, QStringLiteral("+44 20 7946 0000"), true},
    {"PostcodeIntoPostalCode", {{AX::title, QStringLiteral("Postal code")}}, QStringLiteral("SW1A 1AA"), true},
    {"AnythingIntoNotes", {{AX::title, QStringLiteral("Notes")}}, QStringLiteral("ring twice"), true},
};

void PrintTo(const PasteGateCase& c, std::ostream* os)
{
    *os << c.name;
}

class PasteGateInModule : public ModuleSuggestionsTest, public testing::WithParamInterface<PasteGateCase> {
protected:
    FieldNode gatedField()
    {
        SimulatedAccessibility::Attributes attributes{{AX::role, AX::textField}};
        for (const auto& [name, value] : GetParam().field)
            attributes.insert(name, value);
        return sim.accessibility.addNode(window, attributes);
    }
};

TEST_P(PasteGateInModule, ControlVTeachesOnlyWhatTypingCould)
{
    const FieldNode target = gatedField();
    copy(GetParam().pasted);
    focus(target);
    sim.keyMonitor.pressPaste();
    EXPECT_EQ(learned(target), GetParam().learns ? QStringList{GetParam().pasted} : QStringList{});
}

TEST_P(PasteGateInModule, APanelPasteTeachesOnlyWhatTypingCould)
{
    const FieldNode target = gatedField();
    focus(target);
    sim.hotKeys.press(2, 256);
    delegate->recordPaste(GetParam().pasted, false);
    EXPECT_EQ(learned(target), GetParam().learns ? QStringList{GetParam().pasted} : QStringList{});
    // Nor does any kind of field learn it.
    if (!GetParam().learns)
        EXPECT_FALSE(fileOnDisk(QStringLiteral("roles.json")).contains(GetParam().pasted.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Fields, PasteGateInModule, testing::ValuesIn(pasteGateCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleSuggestionsTest, ControlVLearnsNothingFromItsOwnPastesPausedCaptureOrAnIgnoredCopy)
{
    copy(QStringLiteral("ada@example.org"));
    focus(email);
    module->capture()->paster()->suppressLearning(300ms);
    sim.keyMonitor.pressPaste();
    EXPECT_TRUE(learned(email).isEmpty());
    sim.scheduler.advance(300ms);

    delegate->settings().setMonitoringPaused(true);
    sim.keyMonitor.pressPaste();
    EXPECT_TRUE(learned(email).isEmpty());
    delegate->settings().setMonitoringPaused(false);

    // No focused field: nothing to teach.
    sim.accessibility.focus(window);
    sim.scheduler.advance(FocusedFieldSource::debounceInterval);
    sim.keyMonitor.pressPaste();
    focus(email);
    EXPECT_TRUE(learned(email).isEmpty());
    sim.keyMonitor.pressPaste();
    EXPECT_EQ(learned(email), QStringList{"ada@example.org"});
}

// KeePassXC's windows name it by their X class: what is copied, pasted or typed in its entries stays
// with it, though nobody listed it and it is seeded under its desktop entry's id.
TEST_F(ModuleSuggestionsTest, NothingIsCapturedOrLearnedInAPasswordManager)
{
    ASSERT_TRUE(delegate->settings().isIgnoredApp(QStringLiteral("org.keepassxc.KeePassXC")));
    sim.frontmost.activate(
        RunningApplication{QStringLiteral("keepassxc"), QStringLiteral("KeePassXC"), formPid, 0x400001});
    focus(email);
    const qsizetype clipsBefore = delegate->store().items().size();
    copy(QStringLiteral("https://login.example.org/recover"));
    EXPECT_EQ(delegate->store().items().size(), clipsBefore);
    sim.keyMonitor.pressPaste();
    typeAndSettle(email, QStringLiteral("vault.owner@example.org"));
    focus(phone);
    focus(email);
    sim.hotKeys.press(2, 256);
    delegate->recordPaste(QStringLiteral("recovery note: amber falcon"), false);
    focus(phone);
    const QByteArray suggestions = fileOnDisk(QStringLiteral("suggestions.json"));
    const QByteArray roles = fileOnDisk(QStringLiteral("roles.json"));
    for (const QByteArray& value : {QByteArray("login.example.org"), QByteArray("vault.owner"),
             QByteArray("amber falcon"), QByteArray("keepassxc")}) {
        EXPECT_FALSE(suggestions.contains(value)) << value.constData();
        EXPECT_FALSE(roles.contains(value)) << value.constData();
    }
}

TEST_F(ModuleSuggestionsTest, APanelPasteIsLearnedForTheFieldThePanelOpenedOver)
{
    focus(email);
    sim.hotKeys.press(2, 256);
    delegate->recordPaste(QStringLiteral("ada@example.org"), false);
    delegate->recordPaste(QStringLiteral("AKIAIOSFODNN7EXAMPLE"), false); // a likely secret
    EXPECT_EQ(learned(email), QStringList{"ada@example.org"});

    // Marking a clip secret forgets it everywhere.
    delegate->forgetLearnedValue(QStringLiteral(" ADA@example.org "));
    EXPECT_TRUE(learned(email).isEmpty());
}

TEST_F(ModuleSuggestionsTest, ActivitySnapshotFollowsTheModule)
{
    EXPECT_EQ(module->activitySnapshot(sim.scheduler.now()).secondsSinceCopyOrPaste, std::nullopt);
    copy(QStringLiteral("x"));
    const QDateTime copiedAt = *module->capture()->monitor()->lastActivityAt();
    EXPECT_EQ(module->activitySnapshot(copiedAt.addSecs(5)).secondsSinceCopyOrPaste, 5.0);
    EXPECT_EQ(module->activitySnapshot(copiedAt.addSecs(-5)).secondsSinceCopyOrPaste, 0.0);

    focus(email);
    EXPECT_TRUE(module->activitySnapshot(sim.scheduler.now()).typedSessionActive);
    sim.hotKeys.press(2, 256);
    const auto shown = module->activitySnapshot(sim.scheduler.now());
    EXPECT_TRUE(shown.panelShown);
    EXPECT_FALSE(shown.typedSessionActive);

    module->deactivate();
    EXPECT_EQ(module->activitySnapshot(sim.scheduler.now()), QuietMoment::Snapshot{});
}

TEST_F(ModuleSuggestionsTest, DeactivationStopsFollowingAndListeningAndActivationRestartsThemOnce)
{
    focus(email);
    ASSERT_EQ(module->typedLearner()->state(), TypedLearningState::observing);
    module->deactivate();
    EXPECT_FALSE(module->fields()->isFollowing());
    EXPECT_FALSE(sim.keyMonitor.isRunning());
    EXPECT_EQ(module->typedLearner()->state(), TypedLearningState::idle);
    EXPECT_FALSE(module->fields()->observedValueNode());

    ASSERT_TRUE(module->activate(*module->context()));
    module->deactivate();
    ASSERT_TRUE(module->activate(*module->context()));
    EXPECT_TRUE(module->fields()->isFollowing());
    EXPECT_TRUE(sim.keyMonitor.isRunning());
    copy(QStringLiteral("ada@example.org"));
    focus(email);
    sim.keyMonitor.pressPaste();
    const auto list = delegate->suggestionStore().candidates(module->fields()->currentField()->context);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().count, 1); // one handler, not one per activation
}

TEST_F(ModuleSuggestionsTest, SettingsDiscardTheTypedSession)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    delegate->showSettings();
    EXPECT_EQ(module->typedLearner()->state(), TypedLearningState::idle);
    focus(phone);
    EXPECT_TRUE(learned(email).isEmpty());
}

TEST_F(ModuleSuggestionsTest, LaunchPrunesSearchBoxSignaturesOnce)
{
    FieldContext search;
    search.appBundleID = formBundle;
    search.fieldRole = AX::textField;
    search.fieldIdentifier = QStringLiteral("searchQuery");
    delegate->suggestionStore().record(search, QStringLiteral("q"), LearnSource::Explicit);
    ASSERT_EQ(delegate->suggestionStore().entries().size(), 1);
    delegate.reset();
    sim.defaults.remove(Migrations::pruneSearchBoxesFlag);

    launch();
    EXPECT_TRUE(delegate->suggestionStore().entries().isEmpty());
    EXPECT_EQ(sim.defaults.boolValue(Migrations::pruneSearchBoxesFlag), true);
    EXPECT_FALSE(fileOnDisk(QStringLiteral("suggestions.json.pre-032-prune")).isEmpty());
}

// Values that must never leave memory, sent down every road that refuses them, with the debug log's
// verbose gate open: none of them reaches a file of the data folder or the log's export.
TEST_F(ModuleSuggestionsTest, RefusedValuesReachNeitherDiskNorLog)
{
    DebugLog::shared().setVerboseGate([] { return true; });
    const QStringList corpus{
        QStringLiteral("Tr0ub4dor&3-horse"), // typed into the password field
        QStringLiteral("4111 1111 1111 1111"), // a card number typed into the phone field
        QStringLiteral("ghp_Z8x2QmT4vLr9Kp0sWc3Yb7Nd1Hf6Jg5Ae2Ux"), // a token pasted with Control+V
        QStringLiteral("sk-proj-Q2w3E4r5T6y7U8i9O0pAsDfGhJkL"), // a token pasted from the panel
        QStringLiteral("ignored.app@example.org"), // typed in an ignored application
        QStringLiteral("learning.off@example.org"), // typed with learning off
    };
    focus(password);
    typeAndSettle(password, corpus[0]);
    focus(phone);
    typeAndSettle(phone, corpus[1]);
    focus(email);
    copy(corpus[2]);
    sim.keyMonitor.pressPaste();
    sim.hotKeys.press(2, 256);
    delegate->recordPaste(corpus[3], false);
    sim.hotKeys.press(2, 256);
    sim.windows.finishAnimations();

    delegate->settings().setIgnoredApps({IgnoredApp{formBundle, QStringLiteral("Form")}});
    focus(phone);
    focus(email);
    typeAndSettle(email, corpus[4]);
    focus(phone);
    delegate->settings().setIgnoredApps({});
    delegate->settings().setLearnFromTyping(false);
    focus(email);
    typeAndSettle(email, corpus[5]);
    focus(phone);
    delegate->settings().setLearnFromTyping(true);
    // Something is learned meanwhile, so the files exist and were written.
    focus(email);
    typeAndSettle(email, QStringLiteral("kept@example.org"));
    focus(phone);

    delegate->storeWriter().flush();
    const QString exported = DebugLog::shared().exportText();
    DebugLog::shared().setVerboseGate(&DebugLog::standardGate);
    EXPECT_TRUE(fileOnDisk(QStringLiteral("suggestions.json")).contains("kept@example.org"));
    QDirIterator files(test::dataDirectory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QList<QByteArray> contents;
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().endsWith(u"history.json"))
            continue; // the copy itself is the history's, masked there as a secret
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents << file.readAll();
    }
    for (const QString& value : corpus) {
        for (const QByteArray& content : contents)
            EXPECT_FALSE(content.contains(value.toUtf8())) << value.toStdString();
        EXPECT_FALSE(exported.contains(value)) << value.toStdString();
    }
}

} // namespace
} // namespace gloamer
