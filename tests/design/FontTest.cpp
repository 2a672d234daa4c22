#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTemporaryDir>

#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/FallbackWarning.h"
#include "design/FontCache.h"
#include "design/TypeScale.h"
#include "support/TestEnvironment.h"

using namespace gloamer;

namespace {

const QString kSourceFonts = QStringLiteral(GLOAMER_SOURCE_DIR "/Gloamer/resources/fonts");

QStringList warnings(const DebugLog& log)
{
    QStringList out;
    for (const auto& e : log.entries()) {
        EXPECT_EQ(e.category, "font");
        out << e.message;
    }
    return out;
}

bool digitsShareOneAdvance(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char d = '1'; d <= '9'; ++d) {
        if (metrics.horizontalAdvance(QLatin1Char(d)) != zero)
            return false;
    }
    return true;
}

struct WeightCase {
    FontWeight weight;
    const char* ui;
    const char* mono;
};

TEST(AppFontFaces, WeightSelectsFace)
{
    const WeightCase cases[] = {
        {FontWeight::ultraLight, "Geist-Regular", "GeistMono-Regular"},
        {FontWeight::thin, "Geist-Regular", "GeistMono-Regular"},
        {FontWeight::light, "Geist-Regular", "GeistMono-Regular"},
        {FontWeight::regular, "Geist-Regular", "GeistMono-Regular"},
        {FontWeight::medium, "Geist-Medium", "GeistMono-Regular"},
        {FontWeight::semibold, "Geist-SemiBold", "GeistMono-SemiBold"},
        {FontWeight::bold, "Geist-SemiBold", "GeistMono-SemiBold"},
        {FontWeight::heavy, "Geist-SemiBold", "GeistMono-SemiBold"},
        {FontWeight::black, "Geist-SemiBold", "GeistMono-SemiBold"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppFont::postScriptName(c.weight), c.ui) << int(c.weight);
        EXPECT_EQ(AppFont::monoPostScriptName(c.weight), c.mono) << int(c.weight);
    }
}

TEST(AppFontRegistration, ShippedFilesCarryTheExpectedNames)
{
    for (const QString& file : AppFont::bundledFileNames()) {
        QString expected = file;
        expected.chop(4);
        EXPECT_EQ(AppFont::postScriptNames(QDir(kSourceFonts).filePath(file)), QStringList{expected});
    }
    EXPECT_TRUE(AppFont::postScriptNames(QDir(kSourceFonts).filePath("OFL.txt")).isEmpty());
}

TEST(AppFontRegistration, MissingFolderAndMissingFileAreReported)
{
    DebugLog log;
    EXPECT_TRUE(AppFont::registerFonts(std::nullopt, log).isEmpty());
    EXPECT_EQ(warnings(log), QStringList{"Geist fonts directory not found; drawing the system font"});

    // Qt keeps reading registered files for the life of the process, so the folder outlives the test.
    static QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& file : AppFont::bundledFileNames()) {
        if (file != "GeistMono-SemiBold.ttf") {
            ASSERT_TRUE(QFile::copy(QDir(kSourceFonts).filePath(file), dir.filePath(file)));
        }
    }
    DebugLog four;
    EXPECT_EQ(AppFont::registerFonts(dir.path(), four).size(), 4);
    EXPECT_EQ(warnings(four), QStringList{"registered 4 of 5 Geist faces"});
}

TEST(AppFontRegistration, RegisteringAgainStillYieldsAllNamesWithoutWarning)
{
    const auto staged = AppFont::fontDirectory({QStringLiteral(GLOAMER_STAGED_FONTS_DIR)});
    ASSERT_TRUE(staged.has_value()) << "the build stages the fonts for tests";
    DebugLog first;
    DebugLog second;
    const QStringList a = AppFont::registerFonts(staged, first);
    const QStringList b = AppFont::registerFonts(staged, second);
    EXPECT_TRUE(a.contains("Geist-Regular") && a.contains("GeistMono-SemiBold"));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(warnings(first).isEmpty());
    EXPECT_TRUE(warnings(second).isEmpty());
}

TEST(AppFontRegistration, TheFirstRootThatIsAFolderHoldsTheFonts)
{
    QTemporaryDir first;
    QTemporaryDir second;
    const QString missing = QStringLiteral("/nonexistent/fonts");
    EXPECT_EQ(AppFont::fontDirectory({missing}), std::nullopt);
    EXPECT_EQ(AppFont::fontDirectory({missing, second.path() + "/", first.path()}), QDir::cleanPath(second.path()));
    EXPECT_EQ(AppFont::fontDirectory({}), std::nullopt);
}

TEST(FontCacheTest, FirstStoredFontWins)
{
    FontCache cache;
    const FontCache::Key key{"Geist-Medium", 13, FontWeight::medium, false, false};
    QFont first("First");
    QFont second("Second");
    EXPECT_EQ(cache.store(key, first), first);
    EXPECT_EQ(cache.store(key, second), first);
    int made = 0;
    EXPECT_EQ(cache.font(key,
                  [&] {
                      ++made;
                      return second;
                  }),
        first);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(cache.size(), 1);
}

class FontLibraryTest : public ::testing::Test {
protected:
    DebugLog log;
    FontCache cache;
    FallbackWarning fallback{log};
};

TEST_F(FontLibraryTest, RepeatedRequestIsServedFromCache)
{
    int registrations = 0;
    FontLibrary library(
        [&] {
            ++registrations;
            return test::stagedFonts()();
        },
        cache, fallback);
    const QFont a = library.ui(13, FontWeight::semibold, false);
    const QFont b = library.ui(13, FontWeight::semibold, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.size(), 1);
    // Bold selects the same face but is a request of its own.
    const QFont bold = library.ui(13, FontWeight::bold, false);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(QFontInfo(bold).family(), QFontInfo(a).family());
    EXPECT_EQ(QFontInfo(a).family(), "Geist");
    EXPECT_EQ(QFontInfo(library.mono(12, FontWeight::medium)).family(), "Geist Mono");
    EXPECT_EQ(QRawFont::fromFont(library.ui(13, FontWeight::medium, false)).styleName(), "Medium");
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(FontLibraryTest, TabularDigitsShareOneAdvance)
{
    FontLibrary library(test::stagedFonts(), cache, fallback);
    for (FontWeight w : {FontWeight::regular, FontWeight::medium, FontWeight::semibold}) {
        EXPECT_TRUE(digitsShareOneAdvance(library.ui(13, w, true))) << int(w);
        EXPECT_FALSE(digitsShareOneAdvance(library.ui(13, w, false))) << int(w);
    }
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(FontLibraryTest, MissingFaceFallsBackAndWarnsOncePerFace)
{
    FontLibrary library([&] { return AppFont::registerFonts(std::nullopt, log); }, cache, fallback);
    const QFont regular = library.ui(13, FontWeight::regular, false);
    library.ui(15, FontWeight::regular, true);
    library.ui(13, FontWeight::light, false);
    EXPECT_NE(QFontInfo(regular).family(), "Geist");
    EXPECT_EQ(warnings(log),
        (QStringList{"Geist fonts directory not found; drawing the system font",
            "Geist-Regular is not available; drawing the system font"}));
    library.ui(13, FontWeight::medium, false);
    library.mono(12, FontWeight::regular);
    library.mono(14, FontWeight::regular);
    EXPECT_EQ(warnings(log).mid(2),
        (QStringList{"Geist-Medium is not available; drawing the system font",
            "GeistMono-Regular is not available; drawing the system font"}));
}

TEST(TypeScaleTest, TabularStylesLineUpDigits)
{
    FontLibrary fonts(test::stagedFonts());
    EXPECT_TRUE(digitsShareOneAdvance(TypeScale::rowDetailTabular(fonts)));
    EXPECT_TRUE(digitsShareOneAdvance(TypeScale::rowLabelTabular(fonts)));
    EXPECT_FALSE(digitsShareOneAdvance(TypeScale::rowDetail(fonts)));
    EXPECT_FALSE(digitsShareOneAdvance(TypeScale::rowLabel(fonts)));
    EXPECT_EQ(QFontInfo(TypeScale::mono(fonts)).family(), "Geist Mono");
    EXPECT_EQ(TypeScale::paneTitle(fonts).pixelSize(), 20);
    EXPECT_EQ(TypeScale::styleSpec(TypeScale::Style::badge).weight, FontWeight::medium);
}

// scripts/test gives its session a Fontconfig configuration of its own (FONTCONFIG_FILE): the system's
// font, and the face that draws what the shipped ones lack, are the same on every machine, so sizes
// measured from text mean the same whatever fonts the machine has installed.
TEST(SessionFonts, TheSystemFontsAreTheSessionsOwnWhateverTheMachinePrefers)
{
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        GTEST_SKIP() << "run outside scripts/test: the machine's own fonts are in use";
    EXPECT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(
        QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family().toStdString(), "DejaVu Sans Mono");
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Sans Serif"))).family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Noto Sans"))).family().toStdString(), "DejaVu Sans");
    // Besides the program's own faces, which a test may have registered, and Qt's generic names.
    const QStringList generic{QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")};
    QStringList others;
    for (const QString& family : QFontDatabase::families())
        if (!family.startsWith(QLatin1String("DejaVu ")) && !family.startsWith(QLatin1String("Geist"))
            && !generic.contains(family))
            others << family;
    EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral(", ")).toStdString();
}

} // namespace
