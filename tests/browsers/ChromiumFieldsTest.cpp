#include "PageSiteChecks.h"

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

// Whether a process still runs on the browser profile at `path`: Chromium's helpers outlive its
// browser process by a moment, writing into the profile as they go.
bool profileInUse(const QString& path)
{
    const QByteArray option = "--user-data-dir=" + path.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        QFile commandLine(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (isPid && commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(option))
            return true;
    }
    return false;
}

// Debian's Chromium, started as a user starts it, on the served forms. Chromium builds its page's
// accessibility tree only once it is asked for it.
class ChromiumFields : public PageSiteChecks {
protected:
    void SetUp() override
    {
        // The window system says Chromium is in front; nothing has asked it for its page's tree yet.
        open("form.html");
    }

    void open(const char* page)
    {
        const bool framed = QByteArray(page) == "form.html" || QByteArray(page) == "overlaid-frame.html";
        startBrowser({"chromium", "chromium.sh", "chromium", 60000, page, framed}, [&] {
            const auto front = source->frontmost();
            return front && front->bundleID == QStringLiteral("chromium");
        });
    }

    void TearDown() override
    {
        // Asked to quit, Chromium takes its helper processes with it; the profile goes once they are gone.
        if (browser.process.state() != QProcess::NotRunning) {
            browser.process.terminate();
            browser.process.waitForFinished(5000);
        }
        browser.stop();
        EXPECT_TRUE(waitFor([&] { return !profileInUse(profile.path()); }, "Chromium's helpers to end", 10000));
        server.stop();
        CaptureHarness::TearDown();
    }
};

TEST_F(ChromiumFields, ReadsFollowsListsAndFillsThePageAtTheFirstAsking)
{
    // The very first read asks Chromium for its page and answers at once with what is there; once the
    // page's tree is built, a read finds the field the page focused.
    QSignalSpy built(source.get(), &FocusedFieldSource::pageTreeBuilt);
    std::optional<FocusedField> first = source->currentField();
    if (!first) {
        ASSERT_TRUE(built.wait(5000)) << "never told of the page's tree";
        first = source->currentField();
    }
    ASSERT_TRUE(first) << "no field read once the page's tree was built";
    EXPECT_EQ(first->context.fieldLabel, QStringLiteral("First name"));
    EXPECT_EQ(first->context.fieldRole, AX::textField);
    EXPECT_EQ(first->context.fieldDOMIdentifier, QStringLiteral("given"));
    EXPECT_EQ(first->context.urlHost, QStringLiteral("localhost"));
    EXPECT_EQ(first->context.appBundleID, QStringLiteral("chromium"));

    // Tab follows the page.
    tabThroughTheForm();

    // Fill All's list: the same fields as Firefox's, the frame's last, every one under the top page's host.
    const FieldEnumeration fields = enumerateInTime();
    expectTheFormListed(fields, QStringLiteral("chromium"));
    ASSERT_EQ(fields.fields.size(), 10u);
    EXPECT_EQ(fields.fields[0].context, first->context);

    // Filled by paste, each value seen by the page; the user's clipboard is put back.
    fillTheTenFieldsOverTheUsersCopy(fields, 30000);
    keepScreenshot(QStringLiteral("chromium-form-filled-xvfb.png"));
}

// Another program copies while the page is filled: its copy is kept and captured.
TEST_F(ChromiumFields, ACopyMadeDuringTheFillIsKept)
{
    QSignalSpy built(source.get(), &FocusedFieldSource::pageTreeBuilt);
    if (!source->currentField()) {
        ASSERT_TRUE(built.wait(5000)) << "never told of the page's tree";
        ASSERT_TRUE(source->currentField()) << "no field read once the page's tree was built";
    }
    fillWhileAnotherProgramCopies(enumerateInTime(), 30000);
}

TEST_F(ChromiumFields, ACopyMadeAsARowIsPastedNeverStaysInTheField)
{
    ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "the page's first field", 10000));
    for (const CopyMoment moment : {CopyMoment::asTheValueIsStaged, CopyMoment::asThePasteKeysGo}) {
        SCOPED_TRACE(int(moment));
        fillWithACopyMadeAt(moment, 30000);
    }
}

TEST_F(ChromiumFields, CopiesMadeDuringFillsNeverStayInTheFields)
{
    ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "the page's first field", 10000));
    const auto [filled, attempted] = fillsWithCopiesAtRandomMoments(5, 30000);
    std::cout << "rows filled: " << filled << " of " << attempted << std::endl;
    EXPECT_EQ(filled, attempted);
}

TEST_F(ChromiumFields, TheMagicChordDuringAFillChangesNoRow)
{
    ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "the page's first field", 10000));
    fillWhileTheMagicChordIsPressed(30000);
}

// The user presses the magic chord just as a row's keys are about to go, after the filler last looked
// at the keys: none of the filler's keys goes while the user's are down, and no row changes.
TEST_F(ChromiumFields, TheMagicChordPressedAsARowsKeysGoChangesNoRow)
{
    ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "the page's first field", 10000));
    for (const ChordMoment moment : {ChordMoment::asTheRowsKeysGo, ChordMoment::betweenTheRowsKeys}) {
        SCOPED_TRACE(int(moment));
        fillWithTheMagicChordPressedAt(moment, 30000);
    }
}

TEST_F(ChromiumFields, FillAllFromTheChordFillsEveryRow)
{
    ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "the page's first field", 10000));
    fillAllFromTheChord();
}

TEST_F(ChromiumFields, MagicPasteWithTheChordHeldFillsThePage)
{
    // The first read asks Chromium for its page; a later one finds the field the page focused.
    ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "the page's first field", 10000));
    magicPasteWithTheChordHeld(QStringLiteral("Augusta"));
}

// Chromium asks for the value with the time of the paste keys: a clipboard put back before it asks
// answers nothing at all.
TEST_F(ChromiumFields, MagicPasteWithOrcaRunningTypesTheRememberedValue)
{
    ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "the page's first field", 10000));
    magicPasteWithOrcaRunning();
}

// The floating-label sign-up form in Chromium: every field keeps its own remembered value, and no
// pasted one-time code or card number is learned.
class ChromiumFloatingLabels : public ChromiumFields {
protected:
    void SetUp() override
    {
        open(kFloatingLabelPage);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(floatingLabelFormFocused(30000));
    }
};

TEST_F(ChromiumFloatingLabels, NoPastedCodeOrCardIsLearnedAndEachFieldKeepsItsValue)
{
    pasteAndFillAllAsAUser(expectEachFieldKeyedApart());
}

// Chromium, as above, on another page of the forms' folder.
class ChromiumPages : public ChromiumFields {
protected:
    void SetUp() override { }
};

TEST_F(ChromiumPages, FillAllLeavesOutTheFieldsThePageHides)
{
    open("newsletter.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllLeavesOutTheHiddenFields(30000);
}

TEST_F(ChromiumPages, FillAllFillsAFieldFarBelowTheFold)
{
    open("tall-form.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllFillsTheFieldBelowTheFold(30000);
}

// A page that moves the focus into a field it hides as the magic chord's keys go down gets nothing
// there; the field the user sees still gets its value.
TEST_F(ChromiumPages, APageSteeringTheMagicChordGetsNothingInItsHiddenField)
{
    open("steering.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    magicPasteSteeredIntoAHiddenField();
}

TEST_F(ChromiumPages, FillAllKeepsToTheSiteItStartsIn)
{
    open("overlaid-frame.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllKeepsToTheSiteItStartsIn(30000);
}

TEST_F(ChromiumPages, MagicPasteGivesAFrameOfAnotherSiteNothing)
{
    open("overlaid-frame.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    magicPasteGivesAFrameOfAnotherSiteNothing();
}

TEST_F(ChromiumPages, FillAllLeavesOutFieldsNobodyCanScrollTo)
{
    open("unscrollable.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllLeavesOutFieldsNobodyCanScrollTo(30000);
}

TEST_F(ChromiumPages, FillAllLeavesOutAFieldBesideAPageThatScrollsOnlyDown)
{
    open("wide-hidden.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllLeavesOutAFieldBesideAPageThatScrollsOnlyDown(30000);
}

TEST_F(ChromiumPages, FillAllListsWhatOverflowsAWindowHighWrapper)
{
    open("full-height-app.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    fillAllListsWhatOverflowsAWindowHighWrapper(30000);
}

TEST_F(ChromiumPages, AnAddressTypedAsThePageLoadsIsLearned)
{
    open("newsletter.html");
    if (IsSkipped() || HasFatalFailure())
        return;
    typeIntoTheFieldThePageFocusesAsItLoads();
}

} // namespace
} // namespace gloamer::test
