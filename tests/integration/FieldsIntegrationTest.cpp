#include "CaptureHarness.h"

#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "capture/Paster.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveKeySender.h"

#include <QTest>
#include <QSignalSpy>

#include <X11/keysym.h>

namespace gloamer::test {
namespace {

// Another X client's Qt form, read and filled over the live accessibility bus.
class FieldsIntegration : public CaptureHarness {
protected:
    void SetUp() override
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        // The trust answer arrives after the first turn of the event loop.
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "the session accessibility bus to answer", 3000));
        keys = std::make_unique<LiveKeySender>();
        ASSERT_TRUE(keys->isAvailable());
        accessibility = std::make_unique<LiveAccessibility>();
        chromium = std::make_unique<ChromiumAccessibility>(*accessibility);
        source = std::make_unique<FocusedFieldSource>(*accessibility, *frontmost, trust, *chromium, *scheduler);
        ASSERT_TRUE(form.start(HarnessPaths::client(), {QStringLiteral("form")}));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 10000));
        // A Qt client joins the accessibility bus about a second after it starts.
        ASSERT_TRUE(
            waitFor([&] { return labelOfFocus() == QStringLiteral("First name:"); }, "the first field focused", 10000))
            << "focused field never read";
    }

    std::optional<QString> labelOfFocus()
    {
        const auto field = source->currentField();
        return field ? field->context.fieldLabel : std::nullopt;
    }

    void tab() { keys->send(SyntheticChord{XK_Tab, {}}); }

    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveKeySender> keys;
    std::unique_ptr<LiveAccessibility> accessibility;
    std::unique_ptr<ChromiumAccessibility> chromium;
    std::unique_ptr<FocusedFieldSource> source;
    ClientProcess form;
};

TEST_F(FieldsIntegration, TabGivesOneReportAndTheNextFieldsContext)
{
    QSignalSpy reports(source.get(), &FocusedFieldSource::focusChanged);
    source->startFollowing();
    tab();
    ASSERT_TRUE(waitFor([&] { return reports.count() >= 1; }, "a focus report", 3000));
    QTest::qWait(400); // a second report would come within the debounce
    EXPECT_EQ(reports.count(), 1);
    const auto field = source->currentField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->context.fieldLabel, QStringLiteral("Email:"));
    EXPECT_EQ(field->context.fieldRole, AX::textField);
    EXPECT_EQ(field->context.appBundleID, frontmost->frontmost()->bundleID.value_or(QString()));

    // The password and the search box are refused.
    tab();
    ASSERT_TRUE(waitFor([&] { return reports.count() >= 2; }, "a second focus report", 3000));
    EXPECT_FALSE(source->currentField());
    tab();
    ASSERT_TRUE(waitFor([&] { return reports.count() >= 3; }, "a third focus report", 3000));
    EXPECT_FALSE(source->currentField());
}

// Not following, no focus event is heard: each read must find where the focus is now, not where a
// read last found it.
TEST_F(FieldsIntegration, WithoutFocusEventsEachReadFindsTheFocusWhereItIsNow)
{
    ASSERT_EQ(labelOfFocus(), QStringLiteral("First name:"));
    tab();
    ASSERT_TRUE(waitFor([&] { return labelOfFocus() != QStringLiteral("First name:"); }, "the focus to move", 3000));
    EXPECT_EQ(labelOfFocus(), QStringLiteral("Email:"));
    keys->send(SyntheticChord{XK_Tab, ChordModifier::Shift});
    ASSERT_TRUE(waitFor([&] { return labelOfFocus() == QStringLiteral("First name:"); }, "the focus to move back", 3000));
}

TEST_F(FieldsIntegration, EnumeratesTheFormsFieldsWithValues)
{
    ASSERT_TRUE(source->setTextContents(source->currentField()->node, QStringLiteral("Ada")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:first=Ada"), 3000));
    const FieldEnumeration result = source->enumerateFrontmostFields();
    QStringList labels;
    for (const EnumeratedField& field : result.fields)
        labels << field.context.value_or(FieldContext{}).fieldLabel.value_or(QStringLiteral("?"));
    EXPECT_EQ(labels, (QStringList{"First name:", "Email:", "City:", "Country:", "Phone:"}));
    EXPECT_EQ(result.limit, std::nullopt);
    ASSERT_FALSE(result.fields.empty());
    EXPECT_EQ(result.fields[0].existingValue, QStringLiteral("Ada"));
}

// Both roads: replacing the text through the accessibility bus, and Ctrl+A with a staged Ctrl+V for
// fields that offer no editing. Either way the user's clipboard is what it was.
TEST_F(FieldsIntegration, FillsFiveRowsEachRoadKeepingTheClipboard)
{
    for (const bool throughKeys : {false, true}) {
        SCOPED_TRACE(throughKeys ? "keys" : "editable text");
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the user's own copy")));
        const qint64 changeCount = pasteboard->changeCount();
        monitor->start();
        QTest::qWait(600); // the monitor has seen the copy
        const qsizetype clips = store->items().size();
        Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
        const FieldEnumeration fields = source->enumerateFrontmostFields();
        ASSERT_EQ(fields.fields.size(), 5u);
        const QString suffix = throughKeys ? QStringLiteral(" 2") : QString();
        const QStringList values = {"Ada", "ada@example.org", "London", "United Kingdom", "+44 20 7946 0000"};
        std::vector<FillRow> rows;
        for (size_t i = 0; i < 5; ++i)
            rows.push_back({fields.fields[i].node, values[int(i)] + suffix});
        const auto target = source->frontmost();
        ASSERT_TRUE(target);
        FormFiller::Driver driver = FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler);
        if (throughKeys)
            driver.setText = [](const FieldNode&, const QString&) { return false; };
        FormFiller filler;
        std::optional<FillReport> report;
        filler.fill(rows, driver, [&](const FillReport& r) { report = r; });
        ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", 10000));
        EXPECT_EQ(report->outcomes, std::vector<FillRowOutcome>(5, FillRowOutcome::Filled));
        EXPECT_EQ(report->abort, std::nullopt);
        EXPECT_TRUE(form.waitForLine(QStringLiteral("field:phone=+44 20 7946 0000") + suffix, 3000));
        EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's own copy"));
        if (!throughKeys) {
            EXPECT_EQ(pasteboard->changeCount(), changeCount);
        }
        QTest::qWait(1200); // two polls: the restore is not taken for a copy
        EXPECT_EQ(store->items().size(), clips);
        monitor->stop();
    }
}

TEST_F(FieldsIntegration, AClientSwitchMovesTheValueObserver)
{
    QSignalSpy changes(source.get(), &FocusedFieldSource::valueChanged);
    source->startFollowing();
    const FieldNode first = source->currentField()->node;
    source->observeValue(first);
    ASSERT_TRUE(source->setTextContents(first, QStringLiteral("typed")));
    ASSERT_TRUE(waitFor([&] { return changes.count() >= 1; }, "a value change", 3000));

    ClientProcess other;
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("form")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    std::optional<FocusedField> moved;
    ASSERT_TRUE(waitFor(
        [&] {
            moved = source->currentField();
            return moved && moved->node.busName != first.busName;
        },
        "focus in the other client", 10000));
    source->observeValue(moved->node);
    const int before = changes.count();
    ASSERT_TRUE(source->setTextContents(first, QStringLiteral("not watched")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:first=not watched"), 3000));
    QTest::qWait(300);
    EXPECT_EQ(changes.count(), before);
    ASSERT_TRUE(source->setTextContents(moved->node, QStringLiteral("watched")));
    EXPECT_TRUE(waitFor([&] { return changes.count() > before; }, "a value change in the new client", 3000));
}

// GTK forms, started with Debian's own python3 (the one with gi).
class GtkFieldsIntegration : public CaptureHarness {
protected:
    // `version`, then the form's further arguments (more fields, the one focused first).
    void start(const QString& version, const QStringList& more = {})
    {
        GLOAMER_NEEDS_PROGRAMS("/usr/bin/python3");
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "the session accessibility bus to answer", 3000));
        accessibility = std::make_unique<LiveAccessibility>();
        chromium = std::make_unique<ChromiumAccessibility>(*accessibility);
        source = std::make_unique<FocusedFieldSource>(*accessibility, *frontmost, trust, *chromium, *scheduler);
        ASSERT_TRUE(form.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), version} + more));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000))
            << "is python3-gi with the GTK typelibs installed?";
        ASSERT_TRUE(waitFor([&] { return source->currentField().has_value(); }, "a focused GTK field", 10000));
    }

    // Every node below `node` whose role and subrole pass the test, in tree order.
    std::vector<FieldNode> find(
        const FieldNode& node, const std::function<bool(const RoleAndSubrole&)>& test, int depth = 0)
    {
        std::vector<FieldNode> found;
        if (depth > 12)
            return found;
        for (const FieldNode& child :
            accessibility->read(node, AX::children).elements().value_or(std::vector<FieldNode>())) {
            if (const auto roles = source->readRoleAndSubrole(child); roles && test(*roles))
                found.push_back(child);
            const auto below = find(child, test, depth + 1);
            found.insert(found.end(), below.begin(), below.end());
        }
        return found;
    }

    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveAccessibility> accessibility;
    std::unique_ptr<ChromiumAccessibility> chromium;
    std::unique_ptr<FocusedFieldSource> source;
    ClientProcess form;
};

TEST_F(GtkFieldsIntegration, Gtk3LabelsPlaceholdersAndRefusals)
{
    start(QStringLiteral("3"));
    EXPECT_EQ(source->currentField()->context.fieldLabel, QStringLiteral("First name:"));
    const auto app = source->frontmost();
    ASSERT_TRUE(app);
    const auto window = source->windowOf(*app);
    ASSERT_TRUE(window);
    const auto secure = find(*window, [](const RoleAndSubrole& r) { return r.subrole == AX::secureTextField; });
    ASSERT_EQ(secure.size(), 1u);
    source->focus(secure.front());
    ASSERT_TRUE(
        waitFor([&] { return accessibility->read(secure.front(), AX::focused).value == AccessibilityValue(true); },
            "the password field focused", 3000));
    EXPECT_FALSE(source->currentField());

    const FieldEnumeration fields = source->enumerateFrontmostFields();
    QStringList found;
    for (const EnumeratedField& field : fields.fields)
        found << field.context->fieldLabel.value_or(field.context->fieldPlaceholder.value_or(QStringLiteral("-")));
    found.sort();
    // The stray "City:" label has no relation: both the walk and the focused read take the text before it.
    EXPECT_EQ(found, (QStringList{"City", "Email:", "First name:"}));
    for (const EnumeratedField& field : fields.fields) {
        if (field.context->fieldLabel == QStringLiteral("Email:")) {
            EXPECT_EQ(field.context->fieldPlaceholder, QStringLiteral("name@example.org"));
        }
        // What the walk says of a field is what the focused read says of it: a value learned in the
        // field is found again by Fill All.
        source->focus(field.node);
        std::optional<FocusedField> focused;
        ASSERT_TRUE(waitFor(
            [&] {
                focused = source->currentField();
                return focused && focused->node == field.node;
            },
            "the listed field focused", 3000));
        EXPECT_EQ(focused->context, *field.context)
            << field.context->signature().value_or(QStringLiteral("-")).toStdString();
    }
}

TEST_F(GtkFieldsIntegration, ListingABusyFormKeepsTheEventLoopTurning)
{
    start(QStringLiteral("3"));
    source->setYield(&FocusedFieldSource::serveEventLoop);
    // Busy for a little less than a read's time-out: every answer is late, none is lost.
    form.process.write("stall 220\n");
    ASSERT_TRUE(form.waitForLine(QStringLiteral("stalling"), 3000));
    MainThreadWatch watch;
    const FieldEnumeration fields = source->enumerateFrontmostFields();
    QTest::qWait(20); // the watch's next turn measures the stretch since its last
    EXPECT_EQ(fields.fields.size(), 3u);
    EXPECT_FALSE(fields.limit);
    // The reads wait on the busy form; the program's own work must not wait with them.
    EXPECT_LT(watch.longestMs(), 150);
}

TEST_F(GtkFieldsIntegration, Gtk4PasswordEntriesAreRefusedAndTheNameFilled)
{
    start(QStringLiteral("4"));
    const auto app = source->frontmost();
    ASSERT_TRUE(app);
    const auto window = source->windowOf(*app);
    ASSERT_TRUE(window);
    // GtkPasswordEntry by its role, the "Password" entry with visibility off by its label.
    const auto secure = find(*window, [](const RoleAndSubrole& r) { return r.subrole == AX::secureTextField; });
    EXPECT_EQ(secure.size(), 2u);
    const FieldEnumeration fields = source->enumerateFrontmostFields();
    ASSERT_EQ(fields.fields.size(), 1u);
    EXPECT_EQ(fields.fields[0].context->fieldLabel, QStringLiteral("Name:"));
    ASSERT_TRUE(source->setTextContents(fields.fields[0].node, QStringLiteral("Grace")));
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:name=Grace"), 3000));
    EXPECT_EQ(source->readValue(fields.fields[0].node).read, ValueRead::of(QStringLiteral("Grace")));
}

// A GTK 3 window keeps fields from view on a notebook's other page, a stack's other page, in a hidden
// grid, in a folded expander and, within a scrolling box, in a closed revealer and in an expander
// folded after it was opened: Fill All neither lists nor fills them, while the field scrolled out of
// its scrolling box stays the user's to fill.
TEST_F(GtkFieldsIntegration, Gtk3FieldsTheWindowKeepsFromViewAreNeitherListedNorFilled)
{
    start(QStringLiteral("3"), {QStringLiteral("0"), QStringLiteral("first"), QStringLiteral("pages")});
    if (IsSkipped() || HasFatalFailure())
        return;
    const FieldEnumeration fields = source->enumerateFrontmostFields();
    EXPECT_FALSE(fields.limit);
    QStringList found;
    std::vector<FillRow> rows;
    for (const EnumeratedField& field : fields.fields) {
        found << field.context->fieldLabel.value_or(field.context->fieldPlaceholder.value_or(QStringLiteral("-")));
        rows.push_back({field.node, QStringLiteral("Filled ") + found.last()});
    }
    found.sort();
    EXPECT_EQ(found, (QStringList{"City", "Email:", "Far:", "First name:", "Postcode:", "Street:"}));

    LiveKeySender keys;
    ASSERT_TRUE(keys.isAvailable());
    Paster paster(*monitor, keys, trust, *frontmost, *scheduler);
    const auto target = source->frontmost();
    ASSERT_TRUE(target);
    FormFiller filler;
    std::optional<FillReport> report;
    filler.fill(rows, FormFiller::liveDriver(*source, *target, *monitor, paster, keys, *scheduler),
        [&](const FillReport& r) { report = r; });
    ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", 15000));
    EXPECT_EQ(report->outcomes, std::vector<FillRowOutcome>(rows.size(), FillRowOutcome::Filled));
    form.process.write("values\n");
    ASSERT_TRUE(form.waitForLine(QStringLiteral("values end"), 5000));
    for (const char* name : {"workcity", "region", "country", "notes", "apartment", "company"})
        EXPECT_TRUE(form.lines.contains(QStringLiteral("value:%1=").arg(QLatin1String(name)))) << name;
    EXPECT_TRUE(form.lines.contains(QStringLiteral("value:city=Filled City")));
    EXPECT_TRUE(form.lines.contains(QStringLiteral("value:far=Filled Far:")));
}

// GTK 4 answers a focus request with a no and keeps its focus: the fields around the focused one are
// filled where they stand, through their editable text, and the clipboard is never touched.
TEST_F(GtkFieldsIntegration, Gtk4FieldsAroundTheFocusedOneAreFilled)
{
    start(QStringLiteral("4"), {QStringLiteral("2"), QStringLiteral("extra1")});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_EQ(source->currentField()->context.fieldLabel, QStringLiteral("Extra 1:"));
    LiveKeySender keys;
    ASSERT_TRUE(keys.isAvailable());
    pasteboard->write(PasteboardContent::fromText(QStringLiteral("the user's own copy")));
    const qint64 changeCount = pasteboard->changeCount();
    Paster paster(*monitor, keys, trust, *frontmost, *scheduler);
    const FieldEnumeration fields = source->enumerateFrontmostFields();
    ASSERT_EQ(fields.fields.size(), 3u);
    const QStringList names = {"name", "extra1", "extra2"};
    const QStringList values = {"Grace", "Hopper", "Arlington"};
    std::vector<FillRow> rows;
    for (size_t i = 0; i < 3; ++i)
        rows.push_back({fields.fields[i].node, values[int(i)]});
    const auto target = source->frontmost();
    ASSERT_TRUE(target);
    FormFiller filler;
    std::optional<FillReport> report;
    filler.fill(rows, FormFiller::liveDriver(*source, *target, *monitor, paster, keys, *scheduler),
        [&](const FillReport& r) { report = r; });
    ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", 10000));
    EXPECT_EQ(report->outcomes, std::vector<FillRowOutcome>(3, FillRowOutcome::Filled));
    EXPECT_EQ(report->abort, std::nullopt);
    form.process.write("values\n");
    ASSERT_TRUE(form.waitForLine(QStringLiteral("values end"), 5000));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(form.lines.contains(QStringLiteral("value:%1=%2").arg(names[i], values[i]))) << i;
    EXPECT_EQ(pasteboard->changeCount(), changeCount);
    EXPECT_EQ(source->currentField()->context.fieldLabel, QStringLiteral("Extra 1:"));
}

} // namespace
} // namespace gloamer::test
