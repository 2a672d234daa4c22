#include "PageSiteChecks.h"

#include "core/DebugLog.h"
#include "suggestions/TypedValueLearner.h"

#include "capture/Paster.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveKeySender.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <X11/keysym.h>

#include <iostream>

namespace gloamer::test {
namespace {

// Firefox ESR, started after the session's accessibility switch, on the served forms.
class FirefoxFields : public BrowserFormHarness {
protected:
    void SetUp() override
    {
        startBrowser({"firefox-esr", "firefox.sh", "firefox", 120000});
        if (IsSkipped() || HasFatalFailure())
            return;
        // The form's first field has the focus once the page is on the accessibility bus.
        ASSERT_TRUE(waitFor(
            [&] {
                const auto field = source->currentField();
                return field && field->context.fieldLabel == QStringLiteral("First name");
            },
            "the form's first field read through Firefox", 60000))
            << "Firefox never showed the page on the accessibility bus";
    }

    void TearDown() override
    {
        browser.stop();
        server.stop();
        CaptureHarness::TearDown();
    }
};

TEST_F(FirefoxFields, ReadsListsAndRefusesLikeAnyForm)
{
    tabThroughTheForm();

    const FieldEnumeration fields = enumerateInTime();
    expectTheFormListed(fields, QStringLiteral("firefox-esr"));
    ASSERT_EQ(fields.fields.size(), 10u);

    // The focused read agrees with the walk, inside the frame too (the host is the page's).
    for (const size_t index : {size_t(7), size_t(9)}) {
        source->focus(fields.fields[index].node);
        std::optional<FocusedField> focused;
        ASSERT_TRUE(waitFor(
            [&] {
                focused = source->currentField();
                return focused && focused->node == fields.fields[index].node;
            },
            "the listed field focused", 10000));
        EXPECT_EQ(focused->context, *fields.fields[index].context) << index;
    }
}

TEST_F(FirefoxFields, FillsTenFieldsEachSeenByThePage)
{
    fillTheTenFieldsOverTheUsersCopy(enumerateInTime(), 60000);
    keepScreenshot(QStringLiteral("firefox-form-filled-xvfb.png"));
}

// Another program copies while the page is filled: its copy is kept and captured.
TEST_F(FirefoxFields, ACopyMadeDuringTheFillIsKept)
{
    fillWhileAnotherProgramCopies(enumerateInTime(), 60000);
}

// Another program copies just as a row's value goes on the clipboard, or after the filler's last look
// at it and before the page fetches it: no field keeps the copy.
TEST_F(FirefoxFields, ACopyMadeAsARowIsPastedNeverStaysInTheField)
{
    for (const CopyMoment moment : {CopyMoment::asTheValueIsStaged, CopyMoment::asThePasteKeysGo}) {
        SCOPED_TRACE(int(moment));
        fillWithACopyMadeAt(moment, 60000);
    }
}

TEST_F(FirefoxFields, CopiesMadeDuringFillsNeverStayInTheFields)
{
    const auto [filled, attempted] = fillsWithCopiesAtRandomMoments(5, 60000);
    std::cout << "rows filled: " << filled << " of " << attempted << std::endl;
    EXPECT_EQ(filled, attempted);
}

TEST_F(FirefoxFields, TheMagicChordDuringAFillChangesNoRow)
{
    fillWhileTheMagicChordIsPressed(60000);
}

// The user presses the magic chord just as a row's keys are about to go, after the filler last looked
// at the keys: none of the filler's keys goes while the user's are down, and no row changes.
TEST_F(FirefoxFields, TheMagicChordPressedAsARowsKeysGoChangesNoRow)
{
    for (const ChordMoment moment : {ChordMoment::asTheRowsKeysGo, ChordMoment::betweenTheRowsKeys}) {
        SCOPED_TRACE(int(moment));
        fillWithTheMagicChordPressedAt(moment, 60000);
    }
}



// The learner follows the focus as the program does; the page is loaded again, focusing its first field
// as it loads (Firefox may replace that field's accessible object meanwhile, naming no focus for the new
// one), and the user types into it at once, mends a slip, and tabs on: what was typed is learned for it.
TEST_F(FirefoxFields, TheFieldFocusedAsThePageLoadsIsLearned)
{
    DebugLog::shared().setVerboseGate([] { return true; });
    const struct CloseTheGate {
        ~CloseTheGate() { DebugLog::shared().setVerboseGate(&DebugLog::standardGate); }
    } closeTheGate;
    std::vector<std::pair<QString, QString>> learned; // label, value
    TypedLearningGates open;
    open.learningEnabled = true;
    open.capturePaused = open.appIgnored = open.clipboardPanelShown = open.fillAllShown = false;
    TypedValueLearner learner(QStringLiteral("com.brackenloft.gloamer"),
        TypedValueLearner::sourceDriver(
            *source, *scheduler, [open](const QString&) { return open; }, [] { return std::optional<QString>(); },
            [&](const QString& value, const FieldContext& context) {
                learned.push_back({context.fieldLabel.value_or(QString()), value});
            }));
    QObject::connect(source.get(), &FocusedFieldSource::focusChanged, [&] {
        const auto front = source->frontmost();
        const std::optional<QString> bundleID = front ? front->bundleID : std::nullopt;
        learner.focusChanged(source->currentField(), bundleID);
    });
    source->startFollowing();
    server.readLines();
    server.lines.clear();
    ASSERT_EQ(keys->send(SyntheticChord{XK_F5, {}}), KeySendResult::Sent);
    ASSERT_TRUE(server.waitForLine(QStringLiteral("page:ready"), 30000));
    xdotool({"type", "--delay", "120", "Adx"});
    ASSERT_TRUE(server.waitForLine(QStringLiteral("input:given=Adx"), 10000));
    xdotool({"key", "--delay", "120", "BackSpace", "a"});
    ASSERT_TRUE(server.waitForLine(QStringLiteral("input:given=Ada"), 10000));
    ASSERT_EQ(keys->send(SyntheticChord{XK_Tab, {}}), KeySendResult::Sent);
    const bool seen = bool(waitFor([&] { return !learned.empty(); }, "a value learned", 10000));
    source->stopFollowing();
    QStringList log;
    for (const DebugLog::Entry& entry : DebugLog::shared().entries())
        log << entry.category + QStringLiteral(": ") + entry.message;
    ASSERT_TRUE(seen) << log.join(u'\n').toStdString();
    EXPECT_EQ(learned.front(), std::make_pair(QStringLiteral("First name"), QStringLiteral("Ada")))
        << log.join(u'\n').toStdString();
}

TEST_F(FirefoxFields, FillAllFromTheChordFillsEveryRow)
{
    fillAllFromTheChord();
}

TEST_F(FirefoxFields, MagicPasteWithTheChordHeldFillsThePage)
{
    magicPasteWithTheChordHeld(QStringLiteral("Augusta"));
}

// The floating-label sign-up form in Firefox: every field keeps its own remembered value, and no pasted
// one-time code or card number is learned.
class FirefoxFloatingLabels : public FirefoxFields {
protected:
    void SetUp() override
    {
        startBrowser({"firefox-esr", "firefox.sh", "firefox", 120000, kFloatingLabelPage, false});
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(floatingLabelFormFocused(60000));
    }
};

TEST_F(FirefoxFloatingLabels, NoPastedCodeOrCardIsLearnedAndEachFieldKeepsItsValue)
{
    pasteAndFillAllAsAUser(expectEachFieldKeyedApart());
}

// Orca reads the clipboard as it hears the paste keys, and keeps the browser busy walking its page: the
// page still gets the remembered value, never the user's own text, however late the browser asks.
TEST_F(FirefoxFields, MagicPasteWithOrcaRunningTypesTheRememberedValue)
{
    magicPasteWithOrcaRunning();
}

// Firefox ESR, as above, on another page of the forms' folder.
class FirefoxPages : public PageSiteChecks {
protected:
    void open(const char* page, bool framed = false)
    {
        startBrowser({"firefox-esr", "firefox.sh", "firefox", 120000, page, framed});
    }

    void TearDown() override
    {
        browser.stop();
        server.stop();
        CaptureHarness::TearDown();
    }
};

TEST_F(FirefoxPages, FillAllLeavesOutTheFieldsThePageHides)
{
    open("newsletter.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllLeavesOutTheHiddenFields(60000);
}

TEST_F(FirefoxPages, FillAllFillsAFieldFarBelowTheFold)
{
    open("tall-form.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllFillsTheFieldBelowTheFold(60000);
}

// A page that moves the focus into a field it hides as the magic chord's keys go down gets nothing
// there; the field the user sees still gets its value.
TEST_F(FirefoxPages, APageSteeringTheMagicChordGetsNothingInItsHiddenField)
{
    open("steering.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    magicPasteSteeredIntoAHiddenField();
}

TEST_F(FirefoxPages, FillAllKeepsToTheSiteItStartsIn)
{
    open("overlaid-frame.html", true);
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllKeepsToTheSiteItStartsIn(60000);
}

TEST_F(FirefoxPages, MagicPasteGivesAFrameOfAnotherSiteNothing)
{
    open("overlaid-frame.html", true);
    if (IsSkipped() || HasFatalFailure())
        return;
    magicPasteGivesAFrameOfAnotherSiteNothing();
}

TEST_F(FirefoxPages, FillAllLeavesOutFieldsNobodyCanScrollTo)
{
    open("unscrollable.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    // Firefox says of every document that it scrolls (it takes focus), and of no box holding fields.
    fillAllLeavesOutFieldsNobodyCanScrollTo(60000, true);
}

TEST_F(FirefoxPages, FillAllLeavesOutAFieldBesideAPageThatScrollsOnlyDown)
{
    open("wide-hidden.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllLeavesOutAFieldBesideAPageThatScrollsOnlyDown(60000);
}

TEST_F(FirefoxPages, FillAllListsWhatOverflowsAWindowHighWrapper)
{
    open("full-height-app.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllListsWhatOverflowsAWindowHighWrapper(60000);
}

TEST_F(FirefoxPages, AnAddressTypedAsThePageLoadsIsLearned)
{
    open("newsletter.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    typeIntoTheFieldThePageFocusesAsItLoads();
}

} // namespace
} // namespace gloamer::test
