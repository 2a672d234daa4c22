// gloamer_field_probe: what Gloamer sees of the frontmost application's fields.
//   (no option)          the focused field: role, subrole, identifiers, placeholder, label, signature
//   --enumerate          every field of the frontmost window, with its value and the walk's limit
//   --fill V1 [V2 ...]   fills the enumerated fields in order, replacing their text over AT-SPI
//   --paste              with --fill: through Ctrl+A and a staged Ctrl+V instead
//   --wait MS            waits before reading (time to focus the target window); default 0
// Each line carries the time the step took. The user's clipboard is put back after a paste fill.
#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LivePasteboard.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace gloamer;

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString text(const std::optional<QString>& value)
{
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("-");
}

void printContext(const FieldContext& context)
{
    out() << "  role=" << text(context.fieldRole) << " id=" << text(context.fieldIdentifier)
          << " webId=" << text(context.fieldDOMIdentifier) << " placeholder=" << text(context.fieldPlaceholder)
          << " label=" << text(context.fieldLabel) << (context.labelIsHarvested ? " (harvested)" : "")
          << " host=" << text(context.urlHost) << "\n  signature=" << text(context.signature()) << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("enumerate"), QStringLiteral("List every field of the frontmost window.")});
    parser.addOption({QStringLiteral("fill"), QStringLiteral("Fill the listed fields with the values given.")});
    parser.addOption({QStringLiteral("paste"), QStringLiteral("Fill through Ctrl+A and Ctrl+V.")});
    parser.addOption(
        {QStringLiteral("wait"), QStringLiteral("Wait before reading."), QStringLiteral("ms"), QStringLiteral("0")});
    parser.addPositionalArgument(QStringLiteral("values"), QStringLiteral("Values for --fill, in field order."));
    parser.process(app);

    LiveScheduler scheduler;
    LiveAccessibilityTrust trust;
    LiveFrontmostApplication frontmost(scheduler);
    LiveAccessibility accessibility;
    ChromiumAccessibility chromium(accessibility);
    FocusedFieldSource source(accessibility, frontmost, trust, chromium, scheduler);
    source.setYield([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    LivePasteboard pasteboard;
    LiveClipboardReader reader;
    LiveKeySender keys;
    QTemporaryDir scratch;
    ClipImageStore images(scratch.filePath(QStringLiteral("images")));
    StoreWriter writer;
    ClipStore store(scratch.filePath(QStringLiteral("history.json")), scheduler, images, writer);
    ClipboardMonitor monitor(store, pasteboard, reader, frontmost, scheduler);
    Paster paster(monitor, keys, trust, frontmost, scheduler);
    FormFiller filler;

    int status = 0;
    const auto work = [&] {
        if (!trust.isTrusted()) {
            out() << "accessibility is off for this session (org.a11y.Status IsEnabled)\n";
            status = 1;
            return app.quit();
        }
        QElapsedTimer clock;
        clock.start();
        const auto target = source.frontmost();
        if (!target) {
            out() << "no frontmost application on the accessibility bus (" << clock.elapsed() << " ms)\n";
            status = 1;
            return app.quit();
        }
        out() << "app " << target->bundleID.value_or(QStringLiteral("?")) << " pid=" << target->pid
              << " bus=" << target->accessible.busName << " (pid " << target->accessible.pid << ")\n";
        if (!parser.isSet(QStringLiteral("enumerate")) && !parser.isSet(QStringLiteral("fill"))) {
            clock.restart();
            const auto field = source.currentField();
            out() << "focused field (" << clock.elapsed() << " ms):" << (field ? "\n" : " none eligible\n");
            if (field)
                printContext(field->context);
            return app.quit();
        }
        clock.restart();
        const FieldEnumeration fields = source.enumerateFrontmostFields();
        out() << fields.fields.size() << " field(s), limit "
              << (fields.limit ? enumerationLimitName(*fields.limit) : QStringLiteral("none")) << " ("
              << clock.elapsed() << " ms)\n";
        for (const EnumeratedField& field : fields.fields) {
            out() << "field " << field.node.busName << field.node.path << " value=" << text(field.existingValue)
                  << '\n';
            if (field.context)
                printContext(*field.context);
            else
                out() << "  not examined\n";
        }
        if (!parser.isSet(QStringLiteral("fill")))
            return app.quit();
        const QStringList values = parser.positionalArguments();
        std::vector<FillRow> rows;
        for (size_t i = 0; i < fields.fields.size() && int(i) < values.size(); ++i)
            rows.push_back({fields.fields[i].node, values[int(i)]});
        FormFiller::Driver driver = FormFiller::liveDriver(source, *target, monitor, paster, keys, scheduler);
        if (parser.isSet(QStringLiteral("paste")))
            driver.setText = [](const FieldNode&, const QString&) { return false; };
        monitor.start();
        clock.restart();
        filler.fill(rows, driver, [&, clock](const FillReport& report) {
            QStringList outcomes;
            for (FillRowOutcome outcome : report.outcomes)
                outcomes << fillRowOutcomeName(outcome);
            out() << "filled (" << clock.elapsed() << " ms): " << outcomes.join(QStringLiteral(", "))
                  << " abort=" << (report.abort ? fillAbortName(*report.abort) : QStringLiteral("none")) << '\n';
            out().flush();
            // Keep serving the restored clipboard briefly: there is no clipboard manager to take it.
            QTimer::singleShot(500, &app, &QCoreApplication::quit);
        });
    };
    // The trust answer comes from the session bus after the first turn of the event loop, and the
    // accessibility bus is found after it; give them up to three seconds before judging accessibility off.
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTimer trustPoll;
    QObject::connect(&trustPoll, &QTimer::timeout, [&] {
        // The first question also finds the accessibility bus, which answers a moment later.
        if ((!trust.isTrusted() || !accessibility.isAvailable()) && sinceStart.elapsed() < 3000)
            return;
        trustPoll.stop();
        QTimer::singleShot(parser.value(QStringLiteral("wait")).toInt(), work);
    });
    trustPoll.start(10);
    app.exec();
    out().flush();
    return status;
}
