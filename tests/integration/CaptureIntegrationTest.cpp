#include "CaptureHarness.h"

#include "capture/PasteboardPrivacy.h"
#include "core/AppPaths.h"
#include "core/DebugLog.h"

#include <QDirIterator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace gloamer::test {
namespace {

using CaptureIntegration = CaptureHarness;

std::optional<QJsonObject> recordWithContent(const QString& historyFile, const QString& content)
{
    QFile file(historyFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    for (const auto& record : records) {
        if (record.toObject().value(QStringLiteral("content")).toString() == content)
            return record.toObject();
    }
    return std::nullopt;
}

// Every file under `root` whose bytes contain `needle`.
QStringList filesContaining(const QString& root, const QByteArray& needle)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            hits << file.fileName();
    }
    return hits;
}

TEST_F(CaptureIntegration, XclipCopyReachesTheHistoryFile)
{
    const QString text = QStringLiteral("https://example.org/capture-integration");
    ClientProcess xclip;
    ASSERT_TRUE(xclip.start(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"), QStringLiteral("-i")}));
    xclip.process.write(text.toUtf8());
    xclip.process.closeWriteChannel();

    std::optional<QJsonObject> record;
    ASSERT_TRUE(waitFor(
        [&] { return (record = recordWithContent(historyPath(), text)).has_value(); }, "the copy in history.json"));
    EXPECT_EQ(record->value(QStringLiteral("category")).toString(), QStringLiteral("links"));
    EXPECT_EQ(record->value(QStringLiteral("renderType")).toString(), QStringLiteral("link"));
    EXPECT_TRUE(record->value(QStringLiteral("secret")).isObject());
}

// A fill waits for the target to fetch what it staged: each fetch by another client is counted once,
// the program's own reads never.
TEST_F(CaptureIntegration, PasteboardCountsTheFetchesOfItsOwnWrites)
{
    pasteboard->write(PasteboardContent::fromText(QStringLiteral("staged for a paste")));
    // The monitor reads the new copy too, as any other client would.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto seen = monitor->currentChange();
            return seen && seen->changeCount == pasteboard->changeCount();
        },
        "the monitor to read the copy"));
    const std::optional<qint64> before = pasteboard->fetchCount();
    ASSERT_TRUE(before);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("staged for a paste"));
    EXPECT_TRUE(pasteboard->data(QString::fromLatin1(kPlainTextType)));
    EXPECT_EQ(pasteboard->fetchCount(), before);

    for (int paste = 1; paste <= 2; ++paste) {
        ClientProcess xclip;
        ASSERT_TRUE(xclip.start(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}));
        ASSERT_TRUE(waitFor([&] { return xclip.process.state() == QProcess::NotRunning; }, "xclip to paste"));
        EXPECT_EQ(xclip.process.readAllStandardOutput(), QByteArray("staged for a paste"));
        EXPECT_EQ(pasteboard->fetchCount(), *before + paste);
    }
}

TEST_F(CaptureIntegration, PasswordManagerCopyIsNeverCapturedNorWrittenAnywhere)
{
    const QString secret = QStringLiteral("Vq7#kLm2-integration-Pa55word");
    const qint64 before = pasteboard->changeCount();
    ClientProcess keeper;
    ASSERT_TRUE(keeper.start(clientPath(),
        {QStringLiteral("copy"), secret, PasteboardPrivacy::passwordManagerHint + QStringLiteral("=secret")}));
    ASSERT_TRUE(keeper.waitForLine(QStringLiteral("owned"), 5000));
    ASSERT_TRUE(waitFor([&] { return monitor->lastChangeCount() > before && monitor->lastClipboardSuppressed(); },
        "the monitor passing over the copy"));
    // The keeper reports a fetch before it answers it, so any fetch of the value is in its output by now.
    keeper.readLines();
    for (const QString& line : std::as_const(keeper.lines))
        EXPECT_FALSE(line.startsWith(QStringLiteral("served:text"))) << "the value was fetched: " << line.toStdString();

    // A later ordinary copy is captured, so the monitor was looking all along.
    ClientProcess ordinary;
    ASSERT_TRUE(ordinary.start(clientPath(), {QStringLiteral("copy"), QStringLiteral("an ordinary note")}));
    ASSERT_TRUE(
        waitFor([&] { return recordWithContent(historyPath(), QStringLiteral("an ordinary note")).has_value(); },
            "the ordinary copy in history.json"));

    for (const ClipItem& clip : store->items())
        EXPECT_FALSE(clip.content.toString().contains(QStringLiteral("Vq7#kLm2")));
    for (const QString& part : {secret, QStringLiteral("Vq7#kLm2"), QStringLiteral("Pa55word")}) {
        EXPECT_TRUE(filesContaining(dir.path(), part.toUtf8()).isEmpty()) << part.toStdString();
        EXPECT_TRUE(filesContaining(dataDirectory(), part.toUtf8()).isEmpty()) << part.toStdString();
        EXPECT_FALSE(DebugLog::shared().exportText().contains(part)) << part.toStdString();
    }
}

QString xlibOwnerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/xlib_owner_client");
}

// An owner that offers UTF8_STRING but answers it with numbers: that answer is no text, and the text
// comes from the type that does answer as text.
TEST_F(CaptureIntegration, AnAnswerOfAnotherTypeIsNeverTakenAsText)
{
    const QString text = QStringLiteral("typed answer from STRING");
    ClientProcess owner;
    ASSERT_TRUE(owner.start(xlibOwnerPath(), {QStringLiteral("wrong-type"), text}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned")));
    ASSERT_TRUE(waitFor([&] { return recordWithContent(historyPath(), text).has_value(); },
        "the text of the STRING answer in history.json"));
    for (const ClipItem& clip : store->items()) {
        const QString content = clip.content.toString();
        EXPECT_FALSE(std::any_of(content.cbegin(), content.cend(), [](QChar c) { return c.unicode() < 0x20; }))
            << "a clip of raw bytes: " << content.toStdString();
    }
}

// A large copy from a slow owner comes in pieces for longer than a read's answers may take: as long
// as each piece follows the last within the answer limit, the whole value is captured.
TEST_F(CaptureIntegration, ASteadyTransferInPiecesIsCapturedHoweverLongItTakes)
{
    constexpr int pieces = 16;
    QString expected;
    for (int i = 1; i <= pieces; ++i)
        expected += QStringLiteral("piece %1;").arg(i, 2, 10, QLatin1Char('0'));
    ClientProcess owner;
    QElapsedTimer clock;
    clock.start();
    // 16 pieces, 700 ms apart: over 11 s in all, each well inside the answer limit.
    ASSERT_TRUE(owner.start(xlibOwnerPath(), {QStringLiteral("incr"), QString::number(pieces), QStringLiteral("700")}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned")));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("sent"), 30000)) << "the owner sent every piece";
    EXPECT_GT(clock.elapsed(), 10000);
    EXPECT_TRUE(waitFor(
        [&] { return recordWithContent(historyPath(), expected).has_value(); }, "the whole value in history.json"));
}

// A copy lives on the clipboard only until the next one. Copies made one after another while the main
// thread is held (an import swapping the data holds it for seconds), or while the monitor is on hold
// for such a swap, each reach the history once the thread is free, in the order they were made.
TEST_F(CaptureIntegration, CopiesReplacedWhileTheMainThreadIsHeldAreEachTakenInOrder)
{
    GLOAMER_NEEDS_PROGRAMS("xclip");
    for (const bool onHold : {false, true}) {
        const QString tag = onHold ? QStringLiteral("while on hold") : QStringLiteral("while busy");
        SCOPED_TRACE(tag.toStdString());
        QStringList made;
        for (int i = 1; i <= 5; ++i)
            made << QStringLiteral("copy %1 %2").arg(i).arg(tag);
        if (onHold)
            monitor->hold();
        // Each xclip serves its copy until the next takes the clipboard; the last is ended with the shell.
        ClientProcess copier;
        ASSERT_TRUE(copier.start(QStringLiteral("/bin/bash"),
            {"-c",
                "trap 'kill $(jobs -p) 2>/dev/null; exit 0' TERM\n"
                "for i in 1 2 3 4 5; do\n"
                "  printf 'copy %d %s' $i \"$1\" | xclip -selection clipboard -i &\n"
                "  sleep 0.25\n"
                "done\n"
                "echo made; wait",
                "copier", tag}));
        if (onHold) {
            // The event loop turns; only the monitor waits.
            ASSERT_TRUE(copier.waitForLine(QStringLiteral("made"), 10000));
            monitor->start();
        } else {
            // The main thread held as a swap holds it, long enough for all five copies.
            copier.process.waitForReadyRead(10000);
        }
        const auto taken = [&] {
            QStringList contents;
            for (const ClipItem& clip : store->items())
                if (made.contains(clip.content.toString()))
                    contents.prepend(clip.content.toString());
            return contents;
        };
        EXPECT_TRUE(waitFor([&] { return taken().size() == made.size(); }, "every copy in the history", 10000));
        EXPECT_EQ(taken().join(" | ").toStdString(), made.join(" | ").toStdString());
        copier.process.terminate();
        copier.process.waitForFinished(5000);
    }
}

// The program quitting while an owner is waited for is not held up by the wait: the reader goes at
// once, not after the half minute it would give the owner.
TEST_F(CaptureIntegration, TheReaderGoesAtOnceWhileAnOwnerIsWaitedFor)
{
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(),
        {QStringLiteral("copy"), QStringLiteral("never answered in time"), QStringLiteral("--stall=20000")}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("served:text"), 10000, true)) << "the capture asked for the text";
    QElapsedTimer going;
    going.start();
    monitor.reset();
    reader.reset();
    EXPECT_LT(going.elapsed(), 10000);
}

struct UnansweringOwnerCase {
    const char* name;
    QString option;
};

class CaptureUnansweringOwner : public CaptureHarness, public testing::WithParamInterface<UnansweringOwnerCase> { };

TEST_P(CaptureUnansweringOwner, NeverHoldsUpTheMainThreadAndTheNextCopyIsCaptured)
{
    const QString text = QStringLiteral("held back by its owner");
    const qint64 before = pasteboard->changeCount();
    MainThreadWatch watch;
    ClientProcess owner;
    ASSERT_TRUE(owner.start(clientPath(), {QStringLiteral("copy"), text, GetParam().option}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("served:text"), 5000, true)) << "the reader asked for the text";
    ASSERT_TRUE(waitFor([&] { return monitor->lastChangeCount() > before; }, "the change seen"));

    // A copy made while the owner is waited for takes its place at once: it is read without waiting the
    // owner out (twenty seconds are far beyond the wait here), and the copy it replaced is not kept when
    // its answer comes after all.
    ClientProcess ordinary;
    ASSERT_TRUE(ordinary.start(clientPath(), {QStringLiteral("copy"), QStringLiteral("copied right after")}));
    ASSERT_TRUE(
        waitFor([&] { return recordWithContent(historyPath(), QStringLiteral("copied right after")).has_value(); },
            "the next copy in history.json", 8000));
    if (owner.waitForLine(QStringLiteral("answered:text/plain"), 8000)) {
        // Whatever the monitor makes of the late answer it has made once a copy after it is in.
        ClientProcess later;
        ASSERT_TRUE(later.start(clientPath(), {QStringLiteral("copy"), QStringLiteral("copied after the answer")}));
        ASSERT_TRUE(waitFor(
            [&] { return recordWithContent(historyPath(), QStringLiteral("copied after the answer")).has_value(); },
            "the copy after the answer in history.json", 8000));
    }
    // An owner gone never answers. One that answered before the next copy replaced it (a loaded
    // machine may start the next program that late) has its copy kept, and before the next one; an
    // answer after the next copy never is.
    QStringList order;
    for (const ClipItem& clip : store->items())
        order.prepend(clip.content.toString());
    if (GetParam().option == QLatin1String("--exit-on-fetch"))
        EXPECT_FALSE(order.contains(text));
    else if (order.contains(text))
        EXPECT_LT(order.indexOf(text), order.indexOf(QStringLiteral("copied right after")))
            << order.join(u'|').toStdString();
    // Qt's own clipboard would have waited on the owner for seconds; a loaded machine may pause the
    // loop a little, never this long.
    EXPECT_LT(watch.longestMs(), 500);
}

struct SlowOwnerCase {
    const char* name;
    bool remote; // answers every request late while handling the display, as across `ssh -X`
    int delayMs;
};

class CaptureSlowOwner : public CaptureHarness, public testing::WithParamInterface<SlowOwnerCase> { };

// A program that takes seconds to answer for its copy (one busy with other work, or one across a slow
// network link) has the copy kept once it answers, as any program pasting from it would get it. The
// main thread turns freely meanwhile, and the clipboard's other readers (a paste keeping the user's
// clipboard, the learning from a paste) are answered without waiting behind it.
TEST_P(CaptureSlowOwner, TheCopyIsKeptOnceTheOwnerAnswersAndNothingElseWaitsForIt)
{
    const SlowOwnerCase& slow = GetParam();
    const QString text = QStringLiteral("answered after %1 ms").arg(slow.delayMs);
    const QString textRequest = slow.remote ? QStringLiteral("UTF8_STRING") : QStringLiteral("text/plain");
    MainThreadWatch watch;
    ClientProcess owner;
    if (slow.remote)
        ASSERT_TRUE(owner.start(xlibOwnerPath(), {QStringLiteral("late"), text, QString::number(slow.delayMs)}));
    else
        ASSERT_TRUE(
            owner.start(clientPath(), {QStringLiteral("copy"), text, QStringLiteral("--stall=%1").arg(slow.delayMs)}));
    // A program starting on a loaded machine takes its time to take the clipboard.
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 20000));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("served:") + textRequest, 3 * slow.delayMs + 5000))
        << "the capture asked for the text";

    // Another reader's question meanwhile goes to the same owner and is given up on after a second,
    // not after the owner's delay.
    QObject context;
    std::optional<bool> otherAnswered;
    reader->read(ClipboardQuery::stoppingAt({}), &context,
        [&](std::optional<ClipboardPeek> peek) { otherAnswered = peek.has_value(); });
    ASSERT_TRUE(waitFor([&] { return otherAnswered.has_value(); }, "the other reader's answer", 5000));
    owner.readLines();
    if (slow.delayMs >= 3 * ClipboardReader::answerLimit.count())
        EXPECT_FALSE(owner.lines.contains(QStringLiteral("answered:") + textRequest))
            << "the other read waited for the capture's answer";

    std::optional<QJsonObject> record;
    EXPECT_TRUE(waitFor([&] { return (record = recordWithContent(historyPath(), text)).has_value(); },
        "the slow owner's copy in history.json", 2 * slow.delayMs + 10000));
    EXPECT_LT(watch.longestMs(), 500);
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureSlowOwner,
    testing::Values(SlowOwnerCase{"busy_for_a_second_and_a_half", false, 1500},
        SlowOwnerCase{"busy_for_three_seconds", false, 3000}, SlowOwnerCase{"busy_for_five_seconds", false, 5000},
        SlowOwnerCase{"remote_three_seconds_each_answer", true, 3000}),
    [](const testing::TestParamInfo<SlowOwnerCase>& info) { return std::string(info.param.name); });

struct LeavingOwnerCase {
    const char* name;
    const char* how; // how the owner leaves while its answer is waited for
};

class CaptureLeavingOwner : public CaptureHarness, public testing::WithParamInterface<LeavingOwnerCase> { };

// An owner that quits, or loses its window, while the capture waits for its slow answer never answers.
// The wait ends when it goes, not after the half minute a slow owner is given: the capture reads the
// clipboard the owner left at once, and the copies made after it.
TEST_P(CaptureLeavingOwner, TheWaitEndsWhenTheOwnerGoesAndTheNextCopyIsCaptured)
{
    const QString text = QStringLiteral("left before it answered");
    ClientProcess owner;
    ASSERT_TRUE(owner.start(
        xlibOwnerPath(), {QStringLiteral("late"), text, QStringLiteral("1000"), QString::fromLatin1(GetParam().how)}));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned"), 20000));
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("served:UTF8_STRING"), 20000)) << "the capture asked for the text";
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("left"), 10000));

    // The owner's going is a change of its own (the clipboard left empty), read only once the wait for the
    // owner's answer is over.
    EXPECT_TRUE(waitFor(
        [&] {
            const auto seen = monitor->currentChange();
            return seen && seen->changeCount == pasteboard->changeCount();
        },
        "the capture to read the clipboard the owner left", 5000));

    ClientProcess next;
    ASSERT_TRUE(next.start(clientPath(), {QStringLiteral("copy"), QStringLiteral("copied after the owner left")}));
    EXPECT_TRUE(waitFor(
        [&] { return recordWithContent(historyPath(), QStringLiteral("copied after the owner left")).has_value(); },
        "the next copy in history.json", 8000));
    EXPECT_FALSE(recordWithContent(historyPath(), text).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureLeavingOwner,
    testing::Values(LeavingOwnerCase{"quits", "exit"}, LeavingOwnerCase{"destroys_its_window", "destroy"}),
    [](const testing::TestParamInfo<LeavingOwnerCase>& info) { return std::string(info.param.name); });

const UnansweringOwnerCase unansweringOwners[] = {
    {"slow_by_three_seconds", QStringLiteral("--stall=3000")},
    {"slow_by_twenty_seconds", QStringLiteral("--stall=20000")},
    {"gone_while_asked", QStringLiteral("--exit-on-fetch")},
};

INSTANTIATE_TEST_SUITE_P(Table, CaptureUnansweringOwner, testing::ValuesIn(unansweringOwners),
    [](const testing::TestParamInfo<UnansweringOwnerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
