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
    QStringList names;
    for (const EnumeratedField& field : fields.fields)
        names << nameOf(field.context);
    // Every kind of label, the text before a field, a placeholder, an identifier; the password, the
    // search box and the bare text area are left out; the frame's field comes last.
    EXPECT_EQ(names,
        (QStringList{"First name", "Last name", "Email address", "Phone", "Town or city", "Postal code", "company_name",
            "Country", "Delivery notes", "Name on card"}));
    EXPECT_EQ(fields.limit, std::nullopt);
    for (const EnumeratedField& field : fields.fields) {
        ASSERT_TRUE(field.context);
        EXPECT_EQ(field.context->urlHost, QStringLiteral("localhost")) << nameOf(field.context).toStdString();
        EXPECT_EQ(field.context->appBundleID, QStringLiteral("firefox-esr"));
    }
    ASSERT_EQ(fields.fields.size(), 10u);
    EXPECT_TRUE(fields.fields[7].context->labelIsHarvested);
    EXPECT_EQ(fields.fields[8].context->fieldRole, AX::textArea);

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
    pasteboard->write(PasteboardContent::fromText(QStringLiteral("the user's own copy")));
    ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
    const FieldEnumeration fields = enumerateInTime();
    ASSERT_EQ(fields.fields.size(), 10u);
    const QStringList names
        = {"given", "family", "email", "phone", "city", "postal", "company", "country", "notes", "holder"};
    const QStringList values = {"Ada", "Lovelace", "ada@example.org", "+44 20 7946 0000", "London", "W1A 1AA",
        "Analytical Engines Ltd", "United Kingdom", "Ring twice", "A. Lovelace"};
    std::vector<FillRow> rows;
    for (size_t i = 0; i < fields.fields.size(); ++i)
        rows.push_back({fields.fields[i].node, values[int(i)]});
    const auto target = source->frontmost();
    ASSERT_TRUE(target);
    Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
    FormFiller filler;
    std::optional<FillReport> report;
    filler.fill(rows, FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler),
        [&](const FillReport& r) { report = r; });
    ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", 60000));
    EXPECT_EQ(outcomeNames(report->outcomes), QStringList(10, QStringLiteral("filled")));
    EXPECT_EQ(report->abort, std::nullopt);
    expectEachFieldSawItsValueOnly(names, values);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's own copy"));
    keepScreenshot(QStringLiteral("firefox-form-filled-xvfb.png"));
}

} // namespace
} // namespace gloamer::test
