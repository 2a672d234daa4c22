#include <gtest/gtest.h>

#include "panel/CardFaceRules.h"
#include "panel/ClipCardFace.h"
#include "panel/PanelTestWorld.h"

#include <QImage>
#include <QPainter>

using namespace gloamer;
using namespace gloamer::test;

namespace {

const QString overridden = QStringLiteral("report_\u202egpj.exe"); // reads "report_exe.jpg" when obeyed
const QString disguise = QStringLiteral("report_exe.jpg");
const QString escaped = QStringLiteral("report_\u001bgpj.exe"); // an escape: drawn as a box in its place

// Every place of a card that draws a text the clip, its tags or its folder bring.
struct Place {
    const char* name;
    void (*put)(ClipCardFace& face, const QString& text);
};

const Place places[] = {
    {"text",
        [](ClipCardFace& f, const QString& t) {
            f.item.content = t;
            f.item.displayValue = t;
        }},
    {"command",
        [](ClipCardFace& f, const QString& t) {
            f.item.content = t;
            f.item.displayValue = t;
            f.item.renderType = RenderType::command;
        }},
    {"e-mail address",
        [](ClipCardFace& f, const QString& t) {
            f.item.content = t + QStringLiteral("@example.org");
            f.item.displayValue = f.item.content;
            f.item.renderType = RenderType::email;
        }},
    {"custom title", [](ClipCardFace& f, const QString& t) { f.item.customLabel = t; }},
    {"link host",
        [](ClipCardFace& f, const QString& t) {
            f.item.content = QStringLiteral("https://example.org/");
            f.item.displayValue = f.item.content;
            f.item.renderType = RenderType::link;
            f.item.linkTitle = QStringLiteral("Example");
            f.item.linkHost = t;
        }},
    {"tag chip",
        [](ClipCardFace& f, const QString& t) {
            f.allTags = {Tag{QUuid(0x1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), t, QStringLiteral("5e9eff")}};
            f.item.tagIDs = {f.allTags.front().id};
        }},
    {"folder",
        [](ClipCardFace& f, const QString& t) {
            f.folder = ClipCardFace::FolderMark{t, "bf5af2"};
        }},
    {"source application", [](ClipCardFace& f, const QString& t) { f.item.sourceAppName = t; }},
};

class CardFaceTextTest : public testing::Test {
protected:
    QImage painted(const Place& place, const QString& text)
    {
        ClipCardFace face;
        face.fonts = &world.fonts;
        face.item = clip(QStringLiteral("a plain clip"));
        face.now = face.item.date;
        place.put(face, text);
        QImage image(188, 188, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        face.paint(painter, AppearanceState());
        return image;
    }

    PanelTestWorld world;
};

// A right-to-left override hides itself and turns what follows around: a card of
// "report_<U+202E>gpj.exe" would read "report_exe.jpg". The card draws it as it draws an escape, a box
// in its place, wherever the text stands on the card.
TEST_F(CardFaceTextTest, ABidiOverrideShowsAsAMarkAndTurnsNothingAround)
{
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const QImage shown = painted(place, overridden);
        EXPECT_NE(shown, painted(place, disguise)) << "the card reads as the disguise";
        EXPECT_EQ(shown, painted(place, escaped)) << "the override is not drawn as an escape is";
    }
}

// Each embedding, override and isolate becomes the one mark, character for character; what would
// only look different, and the marks that change no order of letters, stay as they are.
TEST(CardFaceRulesTest, BidiEmbeddingsOverridesAndIsolatesBecomeMarks)
{
    for (const char16_t c : {0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069}) {
        SCOPED_TRACE(QString::number(c, 16).toStdString());
        const QString text = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        EXPECT_EQ(CardFaceRules::withVisibleControls(text), QStringLiteral("a\u001ab"));
    }
    const QString untouched
        = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u0643\u062a\u0627\u0628 \u200f\u200e\n\t\u001b");
    EXPECT_EQ(CardFaceRules::withVisibleControls(untouched), untouched);
}

// The columns of `area` in which something darker than the card's ground is drawn.
std::pair<int, int> inkedColumns(const QImage& image, const QRect& area)
{
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 200 || qAbs(qRed(image.pixel(x, y)) - qBlue(image.pixel(x, y))) > 40) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// A card's text is aligned as its own direction reads: a Hebrew or Arabic clip starts at the right
// edge of the card, on its one line, on every line of a wrapped text and on an elided last line; a
// Latin one at the left.
TEST_F(CardFaceTextTest, RightToLeftTextStartsAtTheRightEdge)
{
    const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    const QString arabic = QStringLiteral("\u0645\u0631\u062d\u0628\u0627");
    struct Case {
        const char* name;
        QString text;
        bool rightToLeft;
    };
    QStringList manyHebrewWords;
    for (int i = 0; i < 60; ++i)
        manyHebrewWords << hebrew;
    const Case cases[] = {
        {"one Hebrew word", hebrew, true},
        {"Arabic ending in a full stop", arabic + QStringLiteral("."), true},
        {"Hebrew lines, the last elided", manyHebrewWords.join(u' '), true},
        {"Hebrew in two paragraphs", hebrew + u'\n' + hebrew + u' ' + hebrew, true},
        {"a Latin word", QStringLiteral("shalom"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ClipCardFace face;
        face.fonts = &world.fonts;
        face.item = clip(each.text);
        face.now = face.item.date;
        QImage image(188, 188, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        face.paint(painter, AppearanceState());
        painter.end();
        const QRect content = face.layout().content.toAlignedRect();
        // Each line on its own (the rows of ink between blank rows): every line starts on the side its
        // direction reads from.
        int lines = 0;
        for (int top = content.top(); top <= content.bottom();) {
            const auto inked = [&](int y) { return inkedColumns(image, QRect(content.left(), y, content.width(), 1)); };
            if (inked(top).first < 0) {
                ++top;
                continue;
            }
            int bottom = top;
            while (bottom + 1 <= content.bottom() && inked(bottom + 1).first >= 0)
                ++bottom;
            const auto [first, last]
                = inkedColumns(image, QRect(content.left(), top, content.width(), bottom - top + 1));
            ++lines;
            if (each.rightToLeft)
                EXPECT_GE(last, content.right() - 4)
                    << "line at " << top << " ends at " << last << " of " << content.right();
            else
                EXPECT_LE(first, content.left() + 3) << "line at " << top << " starts at " << first;
            top = bottom + 1;
        }
        EXPECT_GT(lines, 0);
    }
}

} // namespace
