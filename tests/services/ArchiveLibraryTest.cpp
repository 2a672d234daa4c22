#include "services/ArchiveLibrary.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

// A machine without libarchive, or with one too old for the backups, must get a message that says
// what to install rather than a crash on a null function.
TEST(ArchiveLibraryTest, UnusableLibrariesAreRefusedWithWhatToInstall)
{
    struct Case {
        const char* library;
        const char* says;
    };
    const Case cases[] = {
        {"libgloamer-no-such-archive.so.13", "could not be opened"},
        // The C library opens fine but has none of the archive functions.
        {"libc.so.6", "archive_read_new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const auto opened = ArchiveLibrary::open(c.library);
        ASSERT_FALSE(opened.has_value());
        EXPECT_TRUE(opened.error().contains(QLatin1String(c.library))) << opened.error().toStdString();
        EXPECT_TRUE(opened.error().contains(QLatin1String(c.says))) << opened.error().toStdString();
        EXPECT_TRUE(opened.error().contains(QLatin1String("libarchive13"))) << opened.error().toStdString();
    }
}

TEST(ArchiveLibraryTest, InstalledLibraryResolvesEveryFunction)
{
    const auto library = ArchiveLibrary::shared();
    ASSERT_TRUE(library.has_value()) << library.error().toStdString();
    archive* a = (*library)->read_new();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((*library)->read_free(a), ARCHIVE_OK);
}

} // namespace
} // namespace gloamer
