#include <gtest/gtest.h>

#include "capture/UniformPng.h"
#include "panel/CardRow.h"
#include "panel/ClipCardView.h"
#include "panel/ClipboardPanel.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/HeaderBar.h"
#include "panel/ImagePreviewOverlay.h"
#include "panel/InlineCardEditor.h"
#include "panel/PanelTestWorld.h"
#include "panel/TagPickerPopover.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace gloamer;
using namespace gloamer::test;
using Focus = ClipboardViewModel::Focus;

namespace {

QStringList contents(const QList<ClipItem>& items)
{
    QStringList out;
    for (const ClipItem& item : items)
        out.append(item.content);
    return out;
}

// Notes whether a key press reached the widget it was sent to.
class KeyProbe : public QObject {
public:
    bool reached = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            reached = true;
        return false;
    }
};

// The panel window with its view, shown and holding the keyboard, as the module builds it.
class PanelKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = new ClipboardPanel;
        view = new ClipboardView(world.environment());
        panel->setContent(view);
        panel->onCancel = [this] { ++cancels; };
        panel->resize(1100, 318);
    }

    void TearDown() override { delete panel; }

    void showPanel()
    {
        panel->show();
        panel->activateWindow();
        ASSERT_TRUE(waitFor([&] { return panel->isActiveWindow(); }, "the panel is active"));
        world.scheduler.runDue();
        ASSERT_TRUE(view->hasKeyMonitor());
    }

    ClipboardViewModel& model() const { return view->model(); }

    // A key press as the display delivers it: to the widget with the keyboard, through the
    // application's filters. True when the panel used it up before the widget saw it.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QPointer<QWidget> target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        KeyProbe probe;
        target->installEventFilter(&probe);
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &down);
        if (target) {
            target->removeEventFilter(&probe);
            QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
            QApplication::sendEvent(target, &up);
        }
        world.scheduler.runDue();
        return !probe.reached;
    }

    // A key press as the X server reports it: its X key code and state (bit 1 Caps Lock, bit 2 Control,
    // bits 13-14 the layout), the keysym Qt read from it and Qt's key.
    bool pressX11(quint32 xKeycode, quint32 keysym, int qtKey, Qt::KeyboardModifiers modifiers, quint32 xState,
        const QString& text)
    {
        QWidget* target = QApplication::focusWidget();
        KeyProbe probe;
        target->installEventFilter(&probe);
        QKeyEvent down(QEvent::KeyPress, qtKey, modifiers, xKeycode, keysym, xState, text);
        QApplication::sendEvent(target, &down);
        target->removeEventFilter(&probe);
        world.scheduler.runDue();
        return !probe.reached;
    }

    QString selectedContent() const
    {
        const ClipItem* item = model().selectedItem();
        return item ? item->content.toString() : QString();
    }

    QList<ClipItem> abc() { return world.addClips({clip("A"), clip("B"), clip("C")}); }

    PanelTestWorld world;
    ClipboardPanel* panel = nullptr;
    ClipboardView* view = nullptr;
    int cancels = 0;
};

TEST_F(PanelKeyboardTest, ArrowsMoveAlongTheRowAndStopAtBothEnds)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[1].id);
    const struct {
        int key;
        QString selected;
    } steps[]
        = {{Qt::Key_Right, "C"}, {Qt::Key_Right, "C"}, {Qt::Key_Left, "B"}, {Qt::Key_Left, "A"}, {Qt::Key_Left, "A"}};
    for (const auto& step : steps) {
        press(step.key);
        EXPECT_EQ(selectedContent(), step.selected);
    }
    EXPECT_FALSE(model().suggestionFocused());
}

TEST_F(PanelKeyboardTest, TheSuggestionStandsBeforeTheFirstClip)
{
    const QList<ClipItem> items = abc();
    world.suggestions.set(QStringLiteral("ada@example.com"), QStringLiteral("Email"));
    showPanel();
    model().setSelectedID(items[0].id);
    press(Qt::Key_Left);
    EXPECT_TRUE(model().suggestionFocused());
    EXPECT_FALSE(model().selectedID());
    press(Qt::Key_Left);
    EXPECT_TRUE(model().suggestionFocused());
    press(Qt::Key_Right);
    EXPECT_FALSE(model().suggestionFocused());
    EXPECT_EQ(selectedContent(), QStringLiteral("A"));
    // A clip chosen with the pointer ends the suggestion's selection too.
    press(Qt::Key_Left);
    view->cardCallbacks(items[2], false).onSelect();
    EXPECT_FALSE(model().suggestionFocused());
    EXPECT_EQ(selectedContent(), QStringLiteral("C"));
}

TEST_F(PanelKeyboardTest, WithOnlyASuggestionEitherArrowSelectsIt)
{
    world.suggestions.set(QStringLiteral("ada@example.com"));
    showPanel();
    press(Qt::Key_Right);
    EXPECT_TRUE(model().suggestionFocused());
    press(Qt::Key_Return);
    EXPECT_TRUE(world.pasteboard.writes().isEmpty()) << "the history's paste is not the suggestion's";
}

TEST_F(PanelKeyboardTest, ASelectionFilteredOutStartsAgainAtTheFirstClip)
{
    const QList<ClipItem> items = world.addClips({clip("apple"), clip("apricot"), clip("berry")});
    showPanel();
    model().setSelectedID(items[2].id);
    model().setSearchText(QStringLiteral("ap"));
    model().focusGridFromSearch();
    model().setSelectedID(items[2].id); // stale: no longer shown
    press(Qt::Key_Right);
    EXPECT_EQ(selectedContent(), QStringLiteral("apple"));
}

TEST_F(PanelKeyboardTest, FolderStripPositions)
{
    world.addClips({clip("A")});
    const Folder f1 = world.folders.add(QStringLiteral("F1"), QStringLiteral("5e9eff"));
    const Folder f2 = world.folders.add(QStringLiteral("F2"), QStringLiteral("ff6482"));
    showPanel();
    press(Qt::Key_Up);
    ASSERT_TRUE(model().inFolderNav());
    EXPECT_EQ(model().focus(), std::nullopt);
    const struct {
        int key;
        std::optional<QUuid> active;
    } steps[] = {{Qt::Key_Right, f1.id}, {Qt::Key_Right, f2.id}, {Qt::Key_Right, f2.id}, {Qt::Key_Left, f1.id},
        {Qt::Key_Left, std::nullopt}};
    for (const auto& step : steps) {
        EXPECT_TRUE(press(step.key));
        EXPECT_EQ(model().activeFolderID(), step.active);
        EXPECT_TRUE(model().inFolderNav());
    }
    EXPECT_TRUE(press(Qt::Key_A, Qt::NoModifier, "a")) << "letters are eaten in the strip";
    EXPECT_TRUE(model().searchText().isEmpty());
    press(Qt::Key_Left); // from History to the search field
    EXPECT_FALSE(model().inFolderNav());
    EXPECT_EQ(model().focus(), Focus::search);
    EXPECT_EQ(QApplication::focusWidget(), view->header()->searchField());

    press(Qt::Key_Right); // at the end of the empty search text
    EXPECT_TRUE(model().inFolderNav());
    press(Qt::Key_Down);
    EXPECT_FALSE(model().inFolderNav());
    EXPECT_EQ(model().focus(), Focus::grid);
    EXPECT_EQ(selectedContent(), QStringLiteral("A"));
}

TEST_F(PanelKeyboardTest, EscapeInTheStripLeavesItAndHidesThePanel)
{
    world.addClips({clip("A")});
    showPanel();
    press(Qt::Key_Up);
    ASSERT_TRUE(model().inFolderNav());
    press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(model().inFolderNav());
    EXPECT_EQ(cancels, 1);
}

TEST_F(PanelKeyboardTest, TypingInTheRowGoesToTheSearchWithTheCaretAtTheEnd)
{
    world.addClips({clip("quince"), clip("apple")});
    showPanel();
    EXPECT_TRUE(press(Qt::Key_Q, Qt::NoModifier, "q"));
    EXPECT_EQ(model().searchText(), QStringLiteral("q"));
    EXPECT_EQ(model().focus(), Focus::search);
    QLineEdit* search = view->header()->searchField();
    ASSERT_EQ(QApplication::focusWidget(), search);
    // Whatever the field did on taking the keyboard, by 0.06 s the caret stands after the text.
    search->selectAll();
    search->setCursorPosition(0);
    world.scheduler.advance(60);
    EXPECT_FALSE(search->hasSelectedText());
    EXPECT_EQ(search->cursorPosition(), 1);
    EXPECT_EQ(contents(model().filteredItems()), QStringList{"quince"});

    // In the field the keys are the field's.
    EXPECT_FALSE(press(Qt::Key_U, Qt::NoModifier, "u"));
}

// An input method (ibus with Anthy, say) composes only for a part that takes its events, so the row
// must, or the first key of a search goes raw to the field. What it composes on the row goes on in the
// search field, composition and all, and a blank it commits for Space is Space on the cards.
TEST_F(PanelKeyboardTest, AnInputMethodComposesASearchFromTheFirstKeyTypedOnTheCards)
{
    const QList<ClipItem> items = world.addClips({clip("\u6771\u4eac\u30bf\u30ef\u30fc"), clip("apple")});
    showPanel();
    ASSERT_EQ(QApplication::focusWidget(), view->row());
    const auto sendToFocus = [](QInputMethodEvent& event) {
        QObject* focus = QGuiApplication::focusObject();
        ASSERT_TRUE(focus);
        QApplication::sendEvent(focus, &event);
    };
    QInputMethodQueryEvent enabled(Qt::ImEnabled);
    QApplication::sendEvent(QGuiApplication::focusObject(), &enabled);
    EXPECT_TRUE(enabled.value(Qt::ImEnabled).toBool()) << "the input method is never asked to compose on the cards";

    // The method's first answer to "t": a composition of "t", nothing committed yet.
    QInputMethodEvent first(QStringLiteral("t"), {});
    sendToFocus(first);
    world.scheduler.runDue();
    QLineEdit* search = view->header()->searchField();
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(model().focus(), Focus::search);
    EXPECT_TRUE(search->text().isEmpty()) << "a composition is no text yet";
    EXPECT_TRUE(model().searchText().isEmpty());

    // The rest of "toukyou", then the conversion committed.
    QInputMethodEvent composing(QStringLiteral("\u3068\u3046\u304d\u3087\u3046"), {});
    sendToFocus(composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("\u6771\u4eac"));
    sendToFocus(committed);
    world.scheduler.runDue();
    EXPECT_EQ(search->text(), QStringLiteral("\u6771\u4eac"));
    EXPECT_EQ(model().searchText(), QStringLiteral("\u6771\u4eac"));
    EXPECT_EQ(contents(model().filteredItems()), QStringList{items[0].content.toString()});

    // Back on the cards, Space with nothing to compose comes as the method's blank: the chosen card opens
    // for editing as with the plain key, and the search stays empty.
    search->clear();
    model().setSearchText(QString());
    model().setFocus(Focus::grid);
    world.scheduler.runDue();
    ASSERT_EQ(QApplication::focusWidget(), view->row());
    model().setSelectedID(items[1].id);
    QInputMethodEvent space;
    space.setCommitString(QStringLiteral("\u3000"));
    sendToFocus(space);
    world.scheduler.runDue();
    EXPECT_EQ(model().editingID(), items[1].id);
    EXPECT_TRUE(model().searchText().isEmpty());
}

TEST_F(PanelKeyboardTest, HashInTheRowOpensThePickerWhoseEscapeLeavesTheCaretAtTheEndOfTheSearch)
{
    world.tags.add(QStringLiteral("Recipes"), QStringLiteral("30d158"));
    world.addClips({clip("A")});
    showPanel();
    model().setSearchText(QStringLiteral("ab "));
    ASSERT_EQ(model().focus(), Focus::grid);
    EXPECT_TRUE(press(Qt::Key_NumberSign, Qt::ShiftModifier, "#"));
    EXPECT_EQ(model().searchText(), QStringLiteral("ab ")) << "the # is not typed";
    ASSERT_TRUE(model().showTagPicker());
    TagPickerPopover* picker = view->header()->tagPicker();
    ASSERT_NE(picker, nullptr);

    QLineEdit* search = view->header()->searchField();
    QTest::keyClick(picker->filterField(), Qt::Key_Escape);
    EXPECT_FALSE(model().showTagPicker());
    EXPECT_EQ(model().focus(), Focus::search);
    EXPECT_EQ(world.actions.calls.back(), QStringLiteral("tagPickerDidClose(inside)"));
    // The application hands the panel the keyboard back; whatever the field selected on taking it,
    // by 0.06 s the caret stands after the text.
    panel->activateWindow();
    ASSERT_TRUE(waitFor([&] { return panel->isActiveWindow(); }, "the panel active again"));
    search->selectAll();
    world.scheduler.advance(60);
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_FALSE(search->hasSelectedText());
    EXPECT_EQ(search->cursorPosition(), 3);
}

TEST_F(PanelKeyboardTest, DeleteAndUndoFromTheRow)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[2].id);
    press(Qt::Key_Delete);
    EXPECT_EQ(contents(world.store.items()), (QStringList{"A", "B"}));
    EXPECT_EQ(selectedContent(), QStringLiteral("B"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(contents(world.store.items()), QStringList{"A"});
    press(Qt::Key_Z, Qt::ControlModifier, "\x1a");
    EXPECT_EQ(contents(world.store.items()), (QStringList{"A", "B"}));
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a");
    EXPECT_EQ(contents(world.store.items()), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(model().selectedItem());
}

TEST_F(PanelKeyboardTest, ReturnPastesTheSelectedClip)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[1].id);
    press(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(world.pasteboard.content().text(), QStringLiteral("B"));
    EXPECT_EQ(world.actions.calls, QStringList{"recordPaste(B,this)"});
    EXPECT_EQ(world.panelHidesForPaste, 1);
}

TEST_F(PanelKeyboardTest, CtrlCommaOpensTheSettingsEvenWhileEditing)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[0].id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_TRUE(model().editingID());
    press(Qt::Key_Comma, Qt::ControlModifier, ",");
    EXPECT_EQ(world.actions.calls, QStringList{"showSettings"});
    press(Qt::Key_Less, Qt::ControlModifier | Qt::ShiftModifier, "<");
    EXPECT_EQ(world.actions.calls, QStringList{"showSettings"});
}

TEST_F(PanelKeyboardTest, SpaceOpensTheEditorWhoseEscapeKeepsThePanel)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[1].id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_EQ(model().editingID(), items[1].id);
    InlineCardEditor* editor = view->row()->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(QApplication::focusWidget(), editor->textEdit());

    // While editing the keys are the editor's: Left moves its caret, not the selection.
    press(Qt::Key_Left);
    EXPECT_EQ(model().selectedID(), items[1].id);
    press(Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_TRUE(model().searchText().isEmpty());

    press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(model().editingID());
    EXPECT_EQ(cancels, 0) << "the editor's Escape stops there";
    EXPECT_EQ(world.store.find(items[1].id)->content, QStringLiteral("B"));
    EXPECT_EQ(QApplication::focusWidget(), view->row());
    press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_EQ(cancels, 1);
}

TEST_F(PanelKeyboardTest, CtrlReturnSavesTheEditOnce)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[0].id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    InlineCardEditor* editor = view->row()->editor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->textEdit(), QStringLiteral(" and more"));
    press(Qt::Key_Return, Qt::ControlModifier, "\r");
    EXPECT_EQ(world.store.find(items[0].id)->content, QStringLiteral("A and more"));
    EXPECT_EQ(world.store.undoDepth(), 1);
    EXPECT_FALSE(model().editingID());
    EXPECT_EQ(model().focus(), Focus::grid);
    EXPECT_FALSE(view->row()->editor());
}

TEST_F(PanelKeyboardTest, ChoosingAnotherCardCommitsTheEditOnceAndSelectsIt)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[0].id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    InlineCardEditor* editor = view->row()->editor();
    ASSERT_TRUE(editor);
    editor->textEdit()->setPlainText(QStringLiteral("A2"));
    view->cardCallbacks(items[2], false).onSelect();
    EXPECT_EQ(world.store.find(items[0].id)->content, QStringLiteral("A2"));
    EXPECT_EQ(world.store.undoDepth(), 1);
    EXPECT_EQ(selectedContent(), QStringLiteral("C"));
    EXPECT_EQ(model().focus(), Focus::grid);
}

TEST_F(PanelKeyboardTest, HidingThePanelCommitsAnOpenEdit)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[0].id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_TRUE(view->row()->editor());
    view->row()->editor()->textEdit()->setPlainText(QStringLiteral("A3"));
    world.notifications.post(AppNotification::panelWillHide);
    EXPECT_EQ(world.store.find(items[0].id)->content, QStringLiteral("A3"));
    EXPECT_FALSE(view->row()->editor());
}

class PanelPreviewTest : public PanelKeyboardTest {
protected:
    ClipItem imageClip()
    {
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ClipItem item = clip(QStringLiteral("img:1:ff"), QStringLiteral("Image"));
        item.renderType = RenderType::image;
        item.imageFileName = world.images.save(*ClipImageStore::pngData(picture));
        return item;
    }

    // An image clip of a white picture of `side` x `side` pixels, written a row at a time.
    ClipItem uniformClip(quint32 side)
    {
        const QString scratch = world.dir.filePath(QStringLiteral("uniform.png"));
        EXPECT_TRUE(test::writeUniformPng(scratch, side, side, false));
        QFile file(scratch);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        ClipItem image = imageClip();
        image.imageFileName = world.images.save(file.readAll());
        world.writer.flush();
        return image;
    }

    ImagePreviewOverlay* overlay() const { return view->preview(); }
    bool shown() const { return overlay()->isVisible() && overlay()->image().has_value(); }
    bool settledClosed() const { return !overlay()->isVisible(); }
};

TEST_F(PanelPreviewTest, SpaceOpensAndClosesIt)
{
    const ClipItem image = imageClip();
    world.addClips({image, clip("text")});
    showPanel();
    model().setSelectedID(image.id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(model().previewImageID(), image.id);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(overlay()->isAnimating()) << "opening fades in";
    EXPECT_TRUE(press(Qt::Key_Right)) << "the preview eats other keys";
    EXPECT_EQ(model().selectedID(), image.id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(model().previewImageID());
    ASSERT_TRUE(waitFor([&] { return settledClosed(); }, "the preview fades out"));
}

TEST_F(PanelPreviewTest, EscapeAndAClickCloseItAndTheEscapeKeepsThePanel)
{
    const ClipItem image = imageClip();
    world.addClips({image});
    showPanel();
    model().setSelectedID(image.id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(model().previewImageID());
    EXPECT_EQ(cancels, 0);

    press(Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_TRUE(shown());
    // On the scrim, then (opened again) on the picture itself.
    QTest::mouseClick(overlay(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_FALSE(model().previewImageID());
    press(Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_TRUE(waitFor([&] { return !overlay()->isAnimating(); }, "the preview fades in"));
    QTest::mouseClick(overlay(), Qt::LeftButton, Qt::NoModifier, overlay()->imageRect().center().toPoint());
    EXPECT_FALSE(model().previewImageID());
}

TEST_F(PanelPreviewTest, FindsTheFolderCopyOfAClipGoneFromTheHistory)
{
    const ClipItem image = imageClip();
    world.addClips({image, clip("text")});
    const Folder folder = world.folders.add(QStringLiteral("Pictures"), QStringLiteral("5e9eff"));
    world.folders.addItem(image, folder.id);
    world.store.remove(image.id);
    showPanel();
    model().setActiveFolder(folder);
    model().setSelectedID(image.id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(shown());
    EXPECT_EQ(model().previewItem()->id, image.id);
}

TEST_F(PanelPreviewTest, AnImageThatCannotBeShownStillCountsAsOpen)
{
    ClipItem image = imageClip();
    image.imageFileName = QStringLiteral("gone.png");
    world.addClips({image});
    showPanel();
    model().setSelectedID(image.id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(model().previewImageID(), image.id);
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_TRUE(press(Qt::Key_Left)) << "swallowed while the preview counts as open";
    press(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(model().previewImageID());
}

// A picture whose whole decode passes the image reader's memory limit (6,000 x 6,000 pixels, 137 MiB)
// is decoded at the size its card and the preview draw it, not whole: it shows in both.
TEST_F(PanelPreviewTest, APictureBeyondTheDecodeLimitShowsOnItsCardAndInThePreview)
{
    const ClipItem image = uniformClip(6000);
    world.addClips({image, clip("text")});
    showPanel();

    const ClipCardView* card = view->row()->cardFor(image.id);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitFor([&] { return card->face().image.has_value(); }, "the card shows the picture, not its placeholder"));
    const std::optional<QPixmap> thumbnail = card->face().image;
    EXPECT_EQ(thumbnail->toImage().pixelColor(thumbnail->width() / 2, thumbnail->height() / 2), QColor(Qt::white));

    model().setSelectedID(image.id);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_TRUE(shown());
    const QSizeF space = QSizeF(overlay()->size()) - QSizeF(2, 2) * ImagePreviewOverlay::inset;
    const QSize decoded = overlay()->image()->size();
    EXPECT_LE(decoded.width(), int(std::ceil(space.width() * overlay()->devicePixelRatioF())));
    EXPECT_LE(decoded.height(), int(std::ceil(space.height() * overlay()->devicePixelRatioF())));
    EXPECT_EQ(overlay()->image()->pixelColor(decoded.width() / 2, decoded.height() / 2), QColor(Qt::white));
}

// A poster takes seconds to decode, even at the size of a card: the panel is drawn at once with the
// card's placeholder, the interface thread goes on turning meanwhile, and the picture follows.
TEST_F(PanelPreviewTest, APosterArrivesOnItsCardWhileTheInterfaceThreadTurns)
{
    const ClipItem image = uniformClip(16000);
    world.addClips({image, clip("text")});
    int turns = 0;
    QTimer turning;
    QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
    turning.start(5);
    showPanel();

    const ClipCardView* card = view->row()->cardFor(image.id);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->face().image.has_value()) << "the placeholder, while the poster decodes";
    const int turnsAtShow = turns;
    ASSERT_TRUE(waitFor([&] { return card->face().image.has_value(); }, "the poster on its card", 30000));
    EXPECT_GT(turns, turnsAtShow) << "the timer turned while the poster decoded";
    const QPixmap thumbnail = *card->face().image;
    EXPECT_EQ(thumbnail.toImage().pixelColor(thumbnail.width() / 2, thumbnail.height() / 2), QColor(Qt::white));
}

// Scrolling ----------------------------------------------------------------------------------------------

TEST_F(PanelKeyboardTest, ScrollGesturesTickADetentEvery200Points)
{
    world.addClips({clip("A"), clip("B")});
    showPanel();
    quint64 time = 1;
    const auto scroll = [&](Qt::ScrollPhase phase, QPoint pixels) {
        const QPointF at(40, 40);
        QWheelEvent event(
            at, view->row()->mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase, false);
        event.setTimestamp(time++);
        QApplication::sendEvent(view->row(), &event);
    };
    scroll(Qt::ScrollBegin, {});
    scroll(Qt::ScrollUpdate, {0, 450});
    EXPECT_EQ(world.haptics.levelChanges(), 2);
    EXPECT_DOUBLE_EQ(model().scrollSinceDetent(), 50);
    scroll(Qt::ScrollUpdate, {-30, 10}); // the larger axis counts
    EXPECT_DOUBLE_EQ(model().scrollSinceDetent(), 20);
    scroll(Qt::ScrollEnd, {});
    scroll(Qt::ScrollMomentum, {0, 400});
    EXPECT_EQ(world.haptics.levelChanges(), 2);
    scroll(Qt::ScrollBegin, {});
    EXPECT_DOUBLE_EQ(model().scrollSinceDetent(), 0);
    scroll(Qt::ScrollUpdate, {-190, 0});
    scroll(Qt::ScrollUpdate, {-15, 0});
    EXPECT_EQ(world.haptics.levelChanges(), 3);
    EXPECT_DOUBLE_EQ(model().scrollSinceDetent(), -5);
    // A plain wheel (X11 sends no phases) ticks nothing.
    scroll(Qt::NoScrollPhase, {0, 600});
    EXPECT_EQ(world.haptics.levelChanges(), 3);
}

// X11 key events and keyboard layouts --------------------------------------------------------------------

// Keys of a US, a French (AZERTY) and a Russian layout: X key code -> unshifted keysym per layout.
constexpr quint32 kXz = 52, kXw = 25, kXcomma = 59, kXm = 58, kXreturn = 36, kXkpEnter = 104;
constexpr quint32 kControlMask = 1u << 2, kLockMask = 1u << 1;
constexpr quint32 group(quint32 g)
{
    return g << 13;
}

class PanelLayoutsTest : public PanelKeyboardTest {
protected:
    void SetUp() override
    {
        // us, fr, ru: the key where QWERTY has Z carries W on AZERTY and я in Russian.
        world.layouts.setKey(kXz, {'z', 'w', 0x6d1});
        world.layouts.setKey(kXw, {'w', 'z', 0x6c3});
        world.layouts.setKey(kXcomma, {',', ';', 0x6c2});
        world.layouts.setKey(kXm, {'m', ',', 0x6d8});
        world.layouts.setKey(kXreturn, {0xff0d, 0xff0d, 0xff0d});
        world.layouts.setKey(kXkpEnter, {0xff8d, 0xff8d, 0xff8d});
        PanelKeyboardTest::SetUp();
    }

    // Deletes the first clip, so an undo has something to bring back.
    void deleteFirst()
    {
        press(Qt::Key_Delete);
        ASSERT_EQ(world.store.items().size(), 1);
    }
};

TEST_F(PanelLayoutsTest, CtrlAndTheKeyLabelledZUndoOnEveryLayout)
{
    struct Case {
        const char* what;
        quint32 xKeycode;
        quint32 keysym;
        int qtKey;
        quint32 layout;
        bool undoes;
    };
    const Case cases[] = {
        {"US, the Z key", kXz, 'z', Qt::Key_Z, 0, true},
        {"French, the key labelled Z", kXw, 'z', Qt::Key_Z, 1, true},
        {"French, the key labelled W (where QWERTY has Z)", kXz, 'w', Qt::Key_W, 1, false},
        {"Russian, the key that carries Z in the Latin layout", kXz, 0x6d1, 0x42f, 2, true},
    };
    for (const Case& c : cases) {
        world.addClips({clip("kept"), clip("deleted")});
        showPanel();
        model().setSelectedID(world.store.items().front().id);
        deleteFirst();
        pressX11(c.xKeycode, c.keysym, c.qtKey, Qt::ControlModifier, kControlMask | group(c.layout), "\x1a");
        EXPECT_EQ(world.store.items().size(), c.undoes ? 2 : 1) << c.what;
        world.store.clear();
    }
}

TEST_F(PanelLayoutsTest, CtrlCommaFollowsTheCommaKeyAndNotCapsLock)
{
    world.addClips({clip("A")});
    showPanel();
    pressX11(kXcomma, ',', Qt::Key_Comma, Qt::ControlModifier, kControlMask, ",");
    EXPECT_EQ(world.actions.calls, QStringList{"showSettings"});
    pressX11(kXcomma, ',', Qt::Key_Comma, Qt::ControlModifier, kControlMask | kLockMask, ",");
    EXPECT_EQ(world.actions.calls, QStringList{"showSettings"}) << "Caps Lock on";
    // On AZERTY the comma sits where QWERTY has M.
    pressX11(kXm, ',', Qt::Key_Comma, Qt::ControlModifier, kControlMask | group(1), ",");
    EXPECT_EQ(world.actions.calls, (QStringList{"showSettings", "showSettings"}));
}

TEST_F(PanelLayoutsTest, KeypadEnterIsNotReturn)
{
    const QList<ClipItem> items = abc();
    showPanel();
    model().setSelectedID(items[1].id);
    pressX11(kXkpEnter, 0xff8d, Qt::Key_Enter, Qt::KeypadModifier, 0, "\r");
    EXPECT_TRUE(world.pasteboard.writes().isEmpty());
    pressX11(kXreturn, 0xff0d, Qt::Key_Return, Qt::NoModifier, 0, "\r");
    EXPECT_EQ(world.pasteboard.content().text(), QStringLiteral("B"));
}

// Keys outside the panel ----------------------------------------------------------------------------------

TEST_F(PanelKeyboardTest, KeysOfOtherWindowsPassThrough)
{
    world.addClips({clip("A")});
    showPanel();
    QLineEdit other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    ASSERT_TRUE(waitFor([&] { return other.hasFocus(); }, "the other window has the keyboard"));
    press(Qt::Key_Q, Qt::NoModifier, "q");
    press(Qt::Key_Comma, Qt::ControlModifier, ",");
    EXPECT_EQ(other.text(), QStringLiteral("q"));
    EXPECT_TRUE(model().searchText().isEmpty());
    EXPECT_TRUE(world.actions.calls.isEmpty());
}

TEST_F(PanelKeyboardTest, TheMonitorLivesFromShowToHide)
{
    world.addClips({clip("A")});
    EXPECT_FALSE(view->hasKeyMonitor());
    showPanel();
    EXPECT_TRUE(view->hasKeyMonitor());
    panel->hide();
    EXPECT_FALSE(view->hasKeyMonitor());
}

} // namespace
