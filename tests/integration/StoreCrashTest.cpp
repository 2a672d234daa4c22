// The real gloamer program killed (SIGKILL) at chosen moments around the saves of its history: every
// store file it leaves is whole, nothing is missing but the change it was saving, and the next launch
// removes what the cut-short write left. Asked to end (SIGTERM, SIGINT, SIGHUP), it saves and exits.
#include "CaptureHarness.h"

#include "stores/RecordCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

namespace gloamer::test {
namespace {

// When, after a copy, the program is killed.
enum class Moment {
    atOnce, // as the clipboard changes: capture and save may not have begun
    duringTheWrite, // as soon as the writer's temporary file stands beside the history
    afterTheWrite, // once the copy is in the history file
};

class StoreCrashTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        ASSERT_TRUE(writeLongHistory());
    }

    QString historyPath() const { return dataDir() + QStringLiteral("/history.json"); }

    // A history long enough that encoding and writing it takes a while, so the kills can land inside
    // a save. Its clips are scored already, so the launch does not re-score them.
    bool writeLongHistory()
    {
        QList<ClipItem> clips;
        const QString filler = QStringLiteral("lorem ipsum dolor sit amet ").repeated(16);
        for (int i = 0; i < 6000; ++i) {
            ClipItem clip;
            clip.id = QUuid::createUuid();
            clip.content = QStringLiteral("earlier copy %1 ").arg(i) + filler;
            clip.category = ClipCategory::text;
            clip.renderType = RenderType::text;
            clip.label = QStringLiteral("Text");
            clip.displayValue = clip.content;
            clip.sourceAppName = QStringLiteral("Editor");
            clip.date = QDateTime::currentDateTimeUtc().addSecs(-i);
            clip.meta = QStringLiteral("Text");
            SecretVerdict verdict;
            verdict.modelVersion = 1;
            clip.secret = verdict;
            clips.append(clip);
        }
        QFile file(historyPath());
        return file.open(QIODevice::WriteOnly) && file.write(*RecordCodec::encodeClips(clips)) > 0;
    }

    void kill()
    {
        ::kill(pid_t(app.process.processId()), SIGKILL);
        ASSERT_TRUE(app.process.waitForFinished(5000));
    }

    // The contents the history file holds; nothing when it is not a whole JSON array of records.
    std::optional<QSet<QString>> contents() const
    {
        QFile file(historyPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return std::nullopt;
        QSet<QString> texts;
        for (const QJsonValue& record : document.array())
            texts.insert(record.toObject().value(QStringLiteral("content")).toString());
        return texts;
    }

    QStringList temporaryFiles() const
    {
        return QDir(dataDir()).entryList({QStringLiteral(".history.json.*")}, QDir::Files | QDir::Hidden);
    }
    bool writerIsWriting() const { return !temporaryFiles().isEmpty(); }

    // Every JSON file in the data folder parses.
    void expectStoreFilesWhole() const
    {
        for (const QString& name : QDir(dataDir()).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(dataDir() + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            QJsonDocument::fromJson(file.readAll(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << name.toStdString() << " is not whole";
        }
    }

    void waitForTheWriteToBegin()
    {
        // Looked for without a pause: a write of this history lasts a few milliseconds.
        QElapsedTimer clock;
        clock.start();
        while (!writerIsWriting() && clock.elapsed() < 5000) { }
        ASSERT_TRUE(writerIsWriting() || clock.elapsed() < 5000) << "no save of the copy began";
    }

    // Each launch gets a runtime folder of its own, so a killed instance's rendezvous is no obstacle.
    void launchAgain() { launch(home.path() + QStringLiteral("/run-") + QUuid::createUuid().toString(QUuid::Id128)); }
};

TEST_F(StoreCrashTest, AKillAtAnyMomentLeavesEveryFileWholeAndLosesAtMostTheLastChange)
{
    struct Case {
        const char* name;
        Moment moment;
    };
    const Case cases[] = {
        {"at once", Moment::atOnce},
        {"during the write", Moment::duringTheWrite},
        {"after the write", Moment::afterTheWrite},
        {"at once, again", Moment::atOnce},
        {"during the write, again", Moment::duringTheWrite},
        {"after the write, again", Moment::afterTheWrite},
    };
    int killedDuringAWrite = 0;
    QStringList leftovers;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_NO_FATAL_FAILURE(launchAgain());
        for (const QString& name : std::as_const(leftovers))
            EXPECT_FALSE(QFileInfo::exists(dataDir() + u'/' + name)) << "the launch left " << name.toStdString();
        const std::optional<QSet<QString>> before = contents();
        ASSERT_TRUE(before.has_value());

        const QString last = QStringLiteral("last change ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        copyText(last);
        if (tc.moment == Moment::duringTheWrite) {
            ASSERT_NO_FATAL_FAILURE(waitForTheWriteToBegin());
        } else if (tc.moment == Moment::afterTheWrite) {
            ASSERT_TRUE(waitFor(
                [&] { return contents().value_or(QSet<QString>()).contains(last); }, "the last change in the history"));
        }
        const bool writing = writerIsWriting();
        ASSERT_NO_FATAL_FAILURE(kill());
        killedDuringAWrite += writing ? 1 : 0;

        const std::optional<QSet<QString>> after = contents();
        ASSERT_TRUE(after.has_value()) << "history.json is not whole";
        expectStoreFilesWhole();
        // A write cut short leaves its temporary file behind, for the next launch to remove.
        leftovers = temporaryFiles();
        EXPECT_TRUE(after->contains(*before)) << "a change before the last one was lost";
        QSet<QString> added = *after - *before;
        added.remove(last);
        EXPECT_TRUE(added.isEmpty());
        if (tc.moment == Moment::afterTheWrite) {
            EXPECT_TRUE(after->contains(last));
        }
    }
    RecordProperty("killedDuringAWrite", killedDuringAWrite);
    ASSERT_GT(killedDuringAWrite, 0) << "no kill landed inside a write";
}

TEST_F(StoreCrashTest, AskedToEndItSavesWhatItHoldsAndExits)
{
    struct Case {
        const char* name;
        int signalNumber;
        Moment moment;
    };
    const Case cases[] = {
        {"SIGTERM during the write", SIGTERM, Moment::duringTheWrite},
        {"SIGINT during the write", SIGINT, Moment::duringTheWrite},
        {"SIGHUP during the write", SIGHUP, Moment::duringTheWrite},
        {"SIGTERM at once", SIGTERM, Moment::atOnce},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_NO_FATAL_FAILURE(launchAgain());
        const std::optional<QSet<QString>> before = contents();
        ASSERT_TRUE(before.has_value());

        const QString last = QStringLiteral("last change ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        copyText(last);
        if (tc.moment == Moment::duringTheWrite) {
            ASSERT_NO_FATAL_FAILURE(waitForTheWriteToBegin());
        }
        ::kill(pid_t(app.process.processId()), tc.signalNumber);
        ASSERT_TRUE(app.process.waitForFinished(10000)) << "it did not end";
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process.exitCode(), 0);

        const std::optional<QSet<QString>> after = contents();
        ASSERT_TRUE(after.has_value()) << "history.json is not whole";
        expectStoreFilesWhole();
        EXPECT_TRUE(temporaryFiles().isEmpty()) << "a write was left unfinished";
        EXPECT_TRUE(after->contains(*before));
        // Captured before the signal arrived, so the save at the end wrote it.
        if (tc.moment == Moment::duringTheWrite) {
            EXPECT_TRUE(after->contains(last));
        }
    }
}

} // namespace
} // namespace gloamer::test
