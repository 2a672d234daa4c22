#include "BrowserFormHarness.h"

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

TEST_F(FirefoxFields, TheMagicChordDuringFillAllChangesNoRow)
{
    fillAllWhileTheMagicChordIsPressed();
}

TEST_F(FirefoxFields, MagicPasteWithTheChordHeldFillsThePage)
{
    magicPasteWithTheChordHeld(QStringLiteral("Augusta"));
}

} // namespace
} // namespace gloamer::test
