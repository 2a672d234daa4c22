#include <gtest/gtest.h>

#include "stores/SetAsideFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace gloamer {
namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QStringList stores{QStringLiteral("history.json"), QStringLiteral("folders.json")};
const QString picture = QStringLiteral("00000001-AAAA-BBBB-CCCC-DDDDEEEEFFFF.png");
const QString other = QStringLiteral("00000002-AAAA-BBBB-CCCC-DDDDEEEEFFFF.png");

// A data folder kept on another disk through a link is read through it, like the stores read it; a
// sweep must never take a folder it could not read for one that names nothing.
TEST(SetAsideFiles, ADataFolderBehindALinkIsReadAndAnUnreadableOneKnowsNothing)
{
    QTemporaryDir disk, home;
    write(disk.filePath(QStringLiteral("history.json.corrupt-2026-01-01T00-00-00Z")),
        "[{\"image\":\"" + picture.toUtf8());
    const QString linked = home.filePath(QStringLiteral("Gloamer"));
    ASSERT_EQ(::symlink(QFile::encodeName(disk.path()).constData(), QFile::encodeName(linked).constData()), 0);

    const std::optional<QSet<QString>> found = SetAsideFiles::namedIn(linked, stores, {picture, other});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, QSet<QString>{picture});

    EXPECT_FALSE(SetAsideFiles::namedIn(home.filePath(QStringLiteral("missing")), stores, {picture}));
    // A history set aside as a link to a disk not mounted now may name the picture.
    const QString away = disk.filePath(QStringLiteral("history.json.corrupt-2026-02-01T00-00-00Z"));
    ASSERT_EQ(::symlink("/nonexistent/history.json", QFile::encodeName(away).constData()), 0);
    EXPECT_FALSE(SetAsideFiles::namedIn(linked, stores, {picture}));
    QFile::remove(away);
    if (::geteuid() != 0) { // root reads whatever the mode says
        const QString file = disk.filePath(QStringLiteral("folders.json.corrupt-2026-01-01T00-00-00Z"));
        write(file, "x");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
        EXPECT_FALSE(SetAsideFiles::namedIn(linked, stores, {picture}));
    }
}

} // namespace
} // namespace gloamer
