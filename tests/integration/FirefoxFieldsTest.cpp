#include "CaptureHarness.h"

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

// Firefox ESR on its own fresh profile, showing the forms of tests/fixtures/forms served on this
// machine: the form as http://localhost:PORT/ and its frame from http://127.0.0.1:PORT/. The page
// reports every value its `input` listener sees to the serving script, which prints it.
class FirefoxFields : public CaptureHarness {
protected:
    static constexpr int firefoxStartMs = 120000;

    void SetUp() override
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).isEmpty())
            GTEST_SKIP() << "firefox-esr is not installed (scripts/deps installs it)";
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "the session accessibility bus to answer", 3000));
        keys = std::make_unique<LiveKeySender>();
        ASSERT_TRUE(keys->isAvailable());
        accessibility = std::make_unique<LiveAccessibility>();
        chromium = std::make_unique<ChromiumAccessibility>(*accessibility);
        source = std::make_unique<FocusedFieldSource>(*accessibility, *frontmost, trust, *chromium, *scheduler);

        // Debian's own python3 starts at once; another on the path may take seconds.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
        ASSERT_TRUE(server.start(python, {fixturePath(QStringLiteral("forms/serve.py"))}));
        ASSERT_TRUE(server.waitForLine(QStringLiteral("port:"), 10000, true));
        const QString port = server.lines.constFirst().mid(5);

        ASSERT_TRUE(profile.isValid());
        ASSERT_TRUE(browser.start(fixturePath(QStringLiteral("forms/firefox.sh")),
            {profile.path(), QStringLiteral("http://localhost:%1/form.html").arg(port)}));
        ASSERT_TRUE(server.waitForLine(QStringLiteral("page:ready"), firefoxStartMs))
            << "Firefox never loaded the form";
        ASSERT_TRUE(server.waitForLine(QStringLiteral("frame:ready"), 30000)) << "the form's frame never loaded";

        // No window manager hands out the keyboard: give it to Firefox's window.
        ASSERT_TRUE(waitFor(
            [&] {
                const QStringList windows = xdotool({"search", "--onlyvisible", "--class", "firefox"}).split(u'\n');
                if (windows.value(0).isEmpty())
                    return false;
                xdotool({"windowfocus", windows.constFirst()});
                return true;
            },
            "Firefox's window", 30000));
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

    void keepScreenshot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(folder + QLatin1Char('/') + name);
    }

    // What names a listed field: its label, else its placeholder, else its identifier.
    static QString nameOf(const EnumeratedField& field)
    {
        if (!field.context)
            return QStringLiteral("(not examined)");
        const FieldContext& c = *field.context;
        return c.fieldLabel.value_or(c.fieldPlaceholder.value_or(
            c.fieldIdentifier.value_or(c.fieldDOMIdentifier.value_or(QStringLiteral("-")))));
    }

    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveKeySender> keys;
    std::unique_ptr<LiveAccessibility> accessibility;
    std::unique_ptr<ChromiumAccessibility> chromium;
    std::unique_ptr<FocusedFieldSource> source;
    QTemporaryDir profile;
    ClientProcess server;
    ClientProcess browser;
};

TEST_F(FirefoxFields, ReadsListsAndRefusesLikeAnyForm)
{
    // Tab from the first field through the form: one report each, then the next field's context; the
    // password, the search box and the bare text area are refused. Firefox moves its focus between
    // processes, so a read right after the report may still see the field left behind: each is read
    // until it shows what is expected.
    QSignalSpy reports(source.get(), &FocusedFieldSource::focusChanged);
    source->startFollowing();
    const QStringList expected = {"Last name", "Email address", "Phone", "Town or city", "Postal code", "-", "Country",
        "Delivery notes", "(refused)", "(refused)", "(refused)"};
    const auto describe = [&] {
        const auto field = source->currentField();
        return field ? field->context.fieldLabel.value_or(field->context.fieldPlaceholder.value_or(QStringLiteral("-")))
                     : QStringLiteral("(refused)");
    };
    for (int i = 0; i < expected.size(); ++i) {
        const int before = reports.count();
        keys->send(SyntheticChord{XK_Tab, {}});
        ASSERT_TRUE(waitFor([&] { return reports.count() > before; }, "a focus report", 10000)) << i;
        QString seen;
        EXPECT_TRUE(waitFor(
            [&] {
                seen = describe();
                return seen == expected[i];
            },
            "the next field's context", 10000))
            << i << ": " << seen.toStdString();
    }
    source->stopFollowing();

    const FieldEnumeration fields = source->enumerateFrontmostFields();
    QStringList names;
    for (const EnumeratedField& field : fields.fields)
        names << nameOf(field);
    // Every kind of label, the text before a field, a placeholder, an identifier; the password, the
    // search box and the bare text area are left out; the frame's field comes last.
    EXPECT_EQ(names,
        (QStringList{"First name", "Last name", "Email address", "Phone", "Town or city", "Postal code", "company_name",
            "Country", "Delivery notes", "Name on card"}));
    EXPECT_EQ(fields.limit, std::nullopt);
    for (const EnumeratedField& field : fields.fields) {
        ASSERT_TRUE(field.context);
        EXPECT_EQ(field.context->urlHost, QStringLiteral("localhost")) << nameOf(field).toStdString();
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
    QTest::qWait(600); // the monitor has seen the copy
    const FieldEnumeration fields = source->enumerateFrontmostFields();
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
    EXPECT_EQ(report->outcomes, std::vector<FillRowOutcome>(10, FillRowOutcome::Filled));
    EXPECT_EQ(report->abort, std::nullopt);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(server.waitForLine(QStringLiteral("input:%1=%2").arg(names[i], values[i]), 5000));
    EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's own copy"));
    keepScreenshot(QStringLiteral("firefox-form-filled-xvfb.png"));
}

} // namespace
} // namespace gloamer::test
