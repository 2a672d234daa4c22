#include "StoreTestSupport.h"
#include "capture/UniformPng.h"
#include "stores/ClipImageStore.h"
#include "stores/StoreWriter.h"
#include "support/TestSupport.h"
#include "support/WithoutFileOverride.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// A store over an images folder of its own, inside a scratch folder that does not hold it yet.
class ClipImageStoreTest : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    ClipImageStore images{scratch.path() + QStringLiteral("/data/images")};
};

TEST_F(ClipImageStoreTest, RefusesNamesThatAreNotPlainComponents)
{
    const char* refused[] = {"", ".png", "..", ".hidden", "a/b.png", "a\\b.png", "../x.png", "/etc/passwd"};
    for (const char* name : refused) {
        LogCapture log;
        EXPECT_FALSE(images.path(QString::fromUtf8(name)).has_value()) << name;
        EXPECT_EQ(log.messages(), QStringList{"rejected an image filename that is not a plain component"}) << name;
    }
    const auto ok = images.path(QStringLiteral("x:y.png"));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, images.dir() + QStringLiteral("/x:y.png"));
}

TEST(ClipImageStoreFingerprint, IsFnv1a)
{
    EXPECT_EQ(ClipImageStore::fingerprint("abc"), QStringLiteral("img:3:e71fa2190541574b"));
    EXPECT_EQ(ClipImageStore::fingerprint(""), QStringLiteral("img:0:cbf29ce484222325"));
}

TEST_F(ClipImageStoreTest, SavesUnderFreshNamesAndCachesOnlyDecodedImages)
{
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const auto png = ClipImageStore::pngData(image);
    ASSERT_TRUE(png.has_value());
    const auto first = images.save(*png);
    const auto second = images.save(*png);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->size(), 40);
    EXPECT_TRUE(QFile::exists(*images.path(*first)));
    EXPECT_EQ(QFile(*images.path(*first)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFile(images.dir()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    const auto decoded = images.image(*first);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(100, 50));
    EXPECT_EQ(ClipImageStore::cacheCost(*decoded), 40000);
    EXPECT_TRUE(images.isCached(*first));

    LogCapture log;
    images.remove(*first);
    EXPECT_FALSE(images.isCached(*first));
    EXPECT_FALSE(QFile::exists(*images.path(*first)));
    images.remove(*first); // already gone: no message
    EXPECT_TRUE(log.messages().isEmpty());
    images.remove(*second);
}

// A data folder removed while the program runs is made again by the next picture saved, as private
// as it was made at start, whatever mode new folders get by default.
TEST_F(ClipImageStoreTest, ADataFolderMadeAgainForAPictureIsPrivate)
{
    const QString data = scratch.path() + QStringLiteral("/data");
    const mode_t previous = ::umask(022);
    const auto first = images.save("png bytes");
    const bool removed = QDir(data).removeRecursively();
    const auto second = images.save("png bytes");
    ::umask(previous);
    ASSERT_TRUE(first && removed && second);
    const std::pair<QString, mode_t> expected[] = {{data, 0700}, {images.dir(), 0700}, {*images.path(*second), 0600}};
    for (const auto& [path, mode] : expected) {
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_mode & 07777, mode) << path.toStdString();
    }
}

TEST_F(ClipImageStoreTest, FailedWriteIsLoggedAndLeavesNoFile)
{
    QFile folder(images.dir());
    const auto permissions = folder.permissions();
    const QStringList before = QDir(images.dir()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_TRUE(folder.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    LogCapture log;
    std::optional<QString> name = QStringLiteral("unset");
    const bool enforced = runWithoutFileOverride([&] { name = images.save("png bytes"); });
    folder.setPermissions(permissions);
    if (!enforced)
        GTEST_SKIP() << "file permissions cannot be enforced here";
    EXPECT_FALSE(name.has_value());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().contains(QRegularExpression("^failed to write [0-9A-F-]{36}\\.png: .+")))
        << log.messages().first().toStdString();
    EXPECT_EQ(QDir(images.dir()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(ClipImageStoreTest, MissingFileIsNotCachedAndIsReadOnceItExists)
{
    const QString name = QStringLiteral("LATER.png");
    EXPECT_FALSE(images.image(name).has_value());
    EXPECT_FALSE(images.isCached(name));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(writeAll(*images.path(name), *ClipImageStore::pngData(image)));
    EXPECT_TRUE(images.image(name).has_value());
    EXPECT_TRUE(images.isCached(name));
    images.purgeCache();
    EXPECT_FALSE(images.isCached(name));
    images.remove(name);
}

// A pipe named like a picture would hold its reader in open() for good; a device would never end.
TEST_F(ClipImageStoreTest, OnlyARegularFileIsReadAsAPicture)
{
    const QString pipe = *images.path(QStringLiteral("PIPE.png"));
    const QString zero = *images.path(QStringLiteral("ZERO.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    for (const QString& name : {QStringLiteral("PIPE.png"), QStringLiteral("ZERO.png")}) {
        SCOPED_TRACE(name.toStdString());
        auto reading = std::async(std::launch::async, [&] {
            return !images.bytes(name) && !images.image(name) && !images.image(name, QSize(8, 8), Qt::KeepAspectRatio);
        });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the read was held";
        }
        EXPECT_TRUE(reading.get());
    }
}

// A picture is decoded at the size it is drawn at, never larger than it is.
TEST_F(ClipImageStoreTest, DecodesAPictureAtTheSizeItIsDrawnAt)
{
    const struct {
        QSize picture;
        QSize drawn;
        Qt::AspectRatioMode mode;
        QSize decoded;
    } cases[] = {
        {{400, 200}, {100, 100}, Qt::KeepAspectRatioByExpanding, {200, 100}}, // a card: filled, then cropped
        {{400, 200}, {100, 100}, Qt::KeepAspectRatio, {100, 50}}, // the preview: fitted
        {{40, 20}, {100, 100}, Qt::KeepAspectRatio, {40, 20}}, // smaller than drawn: whole
        {{40, 20}, {}, Qt::KeepAspectRatio, {40, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawn.width());
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const auto name = images.save(*ClipImageStore::pngData(picture));
        ASSERT_TRUE(name.has_value());
        const auto decoded = images.image(*name, c.drawn, c.mode);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->size(), c.decoded);
        EXPECT_EQ(decoded->pixelColor(0, 0), QColor(Qt::darkGreen));
        images.remove(*name);
        EXPECT_FALSE(images.image(*name, c.drawn, c.mode).has_value()) << "gone with its file, scaled or not";
    }
}

// Pictures the image reader would decode whole before scaling them, past its allocation limit of
// 128 MiB (16-bit ones from about 4,000 x 4,000 pixels, interlaced ones): read at the reduced size,
// they show.
TEST_F(ClipImageStoreTest, DecodesAPictureTooLargeToDecodeWholeAtTheSizeItIsDrawnAt)
{
    const struct {
        const char* name;
        quint32 side;
        bool interlaced;
        int bitDepth;
    } cases[] = {
        {"16-bit, 4,200 x 4,200", 4200, false, 16},
        {"16-bit and interlaced, 4,200 x 4,200", 4200, true, 16},
        {"8-bit and interlaced, 6,000 x 6,000", 6000, true, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = scratch.filePath(QStringLiteral("picture.png"));
        ASSERT_TRUE(writeUniformPng(file, c.side, c.side, c.interlaced, c.bitDepth));
        QFile reading(file);
        ASSERT_TRUE(reading.open(QIODevice::ReadOnly));
        const auto name = images.save(reading.readAll());
        ASSERT_TRUE(name.has_value());
        const auto decoded = images.image(*name, QSize(376, 300), Qt::KeepAspectRatioByExpanding);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->size(), QSize(376, 376));
        EXPECT_EQ(decoded->pixelColor(188, 188), QColor(Qt::white));
        images.remove(*name);
    }
}

TEST_F(ClipImageStoreTest, KeepsItsFilesAndCacheApartFromAnotherFolder)
{
    ClipImageStore other{scratch.path() + QStringLiteral("/other/images")};
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    const auto name = images.save(*ClipImageStore::pngData(image));
    ASSERT_TRUE(name.has_value());
    EXPECT_TRUE(images.image(*name).has_value());
    EXPECT_EQ(QDir(images.dir()).entryList(QDir::Files), QStringList{*name});
    LogCapture log;
    EXPECT_FALSE(other.image(*name).has_value());
    EXPECT_FALSE(other.isCached(*name));
}

} // namespace

namespace {

QByteArray pictureBytes()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return *ClipImageStore::pngData(image);
}

// A store whose files go through a store writer, as in the application.
class WrittenImagesTest : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    StoreWriter writer;
    ClipImageStore images{scratch.path() + QStringLiteral("/images"), &writer};
};

} // namespace

TEST_F(WrittenImagesTest, ANewPictureIsReadFromMemoryUntilItsFileIsWritten)
{
    const QByteArray png = pictureBytes();
    std::optional<QString> name;
    {
        StoreWriterHold hold = writer.hold();
        name = images.save(png);
        ASSERT_TRUE(name.has_value());
        EXPECT_FALSE(QFile::exists(*images.path(*name)));
        EXPECT_EQ(images.bytes(*name), png);
        const auto decoded = images.image(*name);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->size(), QSize(40, 30));
    }
    bool written = false;
    images.whenWritten(&writer, [&] { written = QFile::exists(*images.path(*name)); });
    EXPECT_TRUE(waitFor([&] { return written; }, "the file written before the call"));
    EXPECT_EQ(readAll(*images.path(*name)), png);
    EXPECT_EQ(images.bytes(*name), png);
}

TEST_F(WrittenImagesTest, APictureRemovedBeforeItsWriteNeverReachesTheDisk)
{
    {
        StoreWriterHold hold = writer.hold();
        const auto name = images.save(pictureBytes());
        ASSERT_TRUE(name.has_value());
        images.remove(*name);
        EXPECT_FALSE(images.bytes(*name).has_value());
    }
    writer.flush();
    EXPECT_TRUE(QDir(images.dir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
