#include "StoreTestSupport.h"
#include "stores/ClipImageStore.h"
#include "support/WithoutFileOverride.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

TEST(ClipImageStore, RefusesNamesThatAreNotPlainComponents)
{
    const char *refused[] = {"", ".png", "..", ".hidden", "a/b.png", "a\\b.png", "../x.png", "/etc/passwd"};
    for (const char *name : refused) {
        LogCapture log;
        EXPECT_FALSE(ClipImageStore::path(QString::fromUtf8(name)).has_value()) << name;
        EXPECT_EQ(log.messages(), QStringList{"rejected an image filename that is not a plain component"}) << name;
    }
    const auto ok = ClipImageStore::path(QStringLiteral("x:y.png"));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, ClipImageStore::dir() + QStringLiteral("/x:y.png"));
}

TEST(ClipImageStore, FingerprintIsFnv1a)
{
    EXPECT_EQ(ClipImageStore::fingerprint("abc"), QStringLiteral("img:3:e71fa2190541574b"));
    EXPECT_EQ(ClipImageStore::fingerprint(""), QStringLiteral("img:0:cbf29ce484222325"));
}

TEST(ClipImageStore, SavesUnderFreshNamesAndCachesOnlyDecodedImages)
{
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const auto png = ClipImageStore::pngData(image);
    ASSERT_TRUE(png.has_value());
    const auto first = ClipImageStore::save(*png);
    const auto second = ClipImageStore::save(*png);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->size(), 40);
    EXPECT_TRUE(QFile::exists(*ClipImageStore::path(*first)));
    EXPECT_EQ(QFile(*ClipImageStore::path(*first)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFile(ClipImageStore::dir()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    const auto decoded = ClipImageStore::image(*first);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(100, 50));
    EXPECT_EQ(ClipImageStore::cacheCost(*decoded), 40000);
    EXPECT_TRUE(ClipImageStore::isCached(*first));

    LogCapture log;
    ClipImageStore::remove(*first);
    EXPECT_FALSE(ClipImageStore::isCached(*first));
    EXPECT_FALSE(QFile::exists(*ClipImageStore::path(*first)));
    ClipImageStore::remove(*first);  // already gone: no message
    EXPECT_TRUE(log.messages().isEmpty());
    ClipImageStore::remove(*second);
}

TEST(ClipImageStore, FailedWriteIsLoggedAndLeavesNoFile)
{
    QFile folder(ClipImageStore::dir());
    const auto permissions = folder.permissions();
    const QStringList before = QDir(ClipImageStore::dir()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_TRUE(folder.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    LogCapture log;
    std::optional<QString> name = QStringLiteral("unset");
    const bool enforced = runWithoutFileOverride([&] { name = ClipImageStore::save("png bytes"); });
    folder.setPermissions(permissions);
    if (!enforced)
        GTEST_SKIP() << "file permissions cannot be enforced here";
    EXPECT_FALSE(name.has_value());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().contains(QRegularExpression("^failed to write [0-9A-F-]{36}\\.png: .+")))
        << log.messages().first().toStdString();
    EXPECT_EQ(QDir(ClipImageStore::dir()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST(ClipImageStore, MissingFileIsNotCachedAndIsReadOnceItExists)
{
    const QString name = QStringLiteral("LATER.png");
    EXPECT_FALSE(ClipImageStore::image(name).has_value());
    EXPECT_FALSE(ClipImageStore::isCached(name));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(writeAll(*ClipImageStore::path(name), *ClipImageStore::pngData(image)));
    EXPECT_TRUE(ClipImageStore::image(name).has_value());
    EXPECT_TRUE(ClipImageStore::isCached(name));
    ClipImageStore::purgeCache();
    EXPECT_FALSE(ClipImageStore::isCached(name));
    ClipImageStore::remove(name);
}

}  // namespace
