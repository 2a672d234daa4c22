#include <gtest/gtest.h>

#include "panel/ClipCardFace.h"
#include "panel/PanelTestWorld.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// Set in the copy of this program that runs with the fonts below.
constexpr char kChildVariable[] = "GLOAMER_TEST_EMOJI_FONTS";

// The first file of that name under /usr/share/fonts; empty when none is installed.
QString installedFont(const QString& fileName)
{
    QDirIterator it(QStringLiteral("/usr/share/fonts"), {fileName}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// A Fontconfig configuration that knows only `files` (linked into a folder of its own), DejaVu being
// the generic families, as the tests' sessions have it.
QString writeFontConfig(const QTemporaryDir& dir, const QStringList& files)
{
    const QString fontDir = dir.filePath(QStringLiteral("fonts"));
    QDir().mkpath(fontDir);
    for (const QString& file : files)
        QFile::link(file, fontDir + u'/' + QFileInfo(file).fileName());
    const QString config = dir.filePath(QStringLiteral("fonts.conf"));
    QFile out(config);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>%1</dir>
  <cachedir>%2</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
</fontconfig>
)")
                  .arg(fontDir, dir.filePath(QStringLiteral("cache")))
                  .toUtf8());
    return config;
}

// The glyphs `text` is drawn with in `font`, as "family:count" per run.
QStringList glyphRuns(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList runs;
    for (const QGlyphRun& run : layout.glyphRuns())
        runs << QStringLiteral("%1:%2").arg(run.rawFont().familyName()).arg(run.glyphIndexes().size());
    return runs;
}

// The number of columns from the first to the last one in which the face's content area has ink.
int inkWidth(const QImage& image, const QRect& area)
{
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb p = image.pixel(x, y);
            if (qGray(p) < 220 || qAbs(qRed(p) - qBlue(p)) > 30) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

const QString laptop = QStringLiteral(u"\U0001F4BB");

// The checks, run in the copy of this program that sees the fonts the test chose.
void checkJoinedEmojiOnCards()
{
    const QString technologist = QStringLiteral(u"\U0001F469\u200D\U0001F4BB"); // woman + ZWJ + laptop
    // The machine this stands for: the font Fontconfig offers first for these emoji is Symbola, which
    // has each part but not the joined sequence.
    ASSERT_EQ(glyphRuns(QFont(QStringLiteral("DejaVu Sans")), technologist), QStringList{"Symbola:3"})
        << "the fonts do not reproduce a monochrome emoji font ahead of the colour one";

    struct Sequence {
        const char* name;
        QString text;
    };
    const Sequence sequences[] = {
        {"technologist (joined by U+200D)", technologist},
        {"family (two joins)", QStringLiteral(u"\U0001F469\u200D\U0001F469\u200D\U0001F467")},
        {"thumbs up, medium skin tone", QStringLiteral(u"\U0001F44D\U0001F3FD")},
        {"flag of Ukraine", QStringLiteral(u"\U0001F1FA\U0001F1E6")},
    };
    struct Kind {
        const char* name;
        RenderType type;
        QString suffix;
    };
    const Kind kinds[] = {
        {"text", RenderType::text, {}},
        {"command", RenderType::command, {}},
        {"e-mail address, one line", RenderType::email, QStringLiteral("@example.org")},
    };
    FontLibrary fonts(stagedFonts());
    const auto painted = [&](const Kind& kind, const QString& text, QRect* content) {
        ClipCardFace face;
        face.fonts = &fonts;
        face.item = clip(text + kind.suffix);
        face.item.renderType = kind.type;
        face.now = face.item.date;
        QImage image(188, 188, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        face.paint(painter, AppearanceState());
        *content = face.layout().content.toAlignedRect();
        return image;
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QRect content;
        const QImage one = painted(kind, laptop, &content);
        const int oneWidth = inkWidth(one, content);
        ASSERT_GT(oneWidth, 0);
        for (const Sequence& sequence : sequences) {
            SCOPED_TRACE(sequence.name);
            // One emoji takes the room of one (a flag's picture is a little wider than a laptop's):
            // drawn as its parts it takes two or more.
            const int width = inkWidth(painted(kind, sequence.text, &content), content);
            EXPECT_GT(width, 0);
            EXPECT_LE(width, oneWidth + 4) << "with a laptop in its place the ink is " << oneWidth << " columns wide";
        }
    }
}

// A joined emoji, an emoji with a skin tone and a flag are each drawn as the one picture they make, on
// a machine whose Fontconfig picks a monochrome symbol font (Symbola) for emoji ahead of the colour
// emoji font that has the sequences. Fonts are read once per process: the checks run in a copy of
// this program given only DejaVu, Symbola and Noto Color Emoji.
TEST(CardEmojiTest, AJoinedEmojiIsOnePictureWhereASymbolFontIsFontconfigsFirstChoice)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        checkJoinedEmojiOnCards();
        return;
    }
    QStringList files;
    for (const QString& name : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSansMono.ttf"),
             QStringLiteral("Symbola_hint.ttf"), QStringLiteral("NotoColorEmoji.ttf")}) {
        const QString file = installedFont(name);
        ASSERT_FALSE(file.isEmpty()) << name.toStdString()
                                     << " is not installed (fonts-dejavu-core, fonts-symbola, fonts-noto-color-emoji:"
                                        " scripts/deps)";
        files << file;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = writeFontConfig(dir, files);
    ASSERT_FALSE(config.isEmpty());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the copy with its own fonts did not finish";
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
