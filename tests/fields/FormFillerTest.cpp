#include "FieldWorld.h"
#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "fields/FormFiller.h"
#include "platform/sim/SimulatedKeySender.h"
#include "platform/sim/SimulatedClipboardReader.h"
#include "platform/sim/SimulatedPasteboard.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;
using namespace std::chrono_literals;
using Outcome = FillRowOutcome;

namespace {

// A scripted target: how each field answers focus, editing and pastes, and when the user switches away.
struct FakeTarget {
    struct Field {
        bool takesFocus = true;
        bool editable = false; // offers replacing its text directly
        std::optional<QString> value;
        // `ignores` fetches the clipboard and changes nothing; `neverFetches` does not even fetch it.
        enum class Paste { takes, ignores, wraps, unreadableAfter, neverFetches } paste = Paste::takes;
        int focusLagChecks = 0; // focus checks that still find it unfocused after it was focused
        // The application takes the focus this long after it was asked, as a starved browser does.
        std::optional<std::chrono::milliseconds> focusAfter = std::nullopt;
        int focusRequestsLost = 0; // requests that never reach the field
        int pastesLost = 0; // pastes that fetch the clipboard but change nothing
        bool lostToACopy = false; // each lost paste is another program's copy arriving mid-read
        // The application fetches the clipboard this long after Ctrl+V, and pastes what it holds then.
        std::optional<std::chrono::milliseconds> fetchAfter = std::nullopt;
        // The application fetches at once, but shows the value (and its page sees the input) only this
        // long after: a page whose script runs long on each input event. Pastes wait their turn.
        std::optional<std::chrono::milliseconds> shownAfter = std::nullopt;
        int inputs = 0; // pastes the page saw
        // Pastes that bring another program's copy: it took the clipboard before the fetch.
        int foreignPastes = 0;
        std::optional<QString> beforeLastPaste; // what Ctrl+Z brings back
        std::optional<QString> shownInstead; // what reads find while the undo is not shown yet
        int undoShownAfterReads = 0; // reads after Ctrl+Z that still find the text it took back
        // The application answers a focus request with a no and keeps its focus where it is (GTK 4).
        bool refusesFocus = false;
    };
    SimulatedScheduler scheduler;
    QHash<FieldNode, Field> fields;
    QStringList calls;
    int frontmostAnswersLeft = 1000; // then the user has switched away
    bool preservable = true;
    // With it set, the snapshot answers only when the test calls `answerSnapshot`.
    bool snapshotLate = false;
    std::function<void(bool)> pendingSnapshot;
    int snapshots = 0;
    // Another program holds the clipboard now.
    bool takenByOther = false;
    QString staged;
    FieldNode focused;
    // What the calls cost: time they block, which the scheduler's clock does not see.
    std::chrono::milliseconds focusCost{0}, editCost{0}, readCost{0};
    std::chrono::microseconds blocked{0};
    // The clipboard's own: the user's copy until a row stages, again once the run puts it back.
    QString userCopy = QStringLiteral("the user's copy");
    qint64 fetches = 0;
    bool fetchesKnown = true; // the clipboard tells when the application fetched
    int waitingForClipboard = 0; // pastes that have not fetched yet
    int readsWhileWaiting = 0; // reads of a field whose application is waiting for the clipboard
    std::vector<ScheduledTask> lateFetches;
    std::chrono::milliseconds pageBusyUntil{0};
    std::vector<ScheduledTask> lateFocus;
    // The user's keys are down until then; keys the filler sends meanwhile are counted.
    std::chrono::milliseconds keysUpAt{0};
    int keysSentWhileHeld = 0;
    // Looks at the keys that find none held while they are: pressed just after the look.
    int keysUnseen = 0;
    bool keysDown() const { return std::chrono::milliseconds(scheduler.uptime()) < keysUpAt; }

    FieldNode add(const Field& field)
    {
        const FieldNode node{QStringLiteral(":1.5"), QStringLiteral("/f%1").arg(fields.size())};
        fields.insert(node, field);
        return node;
    }

    FormFiller::Driver driver()
    {
        FormFiller::Driver d;
        d.takeSnapshot = [this](std::function<void(bool)> ready) {
            ++snapshots;
            if (preservable)
                takenByOther = false;
            if (snapshotLate)
                pendingSnapshot = std::move(ready);
            else
                ready(preservable);
        };
        d.beginTransaction = [this] { calls << "begin"; };
        d.endTransaction = [this](bool staged) {
            calls << (staged ? "end+restore" : "end");
            if (staged)
                this->staged = userCopy;
        };
        d.armSuppression = [this] { calls << "arm"; };
        d.focus = [this](const FieldNode& n) {
            blocked += focusCost;
            Field& f = fields[n];
            if (f.refusesFocus)
                return false;
            if (!f.takesFocus)
                return true;
            if (f.focusRequestsLost > 0) {
                --f.focusRequestsLost;
                return true;
            }
            if (!f.focusAfter) {
                focused = n;
                return true;
            }
            lateFocus.push_back(scheduler.runAfter(*f.focusAfter, [this, n] { focused = n; }));
            return true;
        };
        d.isFocused = [this](const FieldNode& n) {
            calls << "isFocused";
            if (focused == n && fields[n].focusLagChecks > 0) {
                --fields[n].focusLagChecks;
                return false;
            }
            return focused == n;
        };
        d.setText = [this](const FieldNode& n, const QString& v) {
            if (!fields[n].editable)
                return false;
            calls << "setText";
            blocked += editCost;
            fields[n].value = v;
            return true;
        };
        d.clipboardTaken = [this] { return takenByOther; };
        d.stage = [this](const QString& v) {
            staged = v;
            takenByOther = false;
        };
        d.selectAll = [this](bool evenIfKeysHeld) {
            if (keysDown() && !evenIfKeysHeld)
                return false;
            calls << "ctrl+a";
            keysSentWhileHeld += keysDown();
            return true;
        };
        d.keysHeld = [this] {
            if (keysDown() && keysUnseen > 0) {
                --keysUnseen;
                return false;
            }
            return keysDown();
        };
        d.undo = [this] {
            calls << "ctrl+z";
            keysSentWhileHeld += keysDown();
            Field& f = fields[focused];
            if (f.undoShownAfterReads > 0)
                f.shownInstead = f.value;
            f.value = f.beforeLastPaste;
        };
        d.paste = [this](bool evenIfKeysHeld) {
            if (keysDown() && !evenIfKeysHeld)
                return false;
            calls << "ctrl+v";
            keysSentWhileHeld += keysDown();
            blocked += editCost;
            Field& f = fields[focused];
            if (f.pastesLost > 0) {
                --f.pastesLost;
                ++fetches;
                takenByOther = takenByOther || f.lostToACopy;
                return true;
            }
            if (f.paste == Field::Paste::neverFetches)
                return true;
            if (!f.fetchAfter) {
                pasteInto(focused);
                return true;
            }
            ++waitingForClipboard;
            lateFetches.push_back(scheduler.runAfter(*f.fetchAfter, [this, node = focused] {
                --waitingForClipboard;
                pasteInto(node);
            }));
            return true;
        };
        d.readValue = [this](const FieldNode& n) {
            blocked += readCost;
            if (waitingForClipboard > 0)
                ++readsWhileWaiting;
            Field& f = fields[n];
            if (f.shownInstead && f.undoShownAfterReads-- > 0)
                return f.shownInstead;
            return f.value;
        };
        if (fetchesKnown)
            d.receiverFetchCount = [this] { return std::optional<qint64>(fetches); };
        d.targetIsFrontmost = [this] { return frontmostAnswersLeft-- > 0; };
        d.wait = [this](std::chrono::milliseconds delay, Scheduler::Action action) {
            return scheduler.runAfter(delay, std::move(action));
        };
        d.clock = [this] { return std::chrono::microseconds(scheduler.uptime()) + blocked; };
        d.onProgress = [this](int index, int remaining) {
            calls << QStringLiteral("row %1 (%2 left)").arg(index).arg(remaining);
        };
        return d;
    }

    // A paste fetches what the clipboard holds now.
    void pasteInto(const FieldNode& node)
    {
        Field& f = fields[node];
        f.beforeLastPaste = f.value;
        if (f.foreignPastes > 0) {
            --f.foreignPastes;
            takenByOther = true;
            f.value = QStringLiteral("another program's copy");
            return;
        }
        ++fetches;
        if (f.shownAfter) {
            const auto now = std::chrono::milliseconds(scheduler.uptime());
            pageBusyUntil = std::max(now, pageBusyUntil) + *f.shownAfter;
            lateFetches.push_back(scheduler.runAfter(pageBusyUntil - now, [this, node, value = staged] {
                fields[node].value = value;
                ++fields[node].inputs;
            }));
            return;
        }
        ++f.inputs;
        switch (f.paste) {
        case Field::Paste::takes:
            f.value = staged;
            break;
        case Field::Paste::ignores:
        case Field::Paste::neverFetches:
            break;
        case Field::Paste::wraps:
            f.value = "<" + staged + ">";
            break;
        case Field::Paste::unreadableAfter:
            f.value.reset();
            break;
        }
    }

    FillReport run(FormFiller& filler, std::vector<FillRow> rows)
    {
        std::optional<FillReport> report;
        filler.fill(std::move(rows), driver(), [&](const FillReport& r) { report = r; });
        scheduler.advance(60s);
        EXPECT_TRUE(report);
        return report.value_or(FillReport{});
    }
};

using Paste = FakeTarget::Field::Paste;

} // namespace

TEST(FormFiller, OutcomesOfOneRow)
{
    struct Case {
        const char* name;
        FakeTarget::Field field;
        Outcome outcome;
    } cases[] = {
        {"takes the value", {true, false, "old", Paste::takes}, Outcome::Filled},
        {"already held it", {true, false, "v", Paste::takes}, Outcome::AlreadyCorrect},
        {"shows it inside a longer text", {true, false, "old", Paste::wraps}, Outcome::Filled},
        {"unreadable before", {true, false, std::nullopt, Paste::takes}, Outcome::Filled},
        {"unreadable after", {true, false, "old", Paste::unreadableAfter}, Outcome::ValueNotTaken},
        {"ignores the paste", {true, false, "old", Paste::ignores}, Outcome::ValueNotTaken},
        {"will not take focus", {false, false, "old", Paste::takes}, Outcome::FocusFailed},
        {"edited directly", {true, true, "old", Paste::ignores}, Outcome::Filled},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        FormFiller filler;
        const FillReport report = target.run(filler, {{target.add(c.field), "v"}});
        EXPECT_EQ(report.outcomes, std::vector<Outcome>{c.outcome}) << c.name;
        EXPECT_EQ(report.abort, std::nullopt) << c.name;
    }
}

// A browser hands the focus from one of its processes to another: a field that shows it a little late
// is still filled; one that never does is given up after the last check.
TEST(FormFiller, AFieldFocusedLateIsFilled)
{
    struct Case {
        int lag;
        Outcome outcome;
        int checks;
    } cases[] = {{0, Outcome::Filled, 1}, {2, Outcome::Filled, 3},
        {FormFiller::focusRechecks, Outcome::Filled, FormFiller::focusRechecks + 1},
        {FormFiller::focusRechecks + 1, Outcome::FocusFailed, FormFiller::focusRechecks + 1}};
    for (const Case& c : cases) {
        FakeTarget target;
        FakeTarget::Field field{true, false, "old", Paste::takes, c.lag};
        FormFiller filler;
        const FillReport report = target.run(filler, {{target.add(field), "v"}});
        EXPECT_EQ(report.outcomes, std::vector<Outcome>{c.outcome}) << c.lag;
        EXPECT_EQ(target.calls.count("isFocused"), c.checks) << c.lag;
    }
}

// On a loaded machine a browser's page process gets its turn late: a field that takes the focus a
// second after it was asked, or only when asked again, is filled; one that never does is given up.
TEST(FormFiller, AFieldFocusedOnlyWhenTheBusyBrowserGetsToItIsFilled)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> focusAfter;
        int requestsLost;
        bool takesFocus;
        Outcome outcome;
    } cases[] = {
        {"at once", std::nullopt, 0, true, Outcome::Filled},
        {"a second later", 1000ms, 0, true, Outcome::Filled},
        {"when asked again", std::nullopt, 1, true, Outcome::Filled},
        {"never", std::nullopt, 0, false, Outcome::FocusFailed},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        FakeTarget::Field field{c.takesFocus, false, "old", Paste::takes};
        field.focusAfter = c.focusAfter;
        field.focusRequestsLost = c.requestsLost;
        const FieldNode first = target.add(field);
        const FieldNode second = target.add({true, false, "old", Paste::takes});
        FormFiller filler;
        const FillReport report = target.run(filler, {{first, "one"}, {second, "two"}});
        EXPECT_EQ(report.outcomes, (std::vector<Outcome>{c.outcome, Outcome::Filled})) << c.name;
        EXPECT_EQ(target.fields[first].value, c.outcome == Outcome::Filled ? "one" : "old") << c.name;
        EXPECT_EQ(target.fields[second].value, QStringLiteral("two")) << c.name;
    }
}

// GTK 4 says no to every focus request and keeps its focus where it is: its fields are written through
// their editable text where they stand, at the pace of focused ones. A field that offers no editing is
// left alone: its keys would reach the field that holds the focus.
TEST(FormFiller, FieldsThatRefuseTheFocusAreWrittenWhereTheyStand)
{
    struct Case {
        const char* name;
        bool editable;
        std::vector<Outcome> outcomes;
        std::chrono::milliseconds within;
        QString elsewhere, holder;
        int pastes;
    } cases[] = {
        {"editable", true, {Outcome::Filled, Outcome::Filled}, 2 * (FormFiller::afterFocus + FormFiller::afterPaste),
            "one", "two", 0},
        {"not editable", false, {Outcome::FocusFailed, Outcome::Filled}, 60s, "old", "two", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTarget target;
        FakeTarget::Field field{true, c.editable, "old", Paste::takes};
        field.refusesFocus = true;
        const FieldNode elsewhere = target.add(field);
        const FieldNode holder = target.add(field);
        target.focused = holder;
        FormFiller filler;
        std::optional<FillReport> report;
        filler.fill({{elsewhere, "one"}, {holder, "two"}}, target.driver(), [&](const FillReport& r) { report = r; });
        target.scheduler.advance(c.within);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->outcomes, c.outcomes);
        EXPECT_EQ(target.fields[elsewhere].value, c.elsewhere);
        EXPECT_EQ(target.fields[holder].value, c.holder);
        EXPECT_EQ(target.calls.count("ctrl+v"), c.pastes);
    }
}

// A busy browser may show a pasted value late, or lose a paste: the value is read again. A paste the
// application fetched is never sent again (it may yet show, and a second would reach the page twice);
// only where the clipboard cannot tell is a paste that showed nothing sent once more.
TEST(FormFiller, APasteShownLateOrLostOnceIsFilled)
{
    struct Case {
        const char* name;
        Paste paste;
        int lost;
        bool fetchesKnown;
        Outcome outcome;
        int pastes;
    } cases[] = {
        {"taken at once", Paste::takes, 0, true, Outcome::Filled, 1},
        {"first paste lost after its fetch", Paste::takes, 1, true, Outcome::ValueNotTaken, 1},
        {"ignores pastes", Paste::ignores, 0, true, Outcome::ValueNotTaken, 1},
        // Its paste may yet come: a second would make two.
        {"never fetches the clipboard", Paste::neverFetches, 0, true, Outcome::ValueNotTaken, 1},
        // A browser drops the paste it was reading when another program copies: that one goes again.
        {"first paste dropped for a copy made as it was read", Paste::takes, -1, true, Outcome::Filled, 2},
        {"first paste lost, fetches untold", Paste::takes, 1, false, Outcome::Filled, 2},
        {"both pastes lost, fetches untold", Paste::takes, 2, false, Outcome::ValueNotTaken, 2},
        {"ignores pastes, fetches untold", Paste::ignores, 0, false, Outcome::ValueNotTaken, 2},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        target.fetchesKnown = c.fetchesKnown;
        FakeTarget::Field field{true, false, "old", c.paste};
        field.pastesLost = std::abs(c.lost);
        field.lostToACopy = c.lost < 0;
        FormFiller filler;
        const FillReport report = target.run(filler, {{target.add(field), "v"}});
        EXPECT_EQ(report.outcomes, std::vector<Outcome>{c.outcome}) << c.name;
        EXPECT_EQ(target.calls.count("ctrl+v"), c.pastes) << c.name;
        EXPECT_EQ(target.calls.count("ctrl+a"), c.pastes) << c.name;
    }

    // A value that shows up only after the first read back still counts.
    FakeTarget late;
    const FieldNode field = late.add({true, false, "old", Paste::ignores});
    FormFiller filler;
    std::optional<FillReport> report;
    filler.fill({{field, "v"}}, late.driver(), [&](const FillReport& r) { report = r; });
    late.scheduler.advance(FormFiller::afterFocus + FormFiller::afterPaste);
    late.fields[field].value = QStringLiteral("v");
    late.scheduler.advance(60s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->outcomes, std::vector<Outcome>{Outcome::Filled});
    EXPECT_EQ(late.calls.count("ctrl+v"), 1);
}

// A page whose script runs seconds on each input event shows a paste only once its script is through:
// the filler reads on until it does, and never pastes into the field again (the page would see the
// value twice), not even once it gave the field up.
TEST(FormFiller, ASlowPageIsFilledOncePerField)
{
    for (const std::chrono::milliseconds shownAfter : {2000ms, 4000ms, FormFiller::answerPatience - 300ms}) {
        FakeTarget target;
        FakeTarget::Field field{true, false, "old", Paste::takes};
        field.shownAfter = shownAfter;
        std::vector<FillRow> rows;
        for (int i = 0; i < 4; ++i)
            rows.push_back({target.add(field), QStringLiteral("value %1").arg(i)});
        FormFiller filler;
        const FillReport report = target.run(filler, rows);
        EXPECT_EQ(report.outcomes, std::vector<Outcome>(4, Outcome::Filled)) << shownAfter.count();
        EXPECT_EQ(target.calls.count("ctrl+v"), 4) << shownAfter.count();
        for (const FillRow& row : rows) {
            EXPECT_EQ(target.fields[row.field].value, row.value) << shownAfter.count();
            EXPECT_EQ(target.fields[row.field].inputs, 1) << shownAfter.count();
        }
    }

    // Slower than the filler reads on: each field is given up once, and still gets its value once.
    FakeTarget target;
    FakeTarget::Field field{true, false, "old", Paste::takes};
    field.shownAfter = FormFiller::answerPatience + 2000ms;
    std::vector<FillRow> rows;
    for (int i = 0; i < 2; ++i)
        rows.push_back({target.add(field), QStringLiteral("value %1").arg(i)});
    FormFiller filler;
    const FillReport report = target.run(filler, rows);
    EXPECT_EQ(report.outcomes, std::vector<Outcome>(2, Outcome::ValueNotTaken));
    target.scheduler.advance(60s);
    EXPECT_EQ(target.calls.count("ctrl+v"), 2);
    for (const FillRow& row : rows) {
        EXPECT_EQ(target.fields[row.field].value, row.value);
        EXPECT_EQ(target.fields[row.field].inputs, 1);
    }
}

// An application fetches the clipboard when it gets round to the paste, and meanwhile answers no
// reads (the clipboard, on the filler's thread, could not answer it while a read blocks). Its field is
// read once the paste fetched, and a paste still to come is never joined by a second: that one would
// take the next row's value or the user's copy, whichever the clipboard holds by then.
TEST(FormFiller, APasteFetchedLateGetsItsOwnValue)
{
    const auto budget = FormFiller::afterPaste + FormFiller::fetchRechecks * FormFiller::recheckInterval;
    struct Case {
        const char* name;
        std::chrono::milliseconds fetchAfter;
    } cases[] = {
        {"within the wait", FormFiller::afterPaste - 20ms},
        {"after the wait", FormFiller::afterPaste + 100ms},
        {"by a browser starved for a second", 1200ms},
        {"after every recheck", budget + 100ms},
        {"late in the second round", 2 * budget - 10ms},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        FakeTarget::Field field{true, false, "old", Paste::takes};
        field.fetchAfter = c.fetchAfter;
        const FieldNode first = target.add(field);
        const FieldNode second = target.add(field);
        FormFiller filler;
        const FillReport report = target.run(filler, {{first, "one"}, {second, "two"}});
        EXPECT_EQ(report.outcomes, std::vector<Outcome>(2, Outcome::Filled)) << c.name;
        EXPECT_EQ(target.fields[first].value, QStringLiteral("one")) << c.name;
        EXPECT_EQ(target.fields[second].value, QStringLiteral("two")) << c.name;
        EXPECT_EQ(target.calls.count("ctrl+v"), 2) << c.name;
        EXPECT_EQ(target.calls.back(), "end+restore") << c.name;
        EXPECT_EQ(target.staged, target.userCopy) << c.name;
        EXPECT_EQ(target.readsWhileWaiting, 0) << c.name;
    }

    // Where the clipboard cannot tell, time alone decides, as before.
    FakeTarget blind;
    FakeTarget::Field field{true, false, "old", Paste::takes};
    field.fetchAfter = FormFiller::afterPaste + 100ms;
    const FieldNode node = blind.add(field);
    FormFiller filler;
    FormFiller::Driver driver = blind.driver();
    driver.receiverFetchCount = [] { return std::optional<qint64>(); };
    std::optional<FillReport> report;
    filler.fill({{node, "v"}}, driver, [&](const FillReport& r) { report = r; });
    blind.scheduler.advance(60s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->outcomes, std::vector<Outcome>{Outcome::Filled});
    EXPECT_GT(blind.readsWhileWaiting, 0);
}

TEST(FormFiller, RunsAtMostFortyRowsWithItsWaitsAndOneTransaction)
{
    FakeTarget target;
    FormFiller filler;
    std::vector<FillRow> rows;
    for (int i = 0; i < 45; ++i)
        rows.push_back({target.add({}), QStringLiteral("value %1").arg(i)});
    std::optional<FillReport> report;
    filler.fill(rows, target.driver(), [&](const FillReport& r) { report = r; });
    // 0.08 s after focusing and 0.12 s after pasting, each row.
    target.scheduler.advance(40 * 200 - 1);
    EXPECT_FALSE(report);
    target.scheduler.advance(1);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->outcomes, std::vector<Outcome>(40, Outcome::Filled));
    EXPECT_EQ(target.calls.count("begin"), 1);
    EXPECT_EQ(target.calls.count("end+restore"), 1);
    EXPECT_EQ(target.calls.count("arm"), 40);
    EXPECT_EQ(target.calls.front(), "begin");
    EXPECT_EQ(target.calls.at(1), "row 0 (39 left)");
    EXPECT_FALSE(target.fields[rows[44].field].value);

    FakeTarget empty;
    FormFiller other;
    EXPECT_EQ(empty.run(other, {}), FillReport{});
    EXPECT_EQ(empty.calls, (QStringList{"begin", "end"}));
}

// The application gets its whole wait after the focus and after the paste, counted from when each was
// asked for: a call that blocks spends part of it (as does reading the text before), one slower than
// the wait leaves nothing to wait.
TEST(FormFiller, WaitsCountFromWhenTheFocusOrThePasteWasAskedFor)
{
    struct Case {
        const char* name;
        bool editable;
        std::chrono::milliseconds focusCost, editCost, readCost;
        std::chrono::milliseconds rowTime; // on the scheduler's clock
    } cases[] = {
        {"calls that block for no time", false, 0ms, 0ms, 0ms, 200ms},
        {"slow focus and paste", false, 30ms, 20ms, 0ms, 150ms},
        {"slow direct edit", true, 0ms, 45ms, 0ms, 155ms},
        {"focus slower than its wait", false, 100ms, 0ms, 0ms, 120ms},
        {"paste slower than its wait", false, 0ms, 150ms, 0ms, 80ms},
        {"slow reads, the first while the focus settles", false, 0ms, 0ms, 15ms, 185ms},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        target.focusCost = c.focusCost;
        target.editCost = c.editCost;
        target.readCost = c.readCost;
        const FieldNode field = target.add({true, c.editable, "old", Paste::takes});
        FormFiller filler;
        std::optional<FillReport> report;
        filler.fill({{field, "v"}}, target.driver(), [&](const FillReport& r) { report = r; });
        target.scheduler.advance(c.rowTime - 1ms);
        EXPECT_FALSE(report) << c.name;
        target.scheduler.advance(1ms);
        ASSERT_TRUE(report) << c.name;
        EXPECT_EQ(report->outcomes, std::vector<Outcome>{Outcome::Filled}) << c.name;
    }

    // A focus shown late is looked for again a short while later, with the whole wait already past.
    FakeTarget late;
    late.focusCost = 30ms;
    late.editCost = 20ms;
    const FieldNode field = late.add({true, false, "old", Paste::takes, 1});
    FormFiller filler;
    std::optional<FillReport> report;
    filler.fill({{field, "v"}}, late.driver(), [&](const FillReport& r) { report = r; });
    late.scheduler.advance(50ms + FormFiller::recheckInterval + 100ms - 1ms);
    EXPECT_FALSE(report);
    late.scheduler.advance(1ms);
    EXPECT_TRUE(report);
}

TEST(FormFiller, StopsWhenTheTargetIsNoLongerFrontmost)
{
    struct Case {
        const char* name;
        int frontmostAnswers; // true answers before the switch
        std::vector<Outcome> outcomes;
        bool keysSent;
    } cases[] = {
        {"before the first row", 0, {Outcome::NotAttempted, Outcome::NotAttempted}, false},
        // Row start, then the check right before Ctrl+A: the keys would reach the other application.
        {"between focusing and the keys", 1, {Outcome::NotAttempted, Outcome::NotAttempted}, false},
        {"between Ctrl+A and Ctrl+V", 2, {Outcome::NotAttempted, Outcome::NotAttempted}, false},
        {"before the second row", 3, {Outcome::Filled, Outcome::NotAttempted}, true},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        target.frontmostAnswersLeft = c.frontmostAnswers;
        FormFiller filler;
        const FillReport report = target.run(filler, {{target.add({}), "a"}, {target.add({}), "b"}});
        EXPECT_EQ(report.outcomes, c.outcomes) << c.name;
        EXPECT_EQ(report.abort, FillAbort::AppSwitched) << c.name;
        EXPECT_EQ(target.calls.contains("ctrl+v"), c.keysSent) << c.name;
        EXPECT_TRUE(target.calls.back().startsWith("end")) << c.name;
    }
}

TEST(FormFiller, TouchesNothingWhenTheClipboardCannotBePreserved)
{
    FakeTarget target;
    target.preservable = false;
    FormFiller filler;
    const FieldNode field = target.add({true, false, "old", Paste::takes});
    const FillReport report = target.run(filler, {{field, "v"}});
    EXPECT_EQ(report.outcomes, std::vector<Outcome>{Outcome::NotAttempted});
    EXPECT_EQ(report.abort, FillAbort::ClipboardNotPreservable);
    EXPECT_TRUE(target.calls.isEmpty());
    EXPECT_EQ(target.fields[field].value, QStringLiteral("old"));
}

// The live driver over the simulated tree, clipboard and keys: text the field can edit is replaced
// without the clipboard; text it cannot goes through Ctrl+A, Ctrl+V, and the user's clipboard (an
// image here) is back afterwards without being captured as a copy.
TEST(FormFiller, LiveDriverKeepsTheUsersClipboard)
{
    FieldWorld world;
    QTemporaryDir dir;
    ClipImageStore images(dir.filePath(QStringLiteral("images")));
    StoreWriter writer;
    ClipStore store(dir.filePath(QStringLiteral("history.json")), world.scheduler, images, writer);
    SimulatedPasteboard pasteboard;
    SimulatedClipboardReader reader{pasteboard};
    SimulatedKeySender keys;
    ClipboardMonitor monitor(store, pasteboard, reader, world.frontmost, world.scheduler);
    Paster paster(monitor, keys, world.trust, world.frontmost, world.scheduler);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    pasteboard.write(PasteboardContent::fromImage(image));
    monitor.start();
    world.scheduler.advance(ClipboardMonitor::pollInterval);
    const qsizetype clipsBefore = store.items().size();

    const FieldNode editable = world.textField(world.window, {{AX::title, "Name"}, {AX::value, ""}});
    const FieldNode plain = world.textField(world.window, {{AX::title, "City"}, {AX::value, "x"}});
    world.ax.setEditable(plain, false);
    const auto target = world.source.frontmost();
    ASSERT_TRUE(target);

    FormFiller filler;
    std::optional<FillReport> report;
    filler.fill({{editable, "Ada"}, {plain, "Paris"}},
        FormFiller::liveDriver(world.source, *target, monitor, paster, keys, world.scheduler),
        [&](const FillReport& r) { report = r; });
    world.scheduler.advance(3s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->outcomes[0], Outcome::Filled);
    EXPECT_EQ(world.ax.read(editable, AX::value).string(), QStringLiteral("Ada"));
    // The simulated field takes no paste: it is sent once more, the row is not taken, and the
    // clipboard comes back.
    EXPECT_EQ(keys.chords(),
        (QList<SyntheticChord>{SyntheticChord::selectAll(), SyntheticChord::paste(), SyntheticChord::selectAll(),
            SyntheticChord::paste()}));
    EXPECT_EQ(report->outcomes[1], Outcome::ValueNotTaken);
    ASSERT_TRUE(pasteboard.image());
    EXPECT_EQ(pasteboard.image()->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(paster.synthesisDepth(), 0);
    world.scheduler.advance(ClipboardMonitor::pollInterval * 3);
    EXPECT_EQ(store.items().size(), clipsBefore);
}

// A run cut short, by a new run or by its filler going away, still closes its transaction: the user's
// clipboard is put back. A snapshot answering after its run is gone starts nothing.
TEST(FormFiller, ARunReplacedOrDestroyedClosesItsTransaction)
{
    enum class Cut { replaced, destroyed };
    struct Case {
        const char* name;
        Cut cut;
        bool afterStaging; // cut after a value was put on the clipboard, else while the snapshot is read
        QStringList calls;
    } cases[] = {
        {"replaced while staged", Cut::replaced, true, {"begin", "end+restore", "begin"}},
        {"destroyed while staged", Cut::destroyed, true, {"begin", "end+restore"}},
        {"replaced while saving", Cut::replaced, false, {"begin"}},
        {"destroyed while saving", Cut::destroyed, false, {}},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        target.snapshotLate = true;
        auto filler = std::make_unique<FormFiller>();
        int reports = 0;
        const FieldNode field = target.add({true, false, "old", Paste::ignores});
        filler->fill({{field, "v"}}, target.driver(), [&](const FillReport&) { ++reports; });
        auto firstSnapshot = std::move(target.pendingSnapshot);
        if (c.afterStaging) {
            firstSnapshot(true);
            target.scheduler.advance(FormFiller::afterFocus);
            ASSERT_TRUE(target.calls.contains("ctrl+v")) << c.name;
        }
        if (c.cut == Cut::replaced) {
            target.snapshotLate = false;
            filler->fill({}, target.driver(), [](const FillReport&) {});
        } else {
            filler.reset();
        }
        if (!c.afterStaging)
            firstSnapshot(true); // answers after its run is gone
        target.scheduler.advance(60s);
        QStringList transaction;
        for (const QString& call : target.calls)
            if (call.startsWith("begin") || call.startsWith("end+"))
                transaction << call;
        EXPECT_EQ(transaction, c.calls) << c.name;
        EXPECT_EQ(reports, 0) << c.name;
    }
}

namespace {

// The live driver over the simulated tree, clipboard and keys, with a user's rich copy on the
// clipboard, read by a reader that answers only when told.
struct LiveFill {
    FieldWorld world;
    QTemporaryDir dir;
    ClipImageStore images{dir.filePath(QStringLiteral("images"))};
    StoreWriter writer;
    ClipStore store{dir.filePath(QStringLiteral("history.json")), world.scheduler, images, writer};
    SimulatedPasteboard pasteboard;
    SimulatedClipboardReader reader{pasteboard};
    SimulatedKeySender keys;
    ClipboardMonitor monitor{store, pasteboard, reader, world.frontmost, world.scheduler};
    Paster paster{monitor, keys, world.trust, world.frontmost, world.scheduler};
    PasteboardContent userCopy;
    qsizetype clipsBefore = 0;

    LiveFill()
    {
        userCopy.entries = {{QStringLiteral("text/plain"), "user's text"},
            {QStringLiteral("text/html"), "<b>user's text</b>"}, {QStringLiteral("application/x-own"), "\x01\x02"}};
        pasteboard.write(userCopy);
        monitor.start();
        world.scheduler.advance(ClipboardMonitor::pollInterval);
        monitor.stop(); // the capture's own reads stay out of the reader's queue
        clipsBefore = store.items().size();
        reader.setSilent(true);
    }
    FieldNode pastedField(const QString& title)
    {
        const FieldNode node = world.textField(world.window, {{AX::title, title}, {AX::value, "x"}});
        world.ax.setEditable(node, false);
        return node;
    }
    FormFiller::Driver driver()
    {
        const auto target = world.source.frontmost();
        EXPECT_TRUE(target);
        return FormFiller::liveDriver(world.source, *target, monitor, paster, keys, world.scheduler);
    }
};

} // namespace

// The clipboard is saved through the reader, so a slow owner holds up nothing: no key is sent before it
// answered, and an owner that never answers ends the run untouched.
TEST(FormFiller, LiveDriverWaitsForTheSnapshotOffTheMainThread)
{
    for (const bool answers : {true, false}) {
        LiveFill live;
        FormFiller filler;
        std::optional<FillReport> report;
        filler.fill({{live.pastedField("City"), "Paris"}}, live.driver(), [&](const FillReport& r) { report = r; });
        live.world.scheduler.advance(1s);
        EXPECT_TRUE(live.keys.chords().isEmpty());
        EXPECT_EQ(live.pasteboard.content(), live.userCopy);
        ASSERT_EQ(live.reader.pendingCount(), 1);
        live.reader.answerPending(!answers);
        live.world.scheduler.advance(3s);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->abort, answers ? std::nullopt : std::optional(FillAbort::ClipboardNotPreservable));
        EXPECT_EQ(live.keys.chords().isEmpty(), !answers);
        EXPECT_EQ(live.pasteboard.content(), live.userCopy);
        EXPECT_EQ(live.paster.synthesisDepth(), 0);
    }
}

TEST(FormFiller, LiveRunCutShortLosesNothingOfTheUsersClipboard)
{
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "destroyed");
        LiveFill live;
        auto filler = std::make_unique<FormFiller>();
        filler->fill({{live.pastedField("City"), "Paris"}, {live.pastedField("Zip"), "75001"}}, live.driver(),
            [](const FillReport&) {});
        live.reader.answerPending();
        live.world.scheduler.advance(FormFiller::afterFocus);
        // The value is on the clipboard, the paste sent, its read back not yet done.
        ASSERT_EQ(live.pasteboard.content().text(), QStringLiteral("Paris"));
        ASSERT_FALSE(live.keys.chords().isEmpty());

        if (replaced) {
            std::optional<FillReport> report;
            filler->fill({}, live.driver(), [&](const FillReport& r) { report = r; });
            EXPECT_EQ(live.pasteboard.content(), live.userCopy);
            live.reader.answerPending();
            live.world.scheduler.advance(3s);
            EXPECT_TRUE(report);
        } else {
            filler.reset();
            live.world.scheduler.advance(3s);
        }
        EXPECT_EQ(live.pasteboard.content(), live.userCopy);
        EXPECT_EQ(live.paster.synthesisDepth(), 0);
        live.monitor.start();
        live.world.scheduler.advance(ClipboardMonitor::pollInterval * 3);
        EXPECT_EQ(live.store.items().size(), live.clipsBefore) << "a staged value or the restore was captured";
    }
}

// The user (or any other program) copies while a paste-based fill runs. That copy stays on the
// clipboard when the run ends, in place of the one from before the run, and the history captures it
// once, like any copy; the run's own values never reach the history.
TEST(FormFiller, ACopyMadeDuringTheRunIsKeptAndCaptured)
{
    struct Case {
        const char* name;
        int rows;
        int copyAfterPaste; // the user copies once this many pastes were sent
        bool asTheRunEnds = false; // instead, just before the end check, its notice still on its way
    } cases[] = {
        {"after the last paste", 1, 1},
        {"between two rows' pastes", 2, 1},
        {"as the run ends, unannounced", 1, -1, true},
    };
    const QString copied = QStringLiteral("copied meanwhile");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveFill live;
        live.reader.setSilent(false);
        live.monitor.start();
        live.monitor.poll(); // the copy from before the run is in the history
        const qsizetype clipsBefore = live.store.items().size();
        std::vector<FillRow> rows;
        std::vector<FieldNode> nodes;
        for (int i = 0; i < c.rows; ++i) {
            nodes.push_back(live.pastedField(QStringLiteral("Field %1").arg(i)));
            rows.push_back({nodes.back(), QStringLiteral("value %1").arg(i)});
        }
        const auto pastes = [&] { return live.keys.chords().count(SyntheticChord::paste()); };
        bool didCopy = false;
        FormFiller::Driver driver = live.driver();
        if (c.asTheRunEnds) {
            driver.endTransaction = [&, end = driver.endTransaction](bool staged) {
                live.pasteboard.simulateCopyUnnoticed(copied);
                didCopy = true;
                end(staged);
            };
        }
        FormFiller filler;
        std::optional<FillReport> report;
        filler.fill(rows, std::move(driver), [&](const FillReport& r) { report = r; });
        for (int step = 0; step < 1000 && !report; ++step) {
            // The simulated fields never show a pasted value: a field pasted into loses the focus,
            // so that its row ends without another paste.
            for (int i = 0; i < pastes() && i < c.rows; ++i)
                live.world.ax.set(nodes[size_t(i)], AX::focused, false);
            if (!didCopy && pastes() == c.copyAfterPaste) {
                live.pasteboard.simulateCopyText(copied);
                didCopy = true;
            }
            live.world.scheduler.advance(10ms);
        }
        ASSERT_TRUE(report);
        ASSERT_TRUE(didCopy);
        EXPECT_EQ(report->abort, std::nullopt);
        // Every row was still pasted.
        EXPECT_EQ(pastes(), c.rows);
        EXPECT_EQ(live.pasteboard.content().text(), copied);
        if (c.asTheRunEnds)
            live.pasteboard.deliverNotice(); // late: the copy is still captured once
        live.world.scheduler.advance(ClipboardMonitor::pollInterval * 3);
        QStringList captured;
        for (const ClipItem& clip : live.store.items())
            captured << clip.content.toString();
        EXPECT_EQ(captured.count(copied), 1) << captured.join(u'|').toStdString();
        EXPECT_EQ(live.store.items().size(), clipsBefore + 1) << captured.join(u'|').toStdString();
        EXPECT_EQ(live.paster.synthesisDepth(), 0);
    }
}

// Before a paste writes over a copy another program made during the run, that copy is saved (to be
// put back at the end); one that cannot be saved stops the run and stays where it is.
TEST(FormFiller, ACopyMadeDuringTheRunIsSavedBeforeTheNextPaste)
{
    for (const bool savable : {true, false}) {
        SCOPED_TRACE(savable ? "savable" : "not savable");
        FakeTarget target;
        FormFiller filler;
        const FieldNode first = target.add({true, false, "", Paste::takes});
        const FieldNode second = target.add({true, false, "", Paste::takes});
        std::optional<FillReport> report;
        filler.fill({{first, "a"}, {second, "b"}}, target.driver(), [&](const FillReport& r) { report = r; });
        target.scheduler.advance(FormFiller::afterFocus + FormFiller::afterPaste);
        ASSERT_EQ(target.calls.count("ctrl+v"), 1);
        target.takenByOther = true;
        target.preservable = savable;
        target.scheduler.advance(60s);
        ASSERT_TRUE(report);
        EXPECT_EQ(target.snapshots, 2);
        EXPECT_EQ(report->outcomes[0], Outcome::Filled);
        EXPECT_EQ(report->outcomes[1], savable ? Outcome::Filled : Outcome::NotAttempted);
        EXPECT_EQ(report->abort, savable ? std::nullopt : std::optional(FillAbort::ClipboardNotPreservable));
        EXPECT_EQ(target.calls.count("ctrl+v"), savable ? 2 : 1);
        EXPECT_EQ(target.fields[second].value, savable ? QStringLiteral("b") : QString());
    }
}

// Keys the user holds (a hot key's chord, say) would join the filler's: its keys wait until they are
// let go, ten seconds at most at each step (before the focus, before the paste). Keys pressed just after
// the filler looked (its looks miss them) hold back the keys about to go all the same, and the row is
// pasted once, when they are let go.
TEST(FormFiller, KeysHeldByTheUserHoldTheFillersKeysBack)
{
    struct Case {
        std::chrono::milliseconds heldFor;
        int unseen;
        int sentWhileHeld;
    } cases[] = {{0ms, 0, 0}, {500ms, 0, 0}, {500ms, 2, 0}, {FormFiller::keysHeldLimit + 5s, 0, 0},
        {2 * FormFiller::keysHeldLimit + 5s, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldFor.count() << " ms, " << c.unseen << " looks missed");
        FakeTarget target;
        target.keysUpAt = c.heldFor;
        target.keysUnseen = c.unseen;
        FormFiller filler;
        const FieldNode node = target.add({true, false, "old", Paste::takes});
        const FillReport report = target.run(filler, {{node, "v"}});
        EXPECT_EQ(report.outcomes, std::vector<Outcome>{Outcome::Filled});
        EXPECT_EQ(target.keysSentWhileHeld, c.sentWhileHeld);
        EXPECT_EQ(target.calls.count("ctrl+v"), 1);
        EXPECT_EQ(target.fields[node].value, QStringLiteral("v"));
    }
}

// A paste that brings another program's copy (it took the clipboard after the filler's last look) is
// taken back with Ctrl+Z; the copy is saved and the row pasted once more. A second such paste is taken
// back too, and the row left as it was.
TEST(FormFiller, AnotherProgramsTextPastedIsTakenBack)
{
    // A busy browser shows the text taken back a few reads late.
    struct Case {
        int foreignPastes;
        int undoShownAfterReads;
        Outcome outcome;
        QString left;
        int undos;
        int snapshots;
    } cases[] = {{1, 0, Outcome::Filled, "v", 1, 2}, {2, 0, Outcome::ValueNotTaken, "old", 2, 3},
        {1, 5, Outcome::Filled, "v", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.foreignPastes << " foreign, undo seen after " << c.undoShownAfterReads);
        FakeTarget target;
        FakeTarget::Field field{true, false, "old", Paste::takes};
        field.foreignPastes = c.foreignPastes;
        field.undoShownAfterReads = c.undoShownAfterReads;
        const FieldNode node = target.add(field);
        const FieldNode next = target.add({true, false, "", Paste::takes});
        FormFiller filler;
        const FillReport report = target.run(filler, {{node, "v"}, {next, "w"}});
        EXPECT_EQ(report.outcomes, (std::vector<Outcome>{c.outcome, Outcome::Filled}));
        EXPECT_EQ(target.fields[node].value, c.left);
        EXPECT_EQ(target.fields[next].value, QStringLiteral("w"));
        EXPECT_EQ(target.calls.count("ctrl+z"), c.undos);
        EXPECT_EQ(target.snapshots, c.snapshots);
    }
}
