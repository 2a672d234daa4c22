#include "platform/linux/LiveApplicationDirectory.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

// GIO reads XDG_DATA_HOME once per process, on its first lookup; CTest runs every test case in a
// process of its own, so this case's folder is the one GIO sees.
class ApplicationDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        QDir(m_home.path()).mkpath("applications");
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        m_iconPath = m_home.path() + "/tool.png";
        ASSERT_TRUE(image.save(m_iconPath));
        writeEntry("org.example.Tool.desktop",
            "[Desktop Entry]\nType=Application\nName=Example Tool\nExec=/bin/true\n"
            "Icon="
                + m_iconPath.toUtf8() + "\n");
        writeEntry("hidden-helper.desktop",
            "[Desktop Entry]\nType=Application\nName=Helper\nExec=/bin/true\n"
            "NoDisplay=true\n");
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_DIRS", (m_home.path() + "/none").toUtf8());
    }

    void writeEntry(const QString& name, const QByteArray& text)
    {
        QFile file(m_home.path() + "/applications/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_home;
    QString m_iconPath;
};

} // namespace

TEST_F(ApplicationDirectoryTest, FindsNameIconAndListingByDesktopEntryId)
{
    LiveApplicationDirectory directory;
    EXPECT_EQ(directory.displayName("org.example.Tool"), "Example Tool");
    EXPECT_EQ(directory.displayName("org.example.Tool.desktop"), "Example Tool");
    const auto icon = directory.icon("org.example.Tool");
    ASSERT_TRUE(icon.has_value());
    EXPECT_FALSE(icon->pixmap(8, 8).isNull());

    EXPECT_EQ(directory.displayName("org.example.Missing"), std::nullopt);
    EXPECT_EQ(directory.icon("org.example.Missing"), std::nullopt);
    EXPECT_EQ(directory.icon("hidden-helper"), std::nullopt); // no Icon key

    const QStringList ids = directory.applicationIds();
    EXPECT_TRUE(ids.contains("org.example.Tool"));
    EXPECT_FALSE(ids.contains("hidden-helper"));
}

// A missing applications folder is awaited in the folder above it, which other programs rewrite all
// the time (GTK's recently-used list in ~/.local/share): only the awaited folder's appearance counts.
TEST_F(ApplicationDirectoryTest, AwaitsAMissingFolderWithoutReactingToItsParentsOtherFiles)
{
    const QString data = m_home.path() + "/data";
    const QString awaited = data + "/flatpak/exports/share/applications";
    ASSERT_TRUE(QDir().mkpath(data));
    LiveApplicationDirectory directory({m_home.path() + "/applications", awaited}, m_home.path() + "/none");
    int changes = 0;
    directory.watchEntries([&changes] { ++changes; });

    // The test's own watcher sees a change once the directory's could have: both are told at once.
    QFileSystemWatcher witness({data});
    QSignalSpy seen(&witness, &QFileSystemWatcher::directoryChanged);
    const auto saveElsewhere = [&](int round) {
        QFile file(data + "/recently-used.xbel" + QString::number(round));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<xbel/>");
        file.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count() >= round; }, 5000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    saveElsewhere(1);
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(QDir().mkpath(awaited));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000));
    // The folder itself is watched from now on.
    writeEntry("../data/flatpak/exports/share/applications/org.example.Vault.desktop",
        "[Desktop Entry]\nType=Application\nName=Vault\nExec=/bin/true\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 2; }, 5000)) << changes;
}
