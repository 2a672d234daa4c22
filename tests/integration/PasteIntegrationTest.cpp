#include "CaptureHarness.h"

#include "capture/ClipboardSnapshot.h"
#include "capture/Paster.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "rules/CommandDetector.h"
#include "rules/SecretModel.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LivePasteboard.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstring>

#include <signal.h>

namespace gloamer::test {
namespace {

class PasteIntegration : public CaptureHarness {
protected:
    void SetUp() override
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        keys = std::make_unique<LiveKeySender>();
        ASSERT_TRUE(keys->isAvailable()) << "XTest is missing";
        trust.requestTrust();
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "trust from the session's accessibility bus"));
        paster = std::make_unique<Paster>(*monitor, *keys, trust, *frontmost, *scheduler);
        ASSERT_TRUE(target.start(clientPath(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 10000));
    }

    static ClipItem textClip(const QString& text)
    {
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.content = text;
        clip.label = QStringLiteral("Text");
        clip.displayValue = text;
        clip.sourceAppName = QStringLiteral("Test");
        clip.date = QDateTime::currentDateTimeUtc();
        clip.meta = QStringLiteral("Text");
        return clip;
    }

    static QString clipboardText(const QString& selection = QStringLiteral("clipboard"))
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), selection, QStringLiteral("-o")});
        // xclip asks this process for the selection; keep serving it while waiting.
        EXPECT_TRUE(waitFor([&] { return xclip.state() == QProcess::NotRunning; }, "xclip reading the clipboard"));
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // The window owning `selection` (0 for none), asked over a connection of its own.
    static quint64 selectionOwner(const char* selection)
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return 0;
        const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection, False));
        XCloseDisplay(display);
        return owner;
    }

    // Another client takes the clipboard with `text`. Waited for without turning the event loop: the
    // program has not had the new owner's notice yet, as in the moment after a user's copy.
    testing::AssertionResult copyUnnoticed(ClientProcess& copier, const QString& text)
    {
        const quint64 before = selectionOwner("CLIPBOARD");
        if (!copier.start(clientPath(), {QStringLiteral("copy"), text}))
            return testing::AssertionFailure() << "the copying client did not start";
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            if (const quint64 now = selectionOwner("CLIPBOARD"); now != 0 && now != before)
                return testing::AssertionSuccess();
            QThread::msleep(5);
        }
        return testing::AssertionFailure() << "the copying client never took the clipboard";
    }

    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveKeySender> keys;
    std::unique_ptr<Paster> paster;
    ClientProcess target;
};

// A mark taken as another client's copy is on its way (its owner already new, its notice not yet
// handled) is a mark of the clipboard as it is: asking the owner must not make it look taken at once.
TEST_F(PasteIntegration, AMarkTakenAsACopyArrivesIsNotTakenAtOnce)
{
    ClipboardSnapshot::stage(QStringLiteral("staged by the program"), *pasteboard);
    // The program's own write tells of itself at once: the next notice is the copy's.
    QSignalSpy notices(pasteboard.get(), &Pasteboard::changed);
    ClientProcess copier;
    ASSERT_TRUE(copyUnnoticed(copier, QStringLiteral("the user's copy")));
    const ClipboardSnapshot::Mark mark = ClipboardSnapshot::mark(*pasteboard);
    EXPECT_FALSE(ClipboardSnapshot::takenSince(*pasteboard, mark));
    ASSERT_TRUE(!notices.isEmpty() || notices.wait(5000)) << "the copy's notice never came";
    EXPECT_FALSE(ClipboardSnapshot::takenSince(*pasteboard, mark)) << "its notice, handled later, is no new copy";
}

// Fill All's end: a copy the user makes after the run's last staging, whose notice has not come yet,
// stays on the clipboard and is captured, as the paste engine keeps one.
TEST_F(PasteIntegration, ACopyMadeAsFillAllEndsIsKeptAndCaptured)
{
    ClientProcess before;
    ASSERT_TRUE(before.start(clientPath(), {QStringLiteral("copy"), QStringLiteral("the clipboard before the fill")}));
    ASSERT_TRUE(before.waitForLine(QStringLiteral("owned")));
    ASSERT_TRUE(waitFor([&] { return !store->items().isEmpty(); }, "the clipboard before the fill captured"));
    LiveAccessibility accessibility;
    ChromiumAccessibility chromium(accessibility);
    FocusedFieldSource source(accessibility, *frontmost, trust, chromium, *scheduler);
    FieldApplication application;
    application.pid = target.process.processId();
    application.nativeWindow = frontmost->activeWindow();
    FormFiller::Driver driver = FormFiller::liveDriver(source, application, *monitor, *paster, *keys, *scheduler);
    bool saved = false;
    driver.takeSnapshot([&](bool ready) { saved = ready; });
    ASSERT_TRUE(waitFor([&] { return saved; }, "the clipboard saved"));
    driver.beginTransaction();
    driver.stage(QStringLiteral("row value"));

    const QString copy = QStringLiteral("copied as the fill ended");
    ClientProcess copier;
    ASSERT_TRUE(copyUnnoticed(copier, copy));
    driver.endTransaction(true);

    EXPECT_EQ(clipboardText(), copy) << "the fill wrote over the user's copy";
    EXPECT_TRUE(waitFor(
        [&] {
            return std::any_of(store->items().begin(), store->items().end(),
                [&](const ClipItem& item) { return item.content == copy; });
        },
        "the copy captured"));
    EXPECT_EQ(paster->synthesisDepth(), 0);
}

TEST_F(PasteIntegration, ClipPasteTypesTheClipIntoTheFocusedFieldOfAnotherClient)
{
    ASSERT_EQ(
        paster->activate(textClip(QStringLiteral("pasted through the engine"))), Paster::ClipPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:pasted through the engine"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(clipboardText(), QStringLiteral("pasted through the engine"));
}

TEST_F(PasteIntegration, FrontmostApplicationIsTheFocusedClientAndAClipPasteGoesBackToTheRememberedWindow)
{
    const auto app = frontmost->frontmost();
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->pid, target.process.processId());
    EXPECT_EQ(app->bundleID, QStringLiteral("capture_test_client"));
    EXPECT_NE(app->window, 0u);
    frontmost->rememberActiveWindow();
    EXPECT_EQ(frontmost->rememberedWindow(), app->window);

    // Another window takes the focus, as the panel does when it opens.
    ClientProcess other;
    ASSERT_TRUE(other.start(clientPath(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    ASSERT_NE(frontmost->frontmost()->pid, target.process.processId());

    ASSERT_EQ(paster->activate(textClip(QStringLiteral("back where it came from"))), Paster::ClipPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:back where it came from"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    other.process.write("sync\n");
    ASSERT_TRUE(other.waitForLine(QStringLiteral("synced")));
    for (const QString& line : std::as_const(other.lines))
        EXPECT_FALSE(line.startsWith(QStringLiteral("text:"))) << "the other window got " << line.toStdString();
}

TEST_F(PasteIntegration, MagicPasteTypesTheValueAndGivesTheUsersClipboardBack)
{
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(),
        {QStringLiteral("copy"), QStringLiteral("the user's own copy"),
            QStringLiteral("text/html=<i>the user's own copy</i>")}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    ASSERT_TRUE(waitFor([&] { return !store->items().isEmpty(); }, "the user's copy in the history"));
    const qsizetype clips = store->items().size();

    ASSERT_EQ(paster->magicPaste(QStringLiteral("magic value"), true), Paster::MagicPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:magic value"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end"));

    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own copy"));
    EXPECT_EQ(pasteboard->data(QStringLiteral("text/html")), QByteArrayLiteral("<i>the user's own copy</i>"));
    // The next capture tick, at once rather than after its timer: it must find nothing new to capture.
    QCoreApplication::processEvents();
    monitor->poll();
    EXPECT_EQ(store->items().size(), clips) << "neither the staged value nor the restore was captured";

    // The restored clipboard is the program's own now: the next paste reads it from this process, over
    // the reader's connection, while the main thread serves it.
    target.lines.clear();
    ASSERT_EQ(paster->magicPaste(QStringLiteral("second value"), true), Paster::MagicPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:second value"), 5000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the second magic paste to end"));
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own copy"));
    EXPECT_EQ(pasteboard->data(QStringLiteral("text/html")), QByteArrayLiteral("<i>the user's own copy</i>"));
}

// A screen reader reads the clipboard the moment it sees Ctrl+V, to say what is pasted; the application
// in front, busy, fetches it only a moment later. The magic paste keeps the value staged until that
// application fetched it: it gets the value, never the user's own copy, which is back afterwards. The
// fill's driver leaves the reader's fetches out alike, so Fill All never reads a field whose
// application is still to fetch its paste. The reader is known by its process's name, as Orca is.
TEST_F(PasteIntegration, AScreenReaderReadingAlongLeavesThePasteToTheApplicationInFront)
{
    const QString usersCopy = QStringLiteral("Meeting notes for Thursday");
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(), {QStringLiteral("copy"), usersCopy}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    QTemporaryDir orcaDir;
    const QString orca = orcaDir.filePath(QStringLiteral("orca"));
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_listener_client"), orca));
    ClientProcess reader;
    ASSERT_TRUE(reader.start(orca, {}));
    ASSERT_TRUE(reader.waitForLine(QStringLiteral("ready"), 5000));
    ClientProcess busy;
    ASSERT_TRUE(busy.start(clientPath(), {QStringLiteral("paste-target"), QStringLiteral("--paste-after=300")}));
    ASSERT_TRUE(busy.waitForLine(QStringLiteral("ready"), 10000));
    ASSERT_TRUE(
        waitFor([&] { return frontmost->frontmost() && frontmost->frontmost()->pid == busy.process.processId(); },
            "the busy application in front"));

    const QString value = QStringLiteral("ada@example.org");
    ASSERT_EQ(paster->magicPaste(value, false), Paster::MagicPasteResult::started);
    EXPECT_TRUE(reader.waitForLine(QStringLiteral("read:") + value, 5000)) << reader.lines.join(u'|').toStdString();
    EXPECT_TRUE(busy.waitForLine(QStringLiteral("text:") + value, 5000)) << busy.lines.join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end"));
    busy.process.write("sync\n");
    ASSERT_TRUE(busy.waitForLine(QStringLiteral("synced")));
    for (const QString& line : std::as_const(busy.lines)) {
        if (line.startsWith(QStringLiteral("text:")))
            EXPECT_EQ(line, QStringLiteral("text:") + value);
    }
    EXPECT_EQ(clipboardText(), usersCopy);

    // The fill's road: the reader's fetch of a staged value is not the application's.
    LiveAccessibility accessibility;
    ChromiumAccessibility chromium(accessibility);
    FocusedFieldSource source(accessibility, *frontmost, trust, chromium, *scheduler);
    FieldApplication application;
    application.pid = busy.process.processId();
    application.nativeWindow = frontmost->activeWindow();
    ASSERT_NE(application.nativeWindow, 0u);
    FormFiller::Driver driver = FormFiller::liveDriver(source, application, *monitor, *paster, *keys, *scheduler);
    reader.lines.clear();
    busy.lines.clear();
    const std::optional<qint64> allBefore = pasteboard->fetchCount();
    driver.stage(QStringLiteral("row value"));
    const std::optional<qint64> before = driver.receiverFetchCount();
    ASSERT_TRUE(before.has_value());
    driver.selectAll(false);
    driver.paste(false);
    EXPECT_TRUE(reader.waitForLine(QStringLiteral("read:row value"), 5000)) << reader.lines.join(u'|').toStdString();
    EXPECT_TRUE(busy.waitForLine(QStringLiteral("text:row value"), 5000)) << busy.lines.join(u'|').toStdString();
    EXPECT_GE(driver.receiverFetchCount(), *before + 1) << "the application's own fetch";
    EXPECT_EQ(*pasteboard->fetchCount() - *allBefore, *driver.receiverFetchCount() - *before + 1)
        << "the reader's fetch counted for the application";
    ClipboardSnapshot::restore(PasteboardContent::fromText(usersCopy), *pasteboard);
}

// A clipboard manager reads each value as the clipboard changes hands, and may read it again as the paste
// keys go down, before a busy application in front fetches it. It read the value before any paste
// asked for it: it is a bystander from then on, and neither the fill's driver nor a magic paste takes
// its later reads for the application's.
TEST_F(PasteIntegration, AClipboardManagerReadingEachValueLeavesThePasteToTheApplication)
{
    const QString usersCopy = QStringLiteral("Meeting notes for Thursday");
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(), {QStringLiteral("copy"), usersCopy}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    ClientProcess manager;
    ASSERT_TRUE(manager.start(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_listener_client"),
        {QStringLiteral("--on-change")}));
    ASSERT_TRUE(manager.waitForLine(QStringLiteral("ready"), 5000));
    ClientProcess busy;
    ASSERT_TRUE(busy.start(clientPath(), {QStringLiteral("paste-target"), QStringLiteral("--paste-after=300")}));
    ASSERT_TRUE(busy.waitForLine(QStringLiteral("ready"), 10000));
    ASSERT_TRUE(
        waitFor([&] { return frontmost->frontmost() && frontmost->frontmost()->pid == busy.process.processId(); },
            "the busy application in front"));
    const auto reads = [&](const QString& value) {
        manager.readLines();
        return manager.lines.count(QStringLiteral("read:") + value);
    };

    // The fill's road first: the manager's read of the staged value comes before the keys here.
    LiveAccessibility accessibility;
    ChromiumAccessibility chromium(accessibility);
    FocusedFieldSource source(accessibility, *frontmost, trust, chromium, *scheduler);
    FieldApplication application;
    application.pid = busy.process.processId();
    application.nativeWindow = frontmost->activeWindow();
    ASSERT_NE(application.nativeWindow, 0u);
    FormFiller::Driver driver = FormFiller::liveDriver(source, application, *monitor, *paster, *keys, *scheduler);
    const QString row = QStringLiteral("row value");
    const std::optional<qint64> allBefore = pasteboard->fetchCount();
    driver.stage(row);
    ASSERT_TRUE(waitFor([&] { return reads(row) == 1; }, "the manager reading the staged value"));
    const std::optional<qint64> before = driver.receiverFetchCount();
    ASSERT_TRUE(before.has_value());
    driver.selectAll(false);
    driver.paste(false);
    EXPECT_TRUE(waitFor([&] { return reads(row) == 2; }, "the manager reading along with the keys"));
    EXPECT_TRUE(busy.waitForLine(QStringLiteral("text:") + row, 5000)) << busy.lines.join(u'|').toStdString();
    EXPECT_GE(driver.receiverFetchCount(), *before + 1) << "the application's own fetch";
    EXPECT_EQ(*pasteboard->fetchCount() - *allBefore, *driver.receiverFetchCount() - *before + 2)
        << "the manager's read after the keys counted for the application";
    ClipboardSnapshot::restore(PasteboardContent::fromText(usersCopy), *pasteboard);

    // The magic paste's road: the manager, known now, reads along again; the user's copy goes back
    // only once the application fetched.
    busy.lines.clear();
    const QString value = QStringLiteral("ada@example.org");
    ASSERT_EQ(paster->magicPaste(value, true), Paster::MagicPasteResult::started);
    EXPECT_TRUE(busy.waitForLine(QStringLiteral("text:") + value, 5000)) << busy.lines.join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end"));
    EXPECT_GE(reads(value), 1);
    busy.process.write("sync\n");
    ASSERT_TRUE(busy.waitForLine(QStringLiteral("synced")));
    for (const QString& line : std::as_const(busy.lines)) {
        if (line.startsWith(QStringLiteral("text:")))
            EXPECT_EQ(line, QStringLiteral("text:") + value);
    }
    EXPECT_EQ(clipboardText(), usersCopy);
}

// A sync tool or a clipboard manager that reads each new clipboard a moment late (0.3 s here) reads the
// staged value after the paste keys went, while a busy application in front is still to fetch it. Its
// read is not the application's: the magic paste keeps the value until the application fetched it, so
// the application gets the value and never the user's own copy, which is back afterwards; Fill All's
// driver counts only the application's fetch.
TEST_F(PasteIntegration, AProgramReadingEachClipboardLateIsNotTakenForTheBusyApplication)
{
    const QString usersCopy = QStringLiteral("Meeting notes for Thursday");
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(), {QStringLiteral("copy"), usersCopy}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    ClientProcess syncTool;
    ASSERT_TRUE(syncTool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_listener_client"),
        {QStringLiteral("--on-change"), QStringLiteral("--late=300")}));
    ASSERT_TRUE(syncTool.waitForLine(QStringLiteral("ready"), 5000));
    ClientProcess busy;
    ASSERT_TRUE(busy.start(clientPath(), {QStringLiteral("paste-target"), QStringLiteral("--paste-after=1200")}));
    ASSERT_TRUE(busy.waitForLine(QStringLiteral("ready"), 10000));
    ASSERT_TRUE(
        waitFor([&] { return frontmost->frontmost() && frontmost->frontmost()->pid == busy.process.processId(); },
            "the busy application in front"));
    const auto reads = [&](const QString& value) {
        syncTool.readLines();
        return syncTool.lines.count(QStringLiteral("read:") + value);
    };
    const auto pasted = [&] {
        QStringList texts;
        for (const QString& line : std::as_const(busy.lines)) {
            if (line.startsWith(QStringLiteral("text:")))
                texts << line;
        }
        return texts;
    };

    for (const QString& value : {QStringLiteral("ada@example.org"), QStringLiteral("+44 20 7946 0018")}) {
        busy.lines.clear();
        ASSERT_EQ(paster->magicPaste(value, true), Paster::MagicPasteResult::started);
        EXPECT_TRUE(waitFor([&] { return reads(value) >= 1; }, "the late reader reading the staged value"));
        ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end", 10000));
        busy.process.write("sync\n");
        ASSERT_TRUE(busy.waitForLine(QStringLiteral("synced")));
        EXPECT_EQ(pasted(), QStringList{QStringLiteral("text:") + value}) << "the application pasted other text";
        EXPECT_EQ(clipboardText(), usersCopy);
    }

    // The fill's road: the late read comes after the keys, before the application's fetch.
    LiveAccessibility accessibility;
    ChromiumAccessibility chromium(accessibility);
    FocusedFieldSource source(accessibility, *frontmost, trust, chromium, *scheduler);
    FieldApplication application;
    application.pid = busy.process.processId();
    application.nativeWindow = frontmost->activeWindow();
    ASSERT_NE(application.nativeWindow, 0u);
    FormFiller::Driver driver = FormFiller::liveDriver(source, application, *monitor, *paster, *keys, *scheduler);
    busy.lines.clear();
    const QString row = QStringLiteral("row value");
    const std::optional<qint64> allBefore = pasteboard->fetchCount();
    driver.stage(row);
    const std::optional<qint64> before = driver.receiverFetchCount();
    ASSERT_TRUE(before.has_value());
    driver.selectAll(false);
    driver.paste(false);
    EXPECT_TRUE(waitFor([&] { return reads(row) >= 1; }, "the late reader reading the row's value"));
    if (!busy.lines.contains(QStringLiteral("text:") + row))
        EXPECT_EQ(driver.receiverFetchCount(), before) << "the late read counted for the application";
    EXPECT_TRUE(busy.waitForLine(QStringLiteral("text:") + row, 5000)) << busy.lines.join(u'|').toStdString();
    EXPECT_GE(driver.receiverFetchCount(), *before + 1) << "the application's own fetch";
    EXPECT_EQ(*pasteboard->fetchCount() - *allBefore, *driver.receiverFetchCount() - *before + reads(row))
        << "the late read counted for the application";
    ClipboardSnapshot::restore(PasteboardContent::fromText(usersCopy), *pasteboard);
}

// Some applications read the clipboard over a connection of their own, not the one that made the window
// the keys go to (the viewer of a virtual machine or a remote desktop, one process either way). Their
// fetch is the paste's: the magic paste ends with it rather than hold the value for seconds, so a second
// one right after is not refused, and the user's copy is back after each. Fill All's driver counts that
// fetch alike. A receiver whose reads come from another process (Wine's, done by its desktop process)
// is not told from a bystander: its paste holds the value until the wait runs out.
TEST_F(PasteIntegration, AnApplicationReadingOverAnotherConnectionTakesThePaste)
{
    const QString usersCopy = QStringLiteral("Meeting notes for Thursday");
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(), {QStringLiteral("copy"), usersCopy}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    ClientProcess application;
    ASSERT_TRUE(application.start(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_listener_client"),
        {QStringLiteral("--window")}));
    ASSERT_TRUE(application.waitForLine(QStringLiteral("ready"), 10000));
    ASSERT_TRUE(waitFor(
        [&] { return frontmost->frontmost() && frontmost->frontmost()->pid == application.process.processId(); },
        "the application in front"));

    for (const QString& value : {QStringLiteral("ada@example.org"), QStringLiteral("+44 20 7946 0018")}) {
        ASSERT_EQ(paster->magicPaste(value, false), Paster::MagicPasteResult::started)
            << "refused while the one before held its value";
        EXPECT_TRUE(application.waitForLine(QStringLiteral("read:") + value, 5000))
            << application.lines.join(u'|').toStdString();
        // Well within the five seconds a value is held for a receiver that never fetches.
        ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end with the fetch",
            int(Paster::magicFetchWait.count() / 2)));
        EXPECT_EQ(clipboardText(), usersCopy);
    }

    LiveAccessibility accessibility;
    ChromiumAccessibility chromium(accessibility);
    FocusedFieldSource source(accessibility, *frontmost, trust, chromium, *scheduler);
    FieldApplication target;
    target.pid = application.process.processId();
    target.nativeWindow = frontmost->activeWindow();
    ASSERT_NE(target.nativeWindow, 0u);
    FormFiller::Driver driver = FormFiller::liveDriver(source, target, *monitor, *paster, *keys, *scheduler);
    application.lines.clear();
    driver.stage(QStringLiteral("row value"));
    const std::optional<qint64> before = driver.receiverFetchCount();
    ASSERT_TRUE(before.has_value());
    driver.paste(false);
    EXPECT_TRUE(application.waitForLine(QStringLiteral("read:row value"), 5000))
        << application.lines.join(u'|').toStdString();
    EXPECT_TRUE(waitFor([&] { return driver.receiverFetchCount() > before; }, "the fill's driver counting the fetch"));
    ClipboardSnapshot::restore(PasteboardContent::fromText(usersCopy), *pasteboard);
}

// A keymap without a Latin layout has neither the A nor the V of the select-all and paste keys, and GTK
// does not take the keys where they are printed for them: the magic paste still replaces the field's text,
// and the key codes lent to the letters are empty again afterwards.
TEST_F(PasteIntegration, WithoutALatinLayoutTheMagicPasteReplacesTheTextOfAGtkField)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap", "xmodmap", "/usr/bin/python3");
    ClientProcess form;
    ASSERT_TRUE(form.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("3")}));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000));
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("ru")}), 0);
    struct Restore {
        ~Restore() { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }
    } restore;
    const auto latinLetterKeys = [] {
        QProcess xmodmap;
        xmodmap.start(QStringLiteral("xmodmap"), {QStringLiteral("-pke")});
        xmodmap.waitForFinished(5000);
        static const QRegularExpression letter(QStringLiteral("= (a|v)( |$)"), QRegularExpression::MultilineOption);
        return int(QString::fromLatin1(xmodmap.readAllStandardOutput()).count(letter));
    };
    ASSERT_EQ(latinLetterKeys(), 0) << "the Russian layout alone has a key for A or V";

    for (const QString& value : {QStringLiteral("старое значение"), QStringLiteral("新的值 и новое")}) {
        ASSERT_EQ(paster->magicPaste(value, true), Paster::MagicPasteResult::started);
        EXPECT_TRUE(form.waitForLine(QStringLiteral("field:first=") + value, 5000))
            << form.lines.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end"));
    }
    EXPECT_TRUE(waitFor(
        [&] { return latinLetterKeys() == 0; }, "the lent key codes empty again", LiveKeySender::kBorrowHoldMs + 5000));
}

struct TerminalCase {
    const char* name;
    QStringList command; // runs the given shell line in a window titled with the given title
    bool viaPrimary; // the terminal's paste reads the primary selection
};

// A paste into a terminal goes through the keys that terminal binds: stock xterm and urxvt paste the
// primary selection with Shift+Insert (xterm binds no key to the clipboard, and urxvt's Ctrl+Shift+V
// reaches the shell as a literal-next), the others take Ctrl+Shift+V, their Ctrl+V being the shell's
// "insert the next key literally" (xfce4-terminal passes here too, but a process it leaves behind keeps
// the test's output open, so the runner waits it out). MATE's, LXDE's and LXQt's own terminals are
// known by what they are, not by name, as is a terminal known neither by name nor by desktop entry (MATE's
// under an X class of its own, drawing with VTE). Each line the shell reads is
// written to a file, so what the terminal received is what the file holds; the user's primary
// selection and clipboard are back after each paste.
class TerminalPaste : public PasteIntegration, public testing::WithParamInterface<TerminalCase> {
protected:
    void SetUp() override
    {
        PasteIntegration::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS(GetParam().command.front());
        primary = LivePasteboard::primarySelection();
        paster->setPrimarySelection(*primary, primaryReader);
        lines = home.filePath(QStringLiteral("lines"));
        const QString title = QStringLiteral("gloamer-terminal-%1").arg(QCoreApplication::applicationPid());
        QStringList arguments = GetParam().command.mid(1);
        arguments.replaceInStrings(QStringLiteral("%title"), title);
        arguments.replaceInStrings(QStringLiteral("%shell"),
            QStringLiteral("while IFS= read -r line; do printf '%s\\n' \"$line\" >> '%1'; done").arg(lines));
        // The terminals keep their settings in a home of the test's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        terminal.setProcessEnvironment(environment);
        terminal.start(GetParam().command.front(), arguments);
        // A terminal that takes no title names its window after the shell: its process's window is the one.
        const QStringList search = GetParam().command.contains(QStringLiteral("%title"))
            ? QStringList{"search", "--onlyvisible", "--name", title}
            : QStringList{"search", "--onlyvisible", "--pid", QString::number(terminal.processId())};
        ASSERT_TRUE(waitFor(
            [&] {
                window = xdotool(search).section(u'\n', 0, 0);
                return !window.isEmpty();
            },
            "the terminal's window", 20000));
        xdotool({"windowfocus", "--sync", window});
        ASSERT_TRUE(waitFor([&] { return frontmost->activeWindow() == window.toULongLong(); }, "the terminal focused"));
        QProcess::execute(QStringLiteral("sh"),
            {QStringLiteral("-c"),
                QStringLiteral("printf %s \"the user's selection\" | xclip -selection primary >/dev/null 2>&1")});
    }

    void TearDown() override
    {
        terminal.kill();
        terminal.waitForFinished(5000);
        // xclip serves the selection until another client takes it; a terminal pasting the clipboard
        // never does, and the xclip left behind would outlive the test.
        if (primary)
            primary->write(PasteboardContent::fromText(QStringLiteral("the test's end")));
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the test's end")));
        PasteIntegration::TearDown();
    }

    QStringList received() const
    {
        QFile file(lines);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Return ends the line the paste left at the prompt. The terminal inserts the value only once the
    // selection's answer reached it, which may come after a Return already on its way: the Return is
    // pressed again (an empty line is left out of the file) until the line arrives.
    testing::AssertionResult lineArrives(const QStringList& expected)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            xdotool({"key", "Return"});
            if (waitFor([&] { return received() == expected; }, "the line in the file", 2000))
                return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "received: " << received().join(u'|').toStdString();
    }

    Pasteboard& pastedFrom() const { return GetParam().viaPrimary ? *primary : *pasteboard; }

    QTemporaryDir home;
    QString lines;
    QProcess terminal;
    QString window;
    std::unique_ptr<LivePasteboard> primary;
    LiveClipboardReader primaryReader{LiveClipboardReader::Selection::primary};
};

TEST_P(TerminalPaste, MagicAndClipPastesReachTheShellAndTheUsersSelectionComesBack)
{
    QProcess::execute(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("printf %s \"the user's copy\" | xclip -selection clipboard >/dev/null 2>&1")});
    ASSERT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("the user's copy"); }, "the user's copy"));

    ASSERT_EQ(paster->magicPaste(QStringLiteral("echo magic value"), false), Paster::MagicPasteResult::started);
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end"));
    EXPECT_TRUE(lineArrives({QStringLiteral("echo magic value")}));
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's copy"));
    EXPECT_TRUE(
        waitFor([&] { return clipboardText(QStringLiteral("primary")) == QStringLiteral("the user's selection"); },
            "the user's selection back"));

    const std::optional<qint64> fetchesBefore = pastedFrom().fetchCount();
    ASSERT_EQ(paster->activate(textClip(QStringLiteral("ls -la"))), Paster::ClipPasteResult::started);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("ls -la"); }, "the clip on the clipboard"));
    // The clip on the clipboard alone says nothing of the keys: the terminal's fetch of the value does.
    EXPECT_TRUE(waitFor([&] { return pastedFrom().fetchCount() > fetchesBefore; }, "the terminal fetching the clip"));
    EXPECT_TRUE(lineArrives({QStringLiteral("echo magic value"), QStringLiteral("ls -la")}));
    EXPECT_EQ(clipboardText(), QStringLiteral("ls -la"));
    EXPECT_TRUE(
        waitFor([&] { return clipboardText(QStringLiteral("primary")) == QStringLiteral("the user's selection"); },
            "the user's selection back after the clip"));
}

// A program that keeps each new clipboard (or, beside xterm, each new selection) reads it a moment late;
// the terminal, stopped as the keys come (busy), asks for the value only after that read. The read is
// not the terminal's: the value stays lent until the terminal fetched it, the terminal pastes it and
// not the user's own copy or selection, and those are back afterwards. Beside xterm, a clip pasted from
// the panel is lent to the selection the same way.
TEST_P(TerminalPaste, AProgramReadingEachValueLateIsNotTakenForTheBusyTerminal)
{
    QProcess::execute(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("printf %s \"the user's copy\" | xclip -selection clipboard >/dev/null 2>&1")});
    ASSERT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("the user's copy"); }, "the user's copy"));
    ClientProcess keeper;
    QStringList keeperArguments{QStringLiteral("--on-change"), QStringLiteral("--late=300")};
    if (GetParam().viaPrimary)
        keeperArguments << QStringLiteral("--primary");
    ASSERT_TRUE(keeper.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/paste_listener_client"), keeperArguments));
    ASSERT_TRUE(keeper.waitForLine(QStringLiteral("ready"), 5000));
    const auto reads = [&](const QString& value) {
        keeper.readLines();
        return keeper.lines.count(QStringLiteral("read:") + value);
    };
    const qint64 terminalPid = terminal.processId();
    ASSERT_GT(terminalPid, 0);
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(pid_t(pid), SIGCONT); }
    } resume{terminalPid};

    ::kill(pid_t(terminalPid), SIGSTOP);
    ASSERT_EQ(paster->magicPaste(QStringLiteral("echo magic value"), false), Paster::MagicPasteResult::started);
    EXPECT_TRUE(waitFor([&] { return reads(QStringLiteral("echo magic value")) >= 1; }, "the late read"));
    EXPECT_FALSE(waitFor([&] { return !paster->isMagicPasting(); }, "the paste held for the terminal", 1500))
        << "the user's clipboard was put back before the terminal fetched the value";
    ::kill(pid_t(terminalPid), SIGCONT);
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end", 10000));
    EXPECT_TRUE(lineArrives({QStringLiteral("echo magic value")}));
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's copy"));
    EXPECT_TRUE(
        waitFor([&] { return clipboardText(QStringLiteral("primary")) == QStringLiteral("the user's selection"); },
            "the user's selection back"));
    if (!GetParam().viaPrimary)
        return;

    ::kill(pid_t(terminalPid), SIGSTOP);
    ASSERT_EQ(paster->activate(textClip(QStringLiteral("ls -la"))), Paster::ClipPasteResult::started);
    EXPECT_TRUE(waitFor([&] { return reads(QStringLiteral("ls -la")) >= 1; }, "the late read of the clip"));
    EXPECT_FALSE(waitFor([&] { return primary->text() == QStringLiteral("the user's selection"); },
        "the clip held on the selection for the terminal", 1500))
        << "the user's selection was put back before the terminal fetched the clip";
    ::kill(pid_t(terminalPid), SIGCONT);
    EXPECT_TRUE(lineArrives({QStringLiteral("echo magic value"), QStringLiteral("ls -la")}));
    EXPECT_TRUE(
        waitFor([&] { return clipboardText(QStringLiteral("primary")) == QStringLiteral("the user's selection"); },
            "the user's selection back after the clip"));
}

// What is copied while the terminal is in front is judged as a terminal's copy, by the rule that chose
// its paste keys: a program's name alone is a command, and a password-like text scores as from a
// terminal.
TEST_P(TerminalPaste, ItsCopiesAreJudgedAsATerminals)
{
    const std::optional<RunningApplication> app = frontmost->frontmost();
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->terminal);
    EXPECT_TRUE(TerminalApps::contains(app->bundleID)) << app->bundleID.value_or(QStringLiteral("-")).toStdString();
    const auto captured = [&](const QString& text) -> std::optional<ClipItem> {
        QProcess::execute(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" | xclip -selection clipboard >/dev/null 2>&1"),
                QStringLiteral("sh"), text});
        std::optional<ClipItem> clip;
        waitFor(
            [&] {
                for (const ClipItem& item : store->items())
                    if (item.content.toString() == text)
                        clip = item;
                return clip.has_value();
            },
            "the copy in the history");
        return clip;
    };

    const std::optional<ClipItem> command = captured(QStringLiteral("git"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->sourceBundleID, app->bundleID);
    EXPECT_EQ(command->renderType, RenderType::command);

    const QString password = QStringLiteral("k3m9x2p7q4w8z5r6t1y0");
    const std::optional<ClipItem> secret = captured(password);
    ASSERT_TRUE(secret && secret->secret);
    SecretContext elsewhere;
    elsewhere.renderType = secret->renderType;
    elsewhere.sourceBundleID = QStringLiteral("org.gnome.TextEditor");
    EXPECT_EQ(secret->secret->score, SecretModel::assess(password, elsewhere).score + 10);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPaste,
    testing::Values(TerminalCase{"xterm", {"xterm", "-T", "%title", "-e", "sh", "-c", "%shell"}, true},
        TerminalCase{"urxvt", {"urxvt", "-title", "%title", "-e", "sh", "-c", "%shell"}, true},
        TerminalCase{
            "mate_terminal", {"mate-terminal", "--disable-factory", "-t", "%title", "-x", "sh", "-c", "%shell"}, false},
        TerminalCase{"lxterminal", {"lxterminal", "--no-remote", "-t", "%title", "-e", "sh", "-c", "%shell"}, false},
        TerminalCase{"unnamed_vte",
            {"mate-terminal", "--disable-factory", "--class=Gloamerterm", "--name=gloamerterm", "-t", "%title", "-x",
                "sh", "-c", "%shell"},
            false},
        TerminalCase{"qterminal", {"qterminal", "-e", "sh", "-c", "%shell"}, false}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

// The paste keys a clip picked in the panel goes to another program's window with, as the desktop
// describes that window: its X class, and the desktop entry installed for it (MATE's, LXDE's and LXQt's
// terminals are installed with the test packages; there is none for urxvt, st or pluma).
struct WindowKeysCase {
    const char* name;
    const char* wmClass; // instance, then class
    bool terminal; // Ctrl+Shift+V, else Ctrl+V
    bool primary = false; // Shift+Insert, with the clip lent to the primary selection
};

class RecordingKeys : public KeySender {
public:
    bool isAvailable() const override { return true; }
    KeySendResult send(const SyntheticChord& chord) override
    {
        chords.append(chord);
        return KeySendResult::Sent;
    }
    void releaseHeldModifiers() override { }
    bool isAnyKeyDown() const override { return false; }
    QList<SyntheticChord> chords;
};

class GrantedTrust : public AccessibilityTrust {
public:
    bool isTrusted() const override { return true; }
    bool hasAnswered() const override { return true; }
    void refresh() override { }
    void requestTrust(RequestDone) override { }
};

// The paste engine with its keys recorded, not sent, and windows of the desktop's programs stood in for.
class WindowsInFront : public CaptureHarness {
protected:
    void SetUp() override
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        paster = std::make_unique<Paster>(*monitor, keys, trust, *frontmost, *scheduler);
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }

    // The root's _NET_ACTIVE_WINDOW outlives this process: with no window manager on the display it
    // would go on naming the closed window, and every later test's program would see no window in
    // front (no field read, nothing learned from a paste). xcb_disconnect drops what is still
    // unsent, so the removal is waited for; and the test fails if the display keeps the property.
    void TearDown() override
    {
        if (connection) {
            free(xcb_request_check(
                connection, xcb_delete_property_checked(connection, root, atom("_NET_ACTIVE_WINDOW"))));
            xcb_disconnect(connection);
            EXPECT_FALSE(rootNamesActiveWindow()) << "the display still names the test's window as active";
        }
        paster.reset();
        CaptureHarness::TearDown();
    }

    // Asked over the process's own connection to the display, not the test's.
    static bool rootNamesActiveWindow()
    {
        xcb_connection_t* own = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t ownRoot = xcb_setup_roots_iterator(xcb_get_setup(own)).data->root;
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(own, xcb_intern_atom(own, 1, std::uint16_t(strlen(name)), name), nullptr);
        if (!atom)
            return false;
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(own, xcb_get_property(own, 0, ownRoot, atom->atom, XCB_ATOM_ANY, 0, 1), nullptr);
        free(atom);
        const bool named = reply && reply->type != XCB_ATOM_NONE;
        free(reply);
        return named;
    }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    }

    // A window of another client with the case's class, announced as the active one. Its process is
    // this one, which draws with no VTE.
    void showWindowInFront(const QByteArray& wmClass)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            std::uint32_t(wmClass.size() + 1), wmClass.constData());
        const auto pid = std::uint32_t(QCoreApplication::applicationPid());
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(connection, window);
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        ASSERT_TRUE(
            waitFor([&] { return frontmost->activeWindow() == NativeWindowId(window); }, "the window in front"));
    }

    RecordingKeys keys;
    GrantedTrust trust;
    std::unique_ptr<Paster> paster;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

class PasteKeysForWindows : public WindowsInFront, public testing::WithParamInterface<WindowKeysCase> {
protected:
    void SetUp() override
    {
        WindowsInFront::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS("mate-terminal", "lxterminal", "qterminal");
        primary = LivePasteboard::primarySelection();
        paster->setPrimarySelection(*primary, primaryReader);
    }

    void TearDown() override
    {
        WindowsInFront::TearDown();
        // The clip lent to the primary selection is not left there.
        if (primary)
            primary->write(PasteboardContent::fromText(QStringLiteral("the test's end")));
    }

    std::unique_ptr<LivePasteboard> primary;
    LiveClipboardReader primaryReader{LiveClipboardReader::Selection::primary};
};

TEST_P(PasteKeysForWindows, AClipGoesInWithTheKeysTheProgramPastesWith)
{
    QByteArray wmClass(GetParam().wmClass);
    wmClass.replace('/', '\0');
    showWindowInFront(wmClass);
    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = QStringLiteral("ls -la");
    clip.date = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(paster->activate(clip), Paster::ClipPasteResult::started);
    ASSERT_TRUE(waitFor([&] { return !keys.chords.isEmpty(); }, "the paste keys"));
    const SyntheticChord expected
        = GetParam().primary ? SyntheticChord::insertSelection() : SyntheticChord::paste(GetParam().terminal);
    EXPECT_EQ(keys.chords, QList<SyntheticChord>{expected}) << describe(keys.chords.front()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, PasteKeysForWindows,
    testing::Values(WindowKeysCase{"mate_terminal", "mate-terminal/Mate-terminal", true},
        WindowKeysCase{"lxterminal", "lxterminal/Lxterminal", true},
        WindowKeysCase{"qterminal", "qterminal/qterminal", true}, WindowKeysCase{"urxvt", "urxvt/URxvt", true, true},
        WindowKeysCase{"xterm", "xterm/XTerm", true, true}, WindowKeysCase{"st", "st/st-256color", true},
        WindowKeysCase{"pluma", "pluma/Pluma", false}),
    [](const testing::TestParamInfo<WindowKeysCase>& info) { return std::string(info.param.name); });

// The primary selection and the clipboard have owners of their own: the primary selection's pasteboard
// names the owner of PRIMARY, whoever holds CLIPBOARD.
TEST_F(WindowsInFront, ThePrimarySelectionNamesItsOwnOwner)
{
    ClientProcess copier;
    ASSERT_TRUE(copier.start(clientPath(), {QStringLiteral("copy"), QStringLiteral("on the clipboard")}));
    ASSERT_TRUE(copier.waitForLine(QStringLiteral("owned")));
    const std::unique_ptr<LivePasteboard> primary = LivePasteboard::primarySelection();
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const auto ownerOf = [&](xcb_atom_t selection) {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        const quint64 owner = reply ? reply->owner : 0;
        free(reply);
        return owner;
    };
    ASSERT_NE(ownerOf(clipboard), 0u);

    xcb_set_selection_owner(connection, XCB_NONE, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
    ASSERT_EQ(ownerOf(XCB_ATOM_PRIMARY), 0u);
    EXPECT_EQ(primary->owner(), std::optional<quint64>(0));

    const xcb_window_t highlighter = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, highlighter, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, highlighter, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
    ASSERT_EQ(ownerOf(XCB_ATOM_PRIMARY), highlighter);
    EXPECT_EQ(primary->owner(), std::optional<quint64>(highlighter));
    EXPECT_EQ(pasteboard->owner(), std::optional<quint64>(ownerOf(clipboard)));
}

struct PrimaryRestoreCase {
    const char* name;
    bool clipboardEmpty; // the user's clipboard was empty: putting it back empties it again
    bool copyMeanwhile; // the user copies something else while the paste waits
};

// A magic paste into xterm lends the value to the primary selection, and puts the user's highlighted
// text back afterwards whatever became of the clipboard meanwhile: emptied again as it was, or taken by
// a copy the user made during the wait (which stays).
class PrimaryRestore : public WindowsInFront, public testing::WithParamInterface<PrimaryRestoreCase> {
protected:
    void TearDown() override
    {
        // xclip serves the selection until another client takes it.
        if (primary)
            primary->write(PasteboardContent::fromText(QStringLiteral("the test's end")));
        WindowsInFront::TearDown();
    }

    std::unique_ptr<LivePasteboard> primary;
    LiveClipboardReader primaryReader{LiveClipboardReader::Selection::primary};
};

TEST_P(PrimaryRestore, TheUsersSelectionComesBack)
{
    GLOAMER_NEEDS_PROGRAMS("xclip");
    primary = LivePasteboard::primarySelection();
    paster->setPrimarySelection(*primary, primaryReader);
    const QString selection = QStringLiteral("the user's selection");
    QProcess::execute(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("printf %s \"%1\" | xclip -selection primary >/dev/null 2>&1").arg(selection)});
    ASSERT_TRUE(waitFor([&] { return primary->text() == selection; }, "the user's selection"));
    if (GetParam().clipboardEmpty)
        pasteboard->clear();
    else
        ClipboardSnapshot::restore(PasteboardContent::fromText(QStringLiteral("the user's copy")), *pasteboard);
    showWindowInFront(QByteArray("xterm\0XTerm", 11));

    ASSERT_EQ(paster->magicPaste(QStringLiteral("echo magic value"), false), Paster::MagicPasteResult::started);
    ASSERT_TRUE(waitFor([&] { return !keys.chords.isEmpty(); }, "the paste keys"));
    EXPECT_EQ(keys.chords.front(), SyntheticChord::insertSelection());
    ClientProcess copier;
    const QString copy = QStringLiteral("copied during the paste");
    if (GetParam().copyMeanwhile) {
        ASSERT_TRUE(copier.start(clientPath(), {QStringLiteral("copy"), copy}));
        ASSERT_TRUE(copier.waitForLine(QStringLiteral("owned")));
    } else {
        // The terminal's fetch of the value.
        QProcess xclip;
        xclip.start(
            QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-o")});
        ASSERT_TRUE(waitFor([&] { return xclip.state() == QProcess::NotRunning; }, "the value fetched"));
        EXPECT_EQ(xclip.readAllStandardOutput(), QByteArrayLiteral("echo magic value"));
    }
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end", 8000));

    EXPECT_EQ(primary->text(), selection);
    if (GetParam().copyMeanwhile)
        EXPECT_EQ(pasteboard->text(), copy);
    else if (GetParam().clipboardEmpty)
        EXPECT_EQ(pasteboard->types(), QStringList());
    else
        EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's copy"));
}

INSTANTIATE_TEST_SUITE_P(Table, PrimaryRestore,
    testing::Values(PrimaryRestoreCase{"EmptyClipboard", true, false},
        PrimaryRestoreCase{"CopyDuringTheWait", false, true},
        PrimaryRestoreCase{"EmptyClipboardThenACopy", true, true}),
    [](const testing::TestParamInfo<PrimaryRestoreCase>& info) { return std::string(info.param.name); });

TEST_F(PasteIntegration, AClipboardOwnerSlowToAnswerRefusesTheMagicPasteWithoutStallingTheMainThread)
{
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(),
        {QStringLiteral("copy"), QStringLiteral("held by a slow owner"), QStringLiteral("--stall=3000")}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 5000));
    // The capture's own read of the copy is under way first.
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("served:"), 5000, true));
    monitor->stop();
    const qint64 count = pasteboard->changeCount();

    MainThreadWatch watch;
    bool pasted = false;
    ASSERT_EQ(paster->magicPaste(QStringLiteral("never typed"), false, [&] { pasted = true; }),
        Paster::MagicPasteResult::started);
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the paste given up", 8000));
    EXPECT_EQ(pasteboard->changeCount(), count) << "the refused paste touched the clipboard";
    EXPECT_FALSE(pasted);
    EXPECT_EQ(paster->synthesisDepth(), 0);
    EXPECT_FALSE(monitor->isCaptureSuppressionOpen());
    target.process.write("sync\n");
    ASSERT_TRUE(target.waitForLine(QStringLiteral("synced")));
    for (const QString& line : std::as_const(target.lines))
        EXPECT_FALSE(line.startsWith(QStringLiteral("text:"))) << line.toStdString();
    // Qt's own clipboard would have waited on the owner for seconds; a loaded machine may pause the
    // loop a little, never this long.
    EXPECT_LT(watch.longestMs(), 500);
}

} // namespace
} // namespace gloamer::test
