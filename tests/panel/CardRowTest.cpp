#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QToolTip>

#include "panel/CardPaintCache.h"
#include "panel/CardRow.h"
#include "panel/ClipCardView.h"
#include "panel/ClipboardPanel.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/EmptyStateView.h"
#include "panel/HeaderBar.h"
#include "panel/PanelTestWorld.h"
#include "stores/ClipPresentation.h"
#include "stores/HistoryPreload.h"
#include "support/DrawnLightness.h"
#include "support/TestAnimationDriver.h"

using namespace gloamer;
using namespace gloamer::test;
using namespace std::chrono_literals;

namespace {

QList<ClipItem> numbered(int count)
{
    QList<ClipItem> items;
    for (int i = 0; i < count; ++i)
        items.append(clip(QStringLiteral("clip %1").arg(i)));
    return items;
}

class CardRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(500);
        AppearanceState state;
        state.reduceMotion = true;
        world.appearance.setState(state);
    }
    CardContext context() { return {&world.appearance, &world.scheduler, &cache, {}, nullptr, &world.fonts}; }

    PanelTestWorld world;
    CardPaintCache cache{&world.appearance};
};

TEST_F(CardRowTest, ClicksWithinTheIntervalActivateAndNeverSpanTwoClips)
{
    ClipCardView card(context());
    QStringList calls;
    auto callbacksFor = [&](const QString& name) {
        ClipCardView::Callbacks callbacks;
        callbacks.onSelect = [&calls, name] { calls.append("select " + name); };
        callbacks.onActivate = [&calls, name] { calls.append("activate " + name); };
        return callbacks;
    };
    const ClipItem a = clip("a"), b = clip("b");
    card.setInput({.item = a}, callbacksFor("a"));
    const QPointF centre = card.cardRect().center();
    card.click(centre);
    world.scheduler.advance(300ms);
    card.click(centre);
    world.scheduler.advance(300ms);
    card.click(centre);
    EXPECT_EQ(calls, (QStringList{"select a", "activate a", "select a"}));

    // The widget is recycled for another clip 0.3 s later: its first click only selects.
    calls.clear();
    world.scheduler.advance(300ms);
    card.setInput({.item = b}, callbacksFor("b"));
    card.click(centre);
    EXPECT_EQ(calls, QStringList{"select b"});

    // Further apart than the interval: two selections.
    calls.clear();
    world.scheduler.advance(600ms);
    card.click(centre);
    EXPECT_EQ(calls, QStringList{"select b"});

    // While editing a click does nothing and leaves the last click where it was.
    calls.clear();
    card.setInput({.item = b, .isEditing = true}, callbacksFor("b"));
    const auto before = card.tapState().lastTap;
    card.click(centre);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(card.tapState().lastTap, before);
}

TEST_F(CardRowTest, NotSecretControlOnlyOnAHoveredOrSelectedMaskedCard)
{
    ClipItem masked = clip("ghp_R2D2c3poBB8xWingYodaLuke1234567890ab", "Token");
    masked.renderType = RenderType::key;
    std::optional<SecretChoice> chosen;
    ClipCardView::Callbacks callbacks;
    callbacks.onSecretChoice = [&](SecretChoice choice) { chosen = choice; };
    ClipCardView card(context());
    card.setInput({.item = masked}, callbacks);
    EXPECT_FALSE(card.face().layout().notSecretButton);
    card.setHovering(true);
    const std::optional<QRectF> button = card.face().layout().notSecretButton;
    ASSERT_TRUE(button);
    card.click(button->center() + card.cardRect().topLeft());
    EXPECT_EQ(chosen, SecretChoice::notSecret);
    card.setHovering(false);
    card.setInput({.item = masked, .selected = true}, callbacks);
    EXPECT_TRUE(card.face().layout().notSecretButton);
    card.setInput({.item = masked, .selected = true, .isSuggestion = true}, callbacks);
    EXPECT_FALSE(card.face().layout().notSecretButton);
}

TEST_F(CardRowTest, PaintedButtonsExplainThemselvesOnHover)
{
    ClipItem masked = clip("ghp_R2D2c3poBB8xWingYodaLuke1234567890ab", "Token");
    masked.renderType = RenderType::key;
    world.addClips({masked});
    world.suggestions.set(QStringLiteral("value"));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1000, int(CardRow::rowHeight));
    row.show();
    ClipCardView* card = row.cardFor(masked.id);
    ClipCardView* suggestion = row.suggestionCard();
    ASSERT_TRUE(card && suggestion);
    card->setHovering(true);

    // Where in the row a help request lands, and what the tooltip then says.
    const auto at = [](ClipCardView* view, std::optional<QRectF> button) {
        return view->pos() + view->cardRect().topLeft() + button.value_or(QRectF()).center();
    };
    struct Case {
        QPointF pos;
        QString expected;
    };
    const Case cases[] = {
        {at(card, card->face().layout().notSecretButton),
            "Show this value and stop masking it when it is copied again"},
        {at(suggestion, suggestion->face().layout().dismissButton),
            QStringLiteral("Don't suggest here (re-enable later from the \u22EF menu)")},
        {card->pos() + card->cardRect().center(), QString()},
    };
    for (const Case& c : cases) {
        QHelpEvent help(QEvent::ToolTip, c.pos.toPoint(), row.mapToGlobal(c.pos.toPoint()));
        QApplication::sendEvent(&row, &help);
        // Away from the buttons the request is left unanswered (a tooltip shown still fades out).
        EXPECT_EQ(help.isAccepted(), !c.expected.isEmpty()) << c.pos.x() << "," << c.pos.y();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(QToolTip::text(), c.expected);
        }
    }
}

TEST_F(CardRowTest, TextOfTheSelectedCardIsSelectedByDraggingAndCopied)
{
    const QList<ClipItem> items = world.addClips({clip("123456", "Number"), clip("plain text")});
    world.store.update(items[0].id, [](ClipItem& item) { item.renderType = RenderType::number; });
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(800, int(CardRow::rowHeight));
    model.setFocus(ClipboardViewModel::Focus::grid);
    model.setSelectedID(items[0].id);
    ClipCardView* card = row.cardFor(items[0].id);
    ASSERT_TRUE(card);
    const std::optional<ClipCardFace::SelectableLine> line = card->face().selectableLine();
    ASSERT_TRUE(line);
    const QRectF text = line->bounds().translated(card->cardRect().topLeft());
    card->press(QPointF(text.left() + 1, text.center().y()));
    card->dragTo(QPointF(text.right() - 1, text.center().y()));
    card->release(QPointF(text.right() - 1, text.center().y()));
    EXPECT_EQ(card->selectedText(), QStringLiteral("123456"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&row, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("123456"));

    // A card that is not selected, and a plain text face, offer no selectable line to press on.
    model.setSelectedID(items[1].id);
    EXPECT_FALSE(card->textSelection());
    EXPECT_FALSE(row.cardFor(items[1].id)->face().selectableLine());
}

TEST_F(CardRowTest, MenuFollowsTheClipAndNewTagIsTrimmed)
{
    const Tag work{QUuid::createUuid(), "Work", "5e9eff"};
    ClipItem image = clip("img:1:ff", "Image");
    image.renderType = RenderType::image;
    image.tagIDs = {work.id};
    ClipCardView card(context());
    QStringList created;
    ClipCardView::Callbacks callbacks;
    callbacks.onCreateTag = [&](const QString& name) { created.append(name); };
    card.setInput({.item = image, .allTags = {work}}, callbacks);
    std::unique_ptr<QMenu> menu(card.buildMenu(nullptr));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Paste", "Copy", "-", "Tags", "-", "Delete"}));
    QMenu* tags = menu->actions()[3]->menu();
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->actions()[0]->text(), QStringLiteral("Work"));
    EXPECT_TRUE(tags->actions()[0]->isChecked());
    EXPECT_EQ(tags->actions().back()->text(), QStringLiteral("New Tag..."));

    struct Case {
        QString typed;
        bool create;
    };
    const Case cases[] = {{"  Work \n", true}, {"   ", true}, {"Home", false}};
    for (const Case& c : cases) {
        card.openNewTagAlert();
        ASSERT_TRUE(card.newTagAlert());
        EXPECT_TRUE(card.newTagAlert()->field()->text().isEmpty()); // starts empty every time
        card.newTagAlert()->field()->setText(c.typed);
        card.newTagAlert()->button(c.create ? TextAlert::Choice::defaultButton : TextAlert::Choice::cancel)->click();
    }
    EXPECT_EQ(created, QStringList{"Work"});

    ClipCardView suggestion(context());
    suggestion.setInput({.item = clip("value"), .isSuggestion = true}, {});
    std::unique_ptr<QMenu> m_short(suggestion.buildMenu(nullptr));
    titles.clear();
    for (QAction* action : m_short->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Paste", "-", "Don't suggest here"}));
}

TEST_F(CardRowTest, InTheDarkTheCardsMenusAndItsAlertAreDark)
{
    world.appearance.setColorScheme(ColorScheme::dark);
    const Tag work{QUuid::createUuid(), "Work", "5e9eff"};
    ClipCardView card(context());
    card.setInput({.item = clip("dark"), .allTags = {work}}, {});
    std::unique_ptr<QMenu> menu(card.buildMenu(nullptr));
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    EXPECT_LT(drawnLightness(*menu, QStringLiteral("card-menu-dark")), 100);
    QMenu* tags = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu())
            tags = action->menu();
    ASSERT_TRUE(tags);
    tags->popup(QPoint(200, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tags));
    EXPECT_LT(drawnLightness(*tags, QStringLiteral("card-tags-menu-dark")), 100);
    tags->hide();
    menu->hide();

    card.openNewTagAlert();
    ASSERT_TRUE(card.newTagAlert());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.newTagAlert()));
    EXPECT_LT(drawnLightness(*card.newTagAlert(), QStringLiteral("new-tag-alert-dark")), 100);
    card.newTagAlert()->button(TextAlert::Choice::cancel)->click();
}

// What the user clicks in the panel reaches the cards through the row, and each handler changes a
// store the row shows: the row lays every card out again, with new callbacks, while the handler runs.
class RowClickTest : public CardRowTest {
protected:
    // Three masked clips (likely secrets, shown masked), the middle one also filed in a folder.
    void SetUp() override
    {
        CardRowTest::SetUp();
        QList<ClipItem> tokens;
        for (const char* value : {"masked one 7f3a", "masked two 91cc", "masked three 0b5e"}) {
            ClipItem token = clip(QString::fromLatin1(value));
            token.secret = SecretVerdict{.score = 70, .kind = SecretKind::none, .fromOtherDevice = false,
                .choice = std::nullopt, .modelVersion = 1, .assessedLater = true};
            tokens.append(token);
        }
        items = world.addClips(tokens);
        folder = world.folders.add(QStringLiteral("Keys"), QStringLiteral("5e9eff"));
        world.folders.addItem(items[1], folder.id);
        view = std::make_unique<ClipboardView>(world.environment());
        view->resize(1000, 318);
        world.notifications.post(AppNotification::panelWillShow);
        view->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    CardRow& row() { return *view->row(); }

    // A press and a release of the left button at `at` (row coordinates), as the pointer sends them.
    void clickRow(const QPointF& at)
    {
        const QPointF global = row().mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&row(), &release);
    }

    QPointF centreOf(const QUuid& clipID)
    {
        ClipCardView* card = row().cardFor(clipID);
        return card ? card->pos() + card->cardRect().center() : QPointF();
    }

    std::optional<SecretChoice> choiceOf(const QUuid& clipID) const
    {
        const ClipItem* item = world.store.find(clipID);
        return item && item->secret ? item->secret->choice : std::nullopt;
    }

    std::optional<SecretChoice> folderChoiceOf(const QUuid& clipID) const
    {
        for (const Folder& f : world.folders.folders())
            for (const ClipItem& copy : f.items)
                if (copy.id == clipID)
                    return copy.secret ? copy.secret->choice : std::nullopt;
        return std::nullopt;
    }

    QList<ClipItem> items;
    Folder folder;
    std::unique_ptr<ClipboardView> view;
};

TEST_F(RowClickTest, NotASecretOnACardOfTheRowUnmasksThatClipAndNoOther)
{
    // The middle card, hovered as the pointer reaches it, then its button clicked.
    ClipCardView* card = row().cardFor(items[1].id);
    ASSERT_TRUE(card);
    const QPointF hover = centreOf(items[1].id);
    QMouseEvent move(QEvent::MouseMove, hover, row().mapToGlobal(hover), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&row(), &move);
    ASSERT_TRUE(card->isHovering());
    const std::optional<QRectF> button = card->face().layout().notSecretButton;
    ASSERT_TRUE(button);
    clickRow(card->pos() + card->cardRect().topLeft() + button->center());

    EXPECT_EQ(choiceOf(items[1].id), SecretChoice::notSecret);
    EXPECT_EQ(folderChoiceOf(items[1].id), SecretChoice::notSecret);
    EXPECT_TRUE(world.secretChoices.isMarkedNotSecret(items[1].content.toString()));
    for (const int other : {0, 2}) {
        EXPECT_FALSE(choiceOf(items[other].id)) << other;
        EXPECT_FALSE(world.secretChoices.isMarkedNotSecret(items[other].content.toString())) << other;
    }
    EXPECT_EQ(world.secretChoices.notSecretSet().size(), 1);
}

TEST_F(RowClickTest, ASingleClickOnACardWhileAnotherIsEditedSelectsTheClickedOne)
{
    view->model().beginEdit(items[0].id);
    ASSERT_TRUE(row().editor());
    // Past the double-click interval of anything before.
    world.scheduler.advance(std::chrono::seconds(2));
    clickRow(centreOf(items[1].id));
    EXPECT_FALSE(view->model().editingID());
    EXPECT_EQ(view->model().selectedID(), items[1].id);
}

// The Menu key opens the chosen card's menu with no entry chosen yet: a reader is told it opened, for
// which card and how long it is, before an arrow reaches an entry.
TEST_F(RowClickTest, AReaderIsToldACardsMenuOpened)
{
    // A title of the user's own is said as typed, whatever it holds.
    world.store.update(items[2].id, [](ClipItem& item) { item.customLabel = QStringLiteral("Costs 100% %2 %1 each"); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const struct {
        qsizetype index;
        const char* name;
    } cases[]{{1, "Secret"}, {2, "Costs 100% %2 %1 each"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        world.scheduler.runDue();
        world.announcer.clear();
        const QPoint at = centreOf(items[each.index].id).toPoint();
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, row().mapToGlobal(at));
        QApplication::sendEvent(&row(), &context);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        qsizetype entries = 0;
        for (const QAction* action : menu->actions())
            entries += action->isSeparator() ? 0 : 1;
        world.scheduler.runDue();
        menu->close();
        QStringList spoken;
        for (const SimulatedAnnouncer::Announcement& said : world.announcer.announcements())
            spoken << said.text;
        EXPECT_EQ(spoken.join(u'|').toStdString(),
            (QStringLiteral("Menu for ") + QString::fromUtf8(each.name) + QStringLiteral(", %1 items").arg(entries))
                .toStdString());
    }
}

TEST_F(RowClickTest, NewTagFromACardsMenuTagsThatClip)
{
    ClipCardView* card = row().cardFor(items[0].id);
    ASSERT_TRUE(card);
    // The secondary click the row turns into the card's menu.
    const QPoint at = centreOf(items[0].id).toPoint();
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, row().mapToGlobal(at));
    QApplication::sendEvent(&row(), &context);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QMenu* tags = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Tags"))
            tags = action->menu();
    ASSERT_TRUE(tags);
    QAction* newTag = tags->actions().back();
    ASSERT_EQ(newTag->text(), QStringLiteral("New Tag..."));
    newTag->trigger();
    menu->close();
    TextAlert* alert = card->newTagAlert();
    ASSERT_TRUE(alert);
    QTest::keyClicks(alert->field(), QStringLiteral("alpha"));
    alert->button(TextAlert::Choice::defaultButton)->click();

    ASSERT_EQ(world.tags.tags().size(), 1);
    const QUuid alpha = world.tags.tags().front().id;
    EXPECT_EQ(world.store.find(items[0].id)->tagIDs, QList<QUuid>{alpha});
    for (const int other : {1, 2})
        EXPECT_TRUE(world.store.find(items[other].id)->tagIDs.isEmpty()) << other;
}

TEST_F(RowClickTest, NewTagStillTagsItsClipAfterTheWidgetIsHandedToAnotherClip)
{
    ClipCardView* card = row().cardFor(items[0].id);
    ASSERT_TRUE(card);
    card->openNewTagAlert();
    QPointer<TextAlert> alert = card->newTagAlert();
    ASSERT_TRUE(alert);
    // While the alert is open the row hands the widget to another clip, as it does when the clip
    // scrolls out of view and another comes in.
    card->setInput({.item = items[2]}, {});
    ASSERT_TRUE(alert && alert->isVisible()) << "the alert stays open";
    alert->field()->setText(QStringLiteral("alpha"));
    alert->button(TextAlert::Choice::defaultButton)->click();
    ASSERT_EQ(world.tags.tags().size(), 1);
    EXPECT_EQ(world.store.find(items[0].id)->tagIDs, QList<QUuid>{world.tags.tags().front().id});
    EXPECT_TRUE(world.store.find(items[2].id)->tagIDs.isEmpty());
}

TEST_F(CardRowTest, DragCarriesTheTextThenTheClipID)
{
    ClipCardView card(context());
    const ClipItem item = clip("hello");
    card.setInput({.item = item}, {});
    std::unique_ptr<QMimeData> data(card.dragData());
    EXPECT_EQ(data->text(), QStringLiteral("hello"));
    EXPECT_EQ(clipIDFromDragData(data->data(QString(clipDragMimeType))), item.id);
    EXPECT_EQ(data->data(QString(clipDragMimeType)), uuidText(item.id).toLatin1());
}

TEST_F(CardRowTest, OnlyCardsInViewHaveWidgetsWhileScrollingEndToEnd)
{
    world.addClips(numbered(1000));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1000, int(CardRow::rowHeight));
    const int inView = int(std::ceil(1000 / (ClipCardView::side + CardRow::spacing))) + 1;
    const int bound = inView + 2 * CardRow::overscan;
    int most = 0;
    for (double offset = 0; offset <= row.maxScrollOffset(); offset += 137) {
        row.setScrollOffset(offset);
        most = std::max(most, row.widgetCount());
        for (ClipCardView* card : row.liveCards())
            EXPECT_GT(card->geometry().right(), -ClipCardView::side * (CardRow::overscan + 1));
    }
    EXPECT_LE(most, bound);
    EXPECT_GT(row.maxScrollOffset(), 100000);
}

// A reader counts the items it is told the row holds and reads each card's place among them: only the
// cards shown, in their order on screen, never the spare widgets the row keeps nor cards on their way
// out, whichever card is raised above its neighbours.
TEST_F(CardRowTest, AReaderIsToldTheCardsShownInTheirOrderAndNoOthers)
{
    TestAnimationDriver driver;
    world.addClips({clip("apple pie"), clip("banana"), clip("apple tart"), clip("cherry"), clip("plum"),
        clip("apple jam")});
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1400, int(CardRow::rowHeight));
    row.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(list, nullptr);
    // The row's items as a reader walks them, by the text each card's name starts with; an item whose
    // place the row reports wrongly reads as "?".
    const auto heard = [&] {
        QStringList texts;
        for (int i = 0, count = list->childCount(); i < count; ++i) {
            QAccessibleInterface* item = list->child(i);
            if (!item || list->indexOfChild(item) != i || item->parent()->object() != &row) {
                texts << QStringLiteral("?");
                continue;
            }
            texts << item->text(QAccessible::Name).section(QStringLiteral(", "), 0, 1);
        }
        return texts.join(u'|').toStdString();
    };
    const auto onScreen = [&] {
        QStringList texts;
        if (model.suggestion())
            texts << QStringLiteral("Suggested, Text");
        for (const ClipItem& item : model.filteredItems())
            texts << QStringLiteral("Text, ") + item.content.toString();
        return texts.join(u'|').toStdString();
    };
    const struct {
        const char* search;
        const char* suggestion;
        const char* expected;
    } cases[]{
        {"", nullptr, "Text, apple pie|Text, banana|Text, apple tart|Text, cherry|Text, plum|Text, apple jam"},
        {"apple", nullptr, "Text, apple pie|Text, apple tart|Text, apple jam"},
        {"cherry", nullptr, "Text, cherry"},
        {"nothing like it", nullptr, ""},
        {"", nullptr, "Text, apple pie|Text, banana|Text, apple tart|Text, cherry|Text, plum|Text, apple jam"},
        {"a", "banana", "Suggested, Text|Text, apple pie|Text, banana|Text, apple tart|Text, apple jam"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.search);
        world.suggestions.set(step.suggestion ? std::optional<QString>(QString::fromLatin1(step.suggestion))
                                              : std::nullopt);
        model.setSearchText(QString::fromLatin1(step.search));
        // At once, while the cards that went are still leaving, and once they are gone.
        EXPECT_EQ(heard(), step.expected);
        driver.advance(400);
        EXPECT_EQ(heard(), step.expected);
        EXPECT_EQ(heard(), onScreen());
        // The chosen card is raised above its neighbours; it keeps its place in the list.
        if (!model.filteredItems().isEmpty()) {
            model.setSelectedID(model.filteredItems().last().id);
            EXPECT_EQ(heard(), step.expected);
            model.setSelectedID(model.filteredItems().first().id);
            EXPECT_EQ(heard(), step.expected);
        }
    }
}

// A card reads as its face shows it, briefly and the text first: what it is and holds, then where it
// came from, its age, its tags and its folder. A secret still reads as its mask.
TEST_F(CardRowTest, ACardReadsWhatItsFaceShowsTextFirst)
{
    const Tag work{QUuid::createUuid(), QStringLiteral("Work"), QStringLiteral("ff0000")};
    const Tag home{QUuid::createUuid(), QStringLiteral("Home"), QStringLiteral("00ff00")};
    const QDateTime fiveMinutesAgo = world.scheduler.now().addSecs(-5 * 60);
    ClipItem plain = clip(QStringLiteral("hello there"));
    plain.date = fiveMinutesAgo;
    ClipItem filed = plain;
    filed.tagIDs = {work.id, home.id};
    ClipItem unknownSource = clip(QStringLiteral("hello there"));
    unknownSource.sourceAppName.clear();
    unknownSource.date = world.scheduler.now();
    ClipItem token = clip(QStringLiteral("ghp_R2D2c3poBB8xWingYodaLuke1234567890ab"), QStringLiteral("Token"));
    token.renderType = RenderType::key;
    token.date = fiveMinutesAgo;
    token.tagIDs = {work.id};
    const QString mask = ClipPresentation::maskedText(token, false);
    ASSERT_FALSE(mask.contains(QStringLiteral("R2D2")));
    const struct {
        ClipItem item;
        std::optional<ClipCardFace::FolderMark> folder;
        bool isSuggestion;
        QString expected;
    } cases[]{
        {plain, std::nullopt, false, QStringLiteral("Text, hello there, from Editor, 5 min ago")},
        {filed, ClipCardFace::FolderMark{QStringLiteral("Reading list"), QStringLiteral("0000ff")}, false,
            QStringLiteral("Text, hello there, from Editor, 5 min ago, tagged Work, Home, in folder Reading list")},
        {unknownSource, std::nullopt, false, QStringLiteral("Text, hello there, just now")},
        {token, std::nullopt, false, QStringLiteral("Token, ") + mask + QStringLiteral(", from Editor, 5 min ago, tagged Work")},
        // The suggestion card's face shows no source, age or tags.
        {filed, std::nullopt, true, QStringLiteral("Suggested, Text, hello there")},
    };
    ClipCardView card(context());
    for (const auto& each : cases) {
        SCOPED_TRACE(each.expected.toStdString());
        ClipCardView::Input input;
        input.item = each.item;
        input.allTags = {work, home};
        input.folder = each.folder;
        input.isSuggestion = each.isSuggestion;
        card.setInput(input, {});
        EXPECT_EQ(card.accessibleName().toStdString(), each.expected.toStdString());
    }
}

// A reader re-reads the chosen card whenever its name changes, and each arrow key sets every card's
// input again: a card's age is told coarsely enough not to change with every second that passes.
TEST_F(CardRowTest, ACardsSpokenAgeDoesNotTickWithTheSeconds)
{
    QList<ClipItem> clips = numbered(3);
    for (ClipItem& each : clips)
        each.date = world.scheduler.now().addSecs(-12);
    const QList<ClipItem> items = world.addClips(clips);
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1400, int(CardRow::rowHeight));
    row.show();
    const struct {
        int age;
        const char* said;
    } steps[]{{12, "just now"}, {13, "just now"}, {59, "just now"}, {60, "1 min ago"}, {119, "1 min ago"},
        {125, "2 min ago"}, {2 * 3600 + 5, "2 hr ago"}, {30 * 3600, "yesterday"}};
    int age = 12;
    qsizetype arrowed = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.age);
        world.scheduler.advance(std::int64_t(step.age - age) * 1000);
        age = step.age;
        // Arrowing to the next card.
        model.setSelectedID(items[++arrowed % items.size()].id);
        EXPECT_EQ(row.cardFor(items[0].id)->accessibleName().toStdString(),
            "Text, clip 0, from Editor, " + std::string(step.said));
    }
}

TEST_F(CardRowTest, SelectionScrollsToTheCentreButTheSuggestionDoesNot)
{
    const QList<ClipItem> items = world.addClips(numbered(40));
    world.suggestions.set(QStringLiteral("value"));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1000, int(CardRow::rowHeight));
    model.setSelectedID(items[20].id);
    const double centre = *row.cardLeft(items[20].id) + ClipCardView::side / 2;
    EXPECT_DOUBLE_EQ(row.scrollOffset() + 500, centre);

    model.setSelectedID(std::nullopt);
    model.setSuggestionFocused(true);
    EXPECT_DOUBLE_EQ(row.scrollOffset() + 500, centre);

    // Near the start the row cannot scroll before its first card.
    model.setSelectedID(items[0].id);
    EXPECT_EQ(row.scrollOffset(), 0);
    EXPECT_EQ(row.dividerLeft(), CardRow::padding + ClipCardView::side + CardRow::spacing);
}

TEST_F(CardRowTest, NewCardsFadeOnlyUnderReduceMotionAndAlsoGrowOtherwise)
{
    TestAnimationDriver driver;
    world.addClips(numbered(3));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1000, int(CardRow::rowHeight));
    row.show();
    for (bool reduce : {true, false}) {
        AppearanceState state;
        state.reduceMotion = reduce;
        world.appearance.setState(state);
        const QUuid id = world.store.add(clip(reduce ? "new, fading" : "new, growing"));
        ClipCardView* card = row.cardFor(id);
        ASSERT_TRUE(card);
        driver.advance(0);
        driver.advance(90);
        EXPECT_GT(card->transitionProgress(), 0);
        EXPECT_LT(card->transitionProgress(), 1);
        // A card already shown takes no part.
        EXPECT_EQ(row.cardFor(world.store.items()[1].id)->transitionProgress(), 1);
        driver.advance(200);
        EXPECT_EQ(card->transitionProgress(), 1);
    }
}

TEST_F(CardRowTest, CardsThatLeaveShrinkAndFadeWhereTheyStoodWhileTheOthersSlideIntoPlace)
{
    TestAnimationDriver driver;
    world.addClips(numbered(6));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1400, int(CardRow::rowHeight));
    row.show();
    for (bool reduce : {false, true}) {
        AppearanceState state;
        state.reduceMotion = reduce;
        world.appearance.setState(state);
        const QList<ClipItem> now = world.store.items();
        ClipCardView* leaving = row.cardFor(now[1].id);
        ClipCardView* follower = row.cardFor(now[2].id);
        ASSERT_TRUE(leaving && follower);
        const int leavingAt = leaving->x();
        const int followerFrom = follower->x();
        world.store.remove(now[1].id);
        ASSERT_EQ(row.leavingCards(), QList<ClipCardView*>{leaving}) << "reduce " << reduce;
        EXPECT_FALSE(row.cardFor(now[1].id));
        EXPECT_FALSE(row.liveCards().contains(leaving));
        const int followerTo = int(std::lround(*row.cardLeft(now[2].id) - ClipCardView::margin));
        EXPECT_EQ(followerTo, leavingAt);

        driver.advance(0);
        driver.advance(90);
        EXPECT_GT(leaving->transitionProgress(), 0) << "reduce " << reduce;
        EXPECT_LT(leaving->transitionProgress(), 1) << "reduce " << reduce;
        EXPECT_EQ(leaving->x(), leavingAt);
        if (reduce) {
            // Under Reduce Motion the others take their place at once.
            EXPECT_EQ(follower->x(), followerTo);
        } else {
            EXPECT_LT(follower->x(), followerFrom);
            EXPECT_GT(follower->x(), followerTo);
        }
        driver.advance(200);
        EXPECT_TRUE(row.leavingCards().isEmpty()) << "reduce " << reduce;
        EXPECT_EQ(follower->x(), followerTo);
        EXPECT_EQ(leaving->transitionProgress(), 1); // ready for the next clip it shows
    }
}

TEST_F(CardRowTest, TheSuggestionCardAndItsDividerFadeOutAndInWhileTheClipsSlide)
{
    TestAnimationDriver driver;
    AppearanceState state;
    state.reduceMotion = false;
    world.appearance.setState(state);
    const QList<ClipItem> items = world.addClips(numbered(3));
    world.suggestions.set(QStringLiteral("value"));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1200, int(CardRow::rowHeight));
    row.show();
    EXPECT_EQ(row.dividerOpacity(), 1);
    ClipCardView* suggestion = row.suggestionCard();
    ClipCardView* first = row.cardFor(items[0].id);
    ASSERT_TRUE(suggestion && first);
    const int firstFrom = first->x();
    const int firstTo = int(CardRow::padding - ClipCardView::margin);

    world.suggestions.set(std::nullopt);
    EXPECT_EQ(row.suggestionCard(), nullptr);
    ASSERT_EQ(row.leavingCards(), QList<ClipCardView*>{suggestion});
    driver.advance(0);
    driver.advance(90);
    EXPECT_GT(suggestion->transitionProgress(), 0);
    EXPECT_LT(suggestion->transitionProgress(), 1);
    EXPECT_GT(row.dividerOpacity(), 0);
    EXPECT_LT(row.dividerOpacity(), 1);
    EXPECT_LT(first->x(), firstFrom);
    EXPECT_GT(first->x(), firstTo);
    driver.advance(200);
    EXPECT_TRUE(row.leavingCards().isEmpty());
    EXPECT_EQ(row.dividerOpacity(), 0);
    EXPECT_EQ(first->x(), firstTo);

    world.suggestions.set(QStringLiteral("another value"));
    driver.advance(0);
    driver.advance(90);
    EXPECT_GT(row.dividerOpacity(), 0);
    EXPECT_LT(row.dividerOpacity(), 1);
    EXPECT_GT(first->x(), firstTo);
    EXPECT_LT(first->x(), firstFrom);
    driver.advance(200);
    EXPECT_EQ(row.dividerOpacity(), 1);
    EXPECT_EQ(first->x(), firstFrom);
}

TEST_F(CardRowTest, ShowingSecretsCrossFadesAMaskedCardsText)
{
    TestAnimationDriver driver;
    // Dark cards are translucent: the fade must leave their fill as it is.
    world.appearance.setColorScheme(ColorScheme::dark);
    ClipItem masked = clip("ghp_R2D2c3poBB8xWingYodaLuke1234567890ab", "Token");
    masked.renderType = RenderType::key;
    const ClipItem plain = clip("plain words");
    world.addClips({masked, plain});
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(1000, int(CardRow::rowHeight));
    row.show();
    ClipCardView* card = row.cardFor(masked.id);
    ClipCardView* other = row.cardFor(plain.id);
    ASSERT_TRUE(card && other);
    const auto drawn = [&] {
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card->render(&image);
        return image;
    };
    const QImage hidden = drawn();

    world.settings.setRevealSecrets(true);
    EXPECT_EQ(card->revealProgress(), 0);
    EXPECT_EQ(other->revealProgress(), 1); // nothing of it is masked
    driver.advance(0);
    driver.advance(90);
    EXPECT_GT(card->revealProgress(), 0);
    EXPECT_LT(card->revealProgress(), 1);
    const QImage between = drawn();
    driver.advance(200);
    EXPECT_EQ(card->revealProgress(), 1);
    const QImage shown = drawn();
    EXPECT_NE(hidden, shown);
    EXPECT_NE(between, hidden);
    EXPECT_NE(between, shown);
    // Beside the text, above the footer, the fill is the same before, during and after.
    const QPoint fill = (card->cardRect().bottomRight() - QPointF(10, 45)).toPoint();
    EXPECT_EQ(hidden.pixel(fill), shown.pixel(fill));
    EXPECT_EQ(between.pixel(fill), hidden.pixel(fill));

    // And back.
    world.settings.setRevealSecrets(false);
    EXPECT_EQ(card->revealProgress(), 0);
    driver.advance(0);
    driver.advance(300);
    EXPECT_EQ(drawn(), hidden);
}

TEST_F(CardRowTest, CachesAreRebuiltAfterALightDarkChange)
{
    world.addClips(numbered(2));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(800, int(CardRow::rowHeight));
    ClipCardView* card = row.liveCards().front();
    const auto cardPixel = [&] {
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card->render(&image);
        return image.pixelColor(int(card->cardRect().center().x()), int(card->cardRect().bottom() - 40));
    };
    const QColor light = cardPixel();
    EXPECT_GT(cache.entryCount(), 0);
    const int generation = cache.generation();
    world.appearance.setColorScheme(ColorScheme::dark);
    EXPECT_EQ(cache.entryCount(), 0);
    EXPECT_EQ(cache.generation(), generation + 1);
    const QColor dark = cardPixel();
    EXPECT_LT(dark.lightness(), light.lightness() - 100);
    // Reduce Motion changes no colour: the cache stays.
    const int entries = cache.entryCount();
    AppearanceState state = world.appearance.current();
    state.reduceMotion = !state.reduceMotion;
    world.appearance.setState(state);
    EXPECT_EQ(cache.entryCount(), entries);
    cache.setDevicePixelRatio(2);
    EXPECT_EQ(cache.entryCount(), 0);
}

TEST_F(CardRowTest, ViewShowsEmptyStateOrRowAndBindsTheSearchField)
{
    ClipboardView view(world.environment());
    view.resize(1000, 318);
    view.show();
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->message(), QStringLiteral("Copy something to get started"));
    world.suggestions.set(QStringLiteral("value"));
    EXPECT_FALSE(view.emptyState()->isVisible());
    EXPECT_TRUE(view.row()->isVisible());
    EXPECT_TRUE(view.row()->suggestionCard());

    world.addClips({clip("alpha"), clip("beta")});
    QLineEdit* search = view.header()->searchField();
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search"));
    QApplication::setActiveWindow(&view);
    search->setFocus();
    EXPECT_EQ(view.model().focus(), ClipboardViewModel::Focus::search);
    search->setText(QString());
    QTest::keyClicks(search, "BET");
    EXPECT_EQ(view.model().searchText(), QStringLiteral("BET"));
    EXPECT_EQ(view.model().filteredItems().size(), 1);
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(view.model().focus(), ClipboardViewModel::Focus::grid);
    EXPECT_EQ(view.model().selectedID(), world.store.items()[1].id);
    world.notifications.post(AppNotification::panelWillShow);
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(CardRowTest, APanelShownWhileTheHistoryIsStillReadTellsNobodyItIsEmpty)
{
    // A history on disk, read again as at launch: the store starts empty while the file decodes.
    const QList<ClipItem> items = world.addClips(numbered(40));
    world.writer.flush();
    struct Case {
        const char* name;
        bool fileThere;
    } cases[] = {{"a history on disk", true}, {"no history file", false}};
    for (const Case& c : cases) {
        if (!c.fileThere) {
            ASSERT_TRUE(QFile::remove(world.store.savePath()));
        }
        HistoryPreload preload(world.store.savePath(), HistoryPreload::Start::onRequest);
        ClipStore loading(world.store.savePath(), world.scheduler, world.images, world.writer, &preload);
        ASSERT_FALSE(loading.isLoaded()) << c.name;
        PanelEnvironment env = world.environment();
        env.store = &loading;
        ClipboardPanel panel;
        auto* view = new ClipboardView(env);
        panel.setContent(view);
        panel.resize(1000, 318);
        world.notifications.post(AppNotification::panelWillShow);
        panel.show();
        EXPECT_FALSE(view->emptyState()->isVisible()) << c.name;
        EXPECT_TRUE(view->row()->liveCards().isEmpty()) << c.name;

        loading.ensureLoaded();
        if (c.fileThere) {
            EXPECT_FALSE(view->emptyState()->isVisible()) << c.name;
            ASSERT_TRUE(view->row()->isVisible()) << c.name;
            EXPECT_TRUE(view->row()->cardFor(items[0].id)) << c.name;
            // The cards start at the first one, as a show with the history in does.
            EXPECT_EQ(view->model().selectedID(), items[0].id) << c.name;
        } else {
            // Only now is the history known to be empty.
            EXPECT_TRUE(view->emptyState()->isVisible()) << c.name;
            EXPECT_EQ(view->emptyState()->message(), QStringLiteral("Copy something to get started")) << c.name;
        }
    }
}

TEST_F(CardRowTest, ThePanelsContentFitsTheStripsPlannedHeight)
{
    // The strip along the bottom of the screen is 318 points tall; its window must not grow past that
    // for its content, or its bottom edge leaves the screen.
    world.addClips(numbered(30));
    const Tag work = world.tags.add(QStringLiteral("Work"), QStringLiteral("4A90E2"));
    world.folders.add(QStringLiteral("Receipts"), QStringLiteral("E24A4A"));
    ClipboardPanel panel;
    auto* view = new ClipboardView(world.environment());
    panel.setContent(view);
    panel.resize(1488, 318);
    world.notifications.post(AppNotification::panelWillShow);
    panel.show();
    const auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    };
    settle();
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the history", [] {}},
        {"a selected tag in the search field", [&] { view->model().setSelectedTagIDs({work.id}); }},
        {"the save warning", [&] { world.notifications.post(AppNotification::storeSaveFailed); }},
    };
    for (const Case& c : cases) {
        c.change();
        settle();
        EXPECT_EQ(panel.height(), 318) << c.name;
        EXPECT_LE(panel.minimumHeight(), 318) << c.name;
        // The card row keeps its 20-point inset above the panel's bottom edge, the header its 17 below
        // the top, 18 between them.
        const QRect row(view->row()->mapTo(&panel, QPoint(0, 0)), view->row()->size());
        EXPECT_EQ(row.bottom() + 1, 318 - 20) << c.name;
        const QRect header(view->header()->mapTo(&panel, QPoint(0, 0)), view->header()->size());
        EXPECT_EQ(header.top(), 17) << c.name;
        EXPECT_EQ(row.top() - (header.bottom() + 1), 18) << c.name;
    }
}

TEST_F(CardRowTest, PanelKeepsItsHeightWhenAQueryMatchesNothing)
{
    world.addClips(numbered(30));
    ClipboardPanel panel;
    auto* view = new ClipboardView(world.environment());
    panel.setContent(view);
    panel.resize(1000, 318);
    panel.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(view->row()->isVisible());
    const int height = panel.height();
    const auto settledHeight = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        return panel.height();
    };

    // Into the empty state and back out, twice: the first switch once left the window grown for good.
    for (int round = 0; round < 2; ++round) {
        view->model().setSearchText(QStringLiteral("kubectl --context prod-99999 nothing like it"));
        EXPECT_EQ(panel.height(), height) << "round " << round;
        EXPECT_TRUE(view->emptyState()->isVisible());
        EXPECT_FALSE(view->row()->isVisible());
        EXPECT_EQ(view->emptyState()->message(), QStringLiteral("No matches"));
        EXPECT_EQ(settledHeight(), height) << "round " << round;
        EXPECT_LE(panel.minimumHeight(), height);

        view->model().setSearchText(QString());
        EXPECT_EQ(panel.height(), height) << "round " << round;
        EXPECT_TRUE(view->row()->isVisible());
        EXPECT_FALSE(view->emptyState()->isVisible());
        EXPECT_EQ(settledHeight(), height) << "round " << round;
    }
}

TEST_F(CardRowTest, FirstShowStartsAtTheFirstCard)
{
    // As the clipboard module does it: the panel sized while never shown, the view told it will show,
    // then shown. The row gets its width only when the window is first laid out.
    const QList<ClipItem> items = world.addClips(numbered(200));
    for (const bool withSuggestion : {false, true}) {
        if (withSuggestion)
            world.suggestions.set(QStringLiteral("value"));
        ClipboardPanel panel;
        auto* view = new ClipboardView(world.environment());
        panel.setContent(view);
        panel.resize(1000, 318);
        world.notifications.post(AppNotification::panelWillShow);
        panel.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        CardRow* row = view->row();
        EXPECT_EQ(view->model().selectedID(), items[0].id);
        EXPECT_EQ(row->scrollOffset(), 0) << "suggestion " << withSuggestion;
        ClipCardView* first = withSuggestion ? row->suggestionCard() : row->cardFor(items[0].id);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->x() + ClipCardView::margin, CardRow::padding) << "suggestion " << withSuggestion;
    }
}

TEST_F(CardRowTest, SelectionCentredWhileHiddenFollowsTheWidthTheRowShowsWith)
{
    const QList<ClipItem> items = world.addClips(numbered(60));
    ClipboardViewModel model(world.environment());
    CardRow row(model, context());
    row.resize(100, int(CardRow::rowHeight));
    model.setSelectedID(items[20].id);
    row.resize(1000, int(CardRow::rowHeight));
    row.show();
    const double centre = *row.cardLeft(items[20].id) + ClipCardView::side / 2;
    EXPECT_DOUBLE_EQ(row.scrollOffset() + 500, centre);

    // Once shown, a change of width leaves where the user scrolled to.
    row.setScrollOffset(3000);
    row.resize(900, int(CardRow::rowHeight));
    EXPECT_EQ(row.scrollOffset(), 3000);
}

} // namespace
