#include <gtest/gtest.h>

#include "panel/InlineCardEditor.h"
#include "panel/PanelTestWorld.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextDocument>

#include <cstdlib>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class InlineCardEditorTest : public ::testing::Test {
protected:
    struct Report {
        QString kind;
        QString text;
        std::optional<QString> title;
    };

    std::unique_ptr<InlineCardEditor> open(const ClipItem& item, const QList<Tag>& tags = {})
    {
        InlineCardEditor::Callbacks callbacks;
        callbacks.onCommit = [this](const QString& text, const std::optional<QString>& title) {
            reports.append({QStringLiteral("commit"), text, title});
        };
        callbacks.onCancel = [this] { reports.append({QStringLiteral("cancel"), {}, {}}); };
        callbacks.onToggleTag = [this](const Tag& tag) { toggled.append(tag.name); };
        auto editor = std::make_unique<InlineCardEditor>(
            item, tags, callbacks, &world.fonts, &world.appearance, &world.scheduler);
        editor->resize(188, 188);
        editor->show();
        return editor;
    }

    static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    PanelTestWorld world;
    QList<Report> reports;
    QStringList toggled;
};

TEST_F(InlineCardEditorTest, CommitReportsTheTextAsTypedAndTheTitleTrimmed)
{
    struct Case {
        QString title;
        std::optional<QString> reported;
    };
    const Case cases[] = {{"  Invoice  ", "Invoice"}, {" \n\t ", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        reports.clear();
        auto editor = open(clip(QStringLiteral("  body with blanks \n")));
        editor->titleField()->setText(c.title);
        editor->commitOnce();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].text, QStringLiteral("  body with blanks \n"));
        EXPECT_EQ(reports[0].title, c.reported) << c.title.toStdString();
    }
}

TEST_F(InlineCardEditorTest, TheFirstOutcomeIsTheOnlyOne)
{
    auto editor = open(clip(QStringLiteral("text")));
    press(editor->textEdit(), Qt::Key_Return, Qt::ControlModifier);
    press(editor->textEdit(), Qt::Key_Escape);
    editor->finish();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].kind, QStringLiteral("commit"));

    reports.clear();
    auto cancelled = open(clip(QStringLiteral("text")));
    press(cancelled->titleField(), Qt::Key_Escape);
    cancelled->finish(); // the card then stops editing
    press(cancelled->titleField(), Qt::Key_Return);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].kind, QStringLiteral("cancel"));
}

TEST_F(InlineCardEditorTest, RemovalWithoutOutcomeCommitsTheDrafts)
{
    ClipItem item = clip(QStringLiteral("draft"));
    item.customLabel = QStringLiteral("Kept");
    auto editor = open(item);
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Kept"));
    editor->textEdit()->setPlainText(QStringLiteral("draft two"));
    editor->finish();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].kind, QStringLiteral("commit"));
    EXPECT_EQ(reports[0].text, QStringLiteral("draft two"));
    EXPECT_EQ(reports[0].title, QStringLiteral("Kept"));
}

TEST_F(InlineCardEditorTest, WhichReturnCommits)
{
    struct Case {
        const char* what;
        bool inTitle;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool commits;
    };
    const Case cases[] = {
        {"Return in the text breaks the line", false, Qt::Key_Return, Qt::NoModifier, false},
        {"Shift+Return in the text", false, Qt::Key_Return, Qt::ShiftModifier, false},
        {"keypad Enter in the text", false, Qt::Key_Enter, Qt::KeypadModifier, false},
        {"Ctrl+keypad Enter in the text", false, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false},
        {"Ctrl+Return in the text", false, Qt::Key_Return, Qt::ControlModifier, true},
        {"Ctrl+Shift+Return in the text", false, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Return in the title", true, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter in the title", true, Qt::Key_Enter, Qt::KeypadModifier, true},
    };
    for (const Case& c : cases) {
        reports.clear();
        auto editor = open(clip(QStringLiteral("ab")));
        QWidget* target = c.inTitle ? static_cast<QWidget*>(editor->titleField()) : editor->textEdit();
        press(target, c.key, c.modifiers);
        EXPECT_EQ(reports.size(), c.commits ? 1 : 0) << c.what;
        if (!c.commits && !(c.modifiers & Qt::ControlModifier)) {
            EXPECT_TRUE(editor->textEdit()->toPlainText().contains(QChar(u'\n'))) << c.what;
        }
    }
}

TEST_F(InlineCardEditorTest, TheTextTakesTheKeyboardWithTheCaretAtTheEnd)
{
    const QString texts[] = {QStringLiteral("plain"), QStringLiteral("ends in 😀"), QStringLiteral("cafe\u0301")};
    for (const QString& text : texts) {
        auto editor = open(clip(text));
        editor->activateWindow();
        ASSERT_TRUE(waitFor([&] { return editor->isActiveWindow(); }, "the editor's window is active"));
        world.scheduler.runDue();
        EXPECT_EQ(QApplication::focusWidget(), editor->textEdit());
        const QTextCursor cursor = editor->textEdit()->textCursor();
        EXPECT_FALSE(cursor.hasSelection());
        EXPECT_EQ(cursor.position(), text.size()) << text.toStdString();
    }
}

TEST_F(InlineCardEditorTest, TagStripShowsTheClipsTags)
{
    auto bare = open(clip(QStringLiteral("x")));
    EXPECT_FALSE(bare->showsTagStrip());

    const Tag work{QUuid::createUuid(), QStringLiteral("Work"), QStringLiteral("5e9eff")};
    const Tag home{QUuid::createUuid(), QStringLiteral("Home"), QStringLiteral("ff6482")};
    ClipItem item = clip(QStringLiteral("x"));
    item.tagIDs = {home.id};
    auto editor = open(item, {work, home});
    ASSERT_TRUE(editor->showsTagStrip());
    ASSERT_EQ(editor->tagToggles().size(), 2);
    EXPECT_FALSE(editor->tagToggles()[0]->isOn());
    EXPECT_TRUE(editor->tagToggles()[1]->isOn());
    EXPECT_GT(editor->tagToggles()[1]->sizeHint().width(), editor->tagToggles()[0]->sizeHint().width())
        << "the tick makes room";

    editor->tagToggles()[0]->click();
    EXPECT_EQ(toggled, QStringList{"Work"});
    // The toggle shows the clip as the card passes it in.
    EXPECT_FALSE(editor->tagToggles()[0]->isOn());
    item.tagIDs = {home.id, work.id};
    editor->setItem(item, {work, home}, {});
    EXPECT_TRUE(editor->tagToggles()[0]->isOn());
}

// How many pixels of the text field's inside differ clearly from its fill: none when it draws nothing.
int inkIn(InlineCardEditor& editor)
{
    QTest::qWait(0);
    const QImage shot = editor.grab().toImage();
    const QRect box(editor.textEdit()->viewport()->mapTo(&editor, QPoint(0, 0)), editor.textEdit()->viewport()->size());
    const QRgb fill = shot.pixel(box.topLeft() + QPoint(1, 1));
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right() - 8; ++x) // the scroller's strip left out
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(fill)) > 60)
                ++ink;
    return ink;
}

TEST_F(InlineCardEditorTest, AOneLineFieldShowsItsTextAfterUndoAndRedoOfAWrappedLine)
{
    // With tags the field is one line tall inside its card; the typing wraps the line, the undo
    // unwraps it.
    const Tag work{QUuid::createUuid(), QStringLiteral("Work"), QStringLiteral("5e9eff")};
    ClipItem item = clip(QStringLiteral("Strawberry ice"));
    item.tagIDs = {work.id};
    QWidget card;
    card.resize(188, 188);
    InlineCardEditor editor(item, {work}, {}, &world.fonts, &world.appearance, &world.scheduler, &card);
    editor.setGeometry(0, 0, 188, 188);
    card.show();
    card.activateWindow();
    ASSERT_TRUE(waitFor([&] { return card.isActiveWindow(); }, "the card's window is active"));
    world.scheduler.runDue();
    CommitTextEdit* text = editor.textEdit();
    const auto lines = [&] { return int(text->document()->documentLayout()->documentSize().height()); };
    ASSERT_LT(text->viewport()->height(), 2 * text->fontMetrics().lineSpacing()) << "one line tall";
    ASSERT_EQ(lines(), 1);
    ASSERT_GT(inkIn(editor), 0) << "the text at first";
    QTest::keyClicks(text, QStringLiteral(" and cream"));
    ASSERT_EQ(lines(), 2) << "wrapped";
    ASSERT_GT(inkIn(editor), 0) << "the wrapped text";
    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString after;
    };
    const Step steps[] = {
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Strawberry ice")},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Strawberry ice and cream")},
        {"Ctrl+Z again", Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Strawberry ice")},
        {"Up", Qt::Key_Up, Qt::NoModifier, QStringLiteral("Strawberry ice")},
        {"End", Qt::Key_End, Qt::NoModifier, QStringLiteral("Strawberry ice")},
        {"BackSpace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("Strawberry ic")},
        {"Ctrl+Z of the BackSpace", Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Strawberry ice")},
    };
    for (const Step& step : steps) {
        QTest::keyClick(text, step.key, step.modifiers);
        EXPECT_EQ(text->toPlainText(), step.after) << step.what;
        EXPECT_GT(inkIn(editor), 0) << "the field draws its text after " << step.what;
    }
}

} // namespace
