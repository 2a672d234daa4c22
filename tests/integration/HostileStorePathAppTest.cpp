// The real gloamer program finding something other than a file where it keeps its data: a named pipe,
// a link to a device or a folder. It starts empty, captures, and ends when asked; what stood there is
// set aside without being read, and what it captured is there after a restart.
#include "CaptureHarness.h"

#include "core/AppDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <csignal>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace gloamer::test {
namespace {

enum class Thing {
    pipe, // opening it for reading waits for a writer that never comes
    zeroDevice, // a link to /dev/zero: reading never ends
    emptyFolder, // no save can rename onto a folder
    folderWithFile,
};

struct HostileCase {
    const char* name;
    const char* place; // "data" or "config"
    const char* file;
    Thing thing;
    const char* asideAs; // the suffix of the name it is set aside under, before the time stamp
};

class HostileStorePath : public ProgramFixture, public testing::WithParamInterface<HostileCase> {
protected:
    QString configDir() const { return home.path() + QStringLiteral("/config/") + AppDefaults::domainName; }
    QString folder() const { return std::string_view(GetParam().place) == "data" ? dataDir() : configDir(); }
    QString target() const { return folder() + u'/' + QLatin1String(GetParam().file); }

    // What the program set aside in place of the file, if anything.
    QStringList setAside() const
    {
        return QDir(folder()).entryList({QString::fromLatin1(GetParam().file) + QStringLiteral(".*")},
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    }

    void end()
    {
        ::kill(pid_t(app.process.processId()), SIGTERM);
        ASSERT_TRUE(app.process.waitForFinished(10000)) << "it did not end";
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process.exitCode(), 0);
    }
};

TEST_P(HostileStorePath, StartsEmptyCapturesAndEndsWhenAsked)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QByteArray path = QFile::encodeName(target());
    switch (GetParam().thing) {
    case Thing::pipe:
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        break;
    case Thing::zeroDevice:
        ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0);
        break;
    case Thing::emptyFolder:
    case Thing::folderWithFile:
        ASSERT_TRUE(QDir().mkpath(target()));
        break;
    }
    const bool holdsAFile = GetParam().thing == Thing::folderWithFile;
    if (holdsAFile) {
        QFile inside(target() + QStringLiteral("/inside.txt"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
    }

    ASSERT_NO_FATAL_FAILURE(launch(home.path() + QStringLiteral("/run")));
    const QString text = QStringLiteral("after the hostile file ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    copyText(text);
    ASSERT_TRUE(waitFor([&] { return record(text).has_value(); }, "the copy in history.json"));
    // Set aside by name, never read: the pipe or link itself stands under the new name.
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
    EXPECT_TRUE(aside.first().startsWith(QString::fromLatin1(GetParam().file) + QString::fromLatin1(GetParam().asideAs)))
        << aside.first().toStdString();

    if (holdsAFile) {
        QFile inside(folder() + u'/' + aside.first() + QStringLiteral("/inside.txt"));
        ASSERT_TRUE(inside.open(QIODevice::ReadOnly)) << "the folder was not set aside whole";
        EXPECT_EQ(inside.readAll(), "kept");
    }
    ASSERT_NO_FATAL_FAILURE(end());

    // What the run captured is what the next run starts with.
    ASSERT_NO_FATAL_FAILURE(launch(home.path() + QStringLiteral("/run")));
    EXPECT_TRUE(record(text).has_value()) << "the copy of the first run is gone";
    EXPECT_EQ(setAside(), aside);
    ASSERT_NO_FATAL_FAILURE(end());
}

const HostileCase hostileCases[] = {
    {"history_pipe", "data", "history.json", Thing::pipe, ".unreadable-"},
    {"history_linked_to_dev_zero", "data", "history.json", Thing::zeroDevice, ".unreadable-"},
    {"history_empty_folder", "data", "history.json", Thing::emptyFolder, ".unreadable-"},
    {"history_folder_holding_a_file", "data", "history.json", Thing::folderWithFile, ".unreadable-"},
    {"folders_pipe", "data", "folders.json", Thing::pipe, ".unreadable-"},
    {"folders_folder", "data", "folders.json", Thing::folderWithFile, ".unreadable-"},
    {"tags_folder", "data", "tags.json", Thing::emptyFolder, ".unreadable-"},
    {"settings_pipe", "config", "defaults.json", Thing::pipe, ".corrupt-"},
    {"settings_linked_to_dev_zero", "config", "defaults.json", Thing::zeroDevice, ".corrupt-"},
    {"settings_folder", "config", "defaults.json", Thing::folderWithFile, ".corrupt-"},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileStorePath, testing::ValuesIn(hostileCases),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
