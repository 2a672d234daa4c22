// Learning what the user types, against the GTK 3 form of the integration tests on a real X display and
// accessibility bus: the learner as the program wires it, with every read it makes timed and counted.
//   reads while typing:  value and role reads made while 20 keys are typed into an entry (the value is
//                        read once the typing settles, never per key)
//   leaving read:        each value read made when focus leaves the entry
//   role read:           each role read the learner makes
// Prints median and p95 in milliseconds. Run under Xvfb with the session's accessibility on
// (scripts/lib/session.sh).
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "suggestions/TypedValueLearner.h"

#include "ProcessFigures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace gloamer;

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

void rest(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void print(const char* name, const std::vector<double>& ms)
{
    std::printf("%-36s median %7.2f ms  p95 %7.2f ms  (n=%zu)\n", name, bench::percentile(ms, 0.5),
        bench::percentile(ms, 0.95), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    LiveScheduler scheduler;
    LiveAccessibilityTrust trust;
    LiveFrontmostApplication frontmost{scheduler};
    LiveAccessibility accessibility;
    ChromiumAccessibility chromium{accessibility};
    FocusedFieldSource source{accessibility, frontmost, trust, chromium, scheduler};

    waitFor([&] { return trust.isTrusted(); }, 3000);
    QProcess form;
    form.setProgram(QStringLiteral("/usr/bin/python3")); // Debian's own, the one with gi
    form.setArguments(
        {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("3")});
    form.start();
    if (!form.waitForStarted(5000) || !waitFor([&] { return form.readAll().contains("ready"); }, 15000)
        || !waitFor([&] { return source.currentField().has_value(); }, 15000)) {
        std::fprintf(stderr, "the GTK 3 form never showed on the accessibility bus\n");
        return 1;
    }
    // The first name entry has the focus at start; every round types there.
    const FieldNode entry = source.currentField()->node;

    // What the learner asks of the world, timed; the phase says which figure a read belongs to.
    enum class Phase { other, typing, leaving };
    Phase phase = Phase::other;
    std::vector<double> leaving, roles;
    int readsWhileTyping = 0, valueReadsWhileTyping = 0, recorded = 0;
    TypedValueLearner::Driver driver = TypedValueLearner::sourceDriver(
        source, scheduler,
        [](const QString&) {
            return TypedLearningGates{true, false, false, false, false};
        },
        [] { return std::optional<QString>(); }, [&](const QString&, const FieldContext&) { ++recorded; });
    driver.readValue = [&, read = driver.readValue](const FieldNode& node) {
        QElapsedTimer clock;
        clock.start();
        const ValueRead value = read(node);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (phase == Phase::typing)
            ++readsWhileTyping, ++valueReadsWhileTyping;
        else if (phase == Phase::leaving)
            leaving.push_back(ms);
        return value;
    };
    driver.readRoleAndSubrole = [&, read = driver.readRoleAndSubrole](const FieldNode& node) {
        QElapsedTimer clock;
        clock.start();
        const auto role = read(node);
        roles.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (phase == Phase::typing)
            ++readsWhileTyping;
        return role;
    };
    if (qEnvironmentVariableIsSet("BENCH_TYPING_LOG"))
        driver.log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    TypedValueLearner learner(QStringLiteral("gloamer"), std::move(driver));
    // The module's road: every debounced focus report reads the field as the learner's plan says.
    QObject::connect(&source, &FocusedFieldSource::focusChanged, [&] {
        const auto app = frontmost.frontmost();
        const std::optional<QString> bundleID = app ? app->bundleID : std::nullopt;
        const FieldReadPlan plan = learner.readPlan(false, bundleID);
        std::optional<FocusedField> field;
        if (plan.kind != FieldReadPlan::Kind::noRead)
            field = source.currentField(plan.prefilter);
        learner.focusChanged(field, bundleID);
    });
    source.startFollowing();

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    int keysTyped = 0;
    for (int round = 0; round < rounds; ++round) {
        // Into the first entry, emptied, with a session observing it.
        source.focus(entry);
        rest(400);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        rest(900);
        phase = Phase::typing;
        const QString typed = QStringLiteral("typed value %1 abc").arg(round, 2, 10, QLatin1Char('0'));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), typed});
        keysTyped += int(typed.size());
        rest(100); // the last key's change notice; the settle read comes 0.7 s after it
        phase = Phase::other;
        rest(900);
        phase = Phase::leaving;
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        rest(500);
        phase = Phase::other;
    }
    source.stopFollowing();
    if (qEnvironmentVariableIsSet("BENCH_TYPING_LOG"))
        std::fprintf(stderr, "%s\n", form.readAll().constData());
    form.kill();
    form.waitForFinished(2000);

    std::printf("GTK 3 entry, %d rounds of typing, %d keys typed, %d values recorded\n", rounds, keysTyped, recorded);
    std::printf("%-36s %d (value reads %d)\n", "reads while typing", readsWhileTyping, valueReadsWhileTyping);
    print("leaving read (value)", leaving);
    print("role read", roles);
    return 0;
}
