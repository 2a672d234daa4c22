#include <gtest/gtest.h>

#include <cctype>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "design/Semantic.h"
#include "design/SettingsHoverButtonStyle.h"
#include "panel/SegmentedControl.h"
#include "panel/TagListView.h"
#include "panel/TagPickerPopover.h"
#include "platform/sim/SimulatedAppearance.h"

using namespace gloamer;

namespace {

Tag tag(const QString& name, const QString& colour = QStringLiteral("5e9eff"))
{
    return Tag{QUuid::createUuid(), name, colour};
}

class TagPickerTest : public ::testing::Test {
protected:
    TagPickerTest()
    {
        picker.onSelectedTagIDsChanged = [this](const QSet<QUuid>& ids) { selected = ids; };
        picker.onMatchModeChanged = [this](MatchMode m) { mode = m; };
        picker.onSearchText = [this](const QString& text) { searches.append(text); };
    }

    void show(const QList<Tag>& tags)
    {
        picker.setAllTags(tags);
        picker.show();
        QApplication::processEvents();
    }

    // The part of `widget` a reader's focus is on, as "role name" with its checked or selected state
    // ("check box Home checked"); empty when none is.
    static QString readerFocus(QWidget* widget)
    {
        QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(widget);
        QAccessibleInterface* part = owner ? owner->focusChild() : nullptr;
        if (!part || part == owner || !part->state().focused)
            return {};
        const QAccessible::State state = part->state();
        QString told = part->role() == QAccessible::CheckBox ? QStringLiteral("check box ") : QStringLiteral("tab ");
        told += part->text(QAccessible::Name);
        if (state.checkable)
            told += state.checked ? QStringLiteral(" checked") : QStringLiteral(" not checked");
        if (state.selectable && state.selected)
            told += QStringLiteral(" selected");
        return told;
    }

    QStringList listed() const
    {
        QStringList names;
        for (const Tag& t : picker.list()->rows())
            names.append(t.name);
        return names;
    }

    SimulatedAppearance appearance;
    TagPickerPopover picker{HeaderContext{&appearance, nullptr, nullptr, nullptr}};
    QSet<QUuid> selected;
    MatchMode mode = MatchMode::any;
    QStringList searches;
};

TEST_F(TagPickerTest, WithoutTagsItOnlySaysHowToMakeOne)
{
    show({});
    EXPECT_TRUE(picker.noTagsLabel()->isVisible());
    EXPECT_EQ(picker.noTagsLabel()->text(), QStringLiteral("No tags yet. Add one from a clip's right-click menu."));
    EXPECT_FALSE(picker.filterField()->isVisible());
    EXPECT_FALSE(picker.listScroller()->isVisible());
    EXPECT_FALSE(picker.literalRow()->isVisible());
    EXPECT_FALSE(picker.matchModeControl()->isVisible());
    picker.submit();
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(searches.isEmpty());
}

TEST_F(TagPickerTest, TheFilterIgnoresCaseAndAccents)
{
    const QList<Tag> tags{tag("Work"), tag("Café"), tag("Home"), tag("cafeteria")};
    show(tags);
    EXPECT_TRUE(picker.filterField()->hasFocus());
    EXPECT_EQ(listed(), (QStringList{"Work", "Café", "Home", "cafeteria"}));
    for (const QString& filter : {QStringLiteral("cafe"), QStringLiteral("CAFE"), QStringLiteral("café")}) {
        picker.filterField()->setText(filter);
        EXPECT_EQ(listed(), (QStringList{"Café", "cafeteria"})) << filter.toStdString();
        EXPECT_FALSE(picker.literalRow()->isVisible());
    }
}

TEST_F(TagPickerTest, ReturnOnABlankFilterTogglesTheFirstTagAndAgainBack)
{
    const Tag work = tag("Work");
    show({work, tag("Home")});
    picker.filterField()->setText(QStringLiteral("  \n "));
    EXPECT_EQ(listed().size(), 2);
    QTest::keyClick(picker.filterField(), Qt::Key_Return);
    EXPECT_EQ(selected, QSet<QUuid>{work.id});
    QTest::keyClick(picker.filterField(), Qt::Key_Return);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(picker.filterField()->text(), QStringLiteral("  \n "));
}

TEST_F(TagPickerTest, NoMatchOffersTheTrimmedTextAsALiteralSearch)
{
    show({tag("Work")});
    picker.filterField()->setText(QStringLiteral("  my notes  "));
    EXPECT_TRUE(picker.literalRow()->isVisible());
    EXPECT_FALSE(picker.listScroller()->isVisible());
    EXPECT_EQ(picker.literalSearchText(), QStringLiteral("#my notes"));
    QTest::keyClick(picker.filterField(), Qt::Key_Return);
    picker.literalRow()->click();
    EXPECT_EQ(searches, (QStringList{"#my notes", "#my notes"}));
}

TEST_F(TagPickerTest, AClickOnASelectedRowDeselectsIt)
{
    const Tag work = tag("Work"), home = tag("Home");
    show({work, home});
    picker.setSelectedTagIDs({home.id});
    const QPoint second = picker.list()->rowRect(1).center().toPoint();
    QTest::mouseClick(picker.list(), Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_TRUE(selected.isEmpty());
    QTest::mouseClick(picker.list(), Qt::LeftButton, Qt::NoModifier, picker.list()->rowRect(0).center().toPoint());
    EXPECT_EQ(selected, QSet<QUuid>{work.id});
}

TEST_F(TagPickerTest, TheListIsAsTallAsItsRowsUpTo220Points)
{
    show({tag("a"), tag("b"), tag("c")});
    EXPECT_EQ(picker.listScroller()->height(), 3 * 26 + 2 * 2);
    QList<Tag> many;
    for (int i = 0; i < 40; ++i)
        many.append(tag(QStringLiteral("tag %1").arg(i)));
    picker.setAllTags(many);
    EXPECT_EQ(picker.listScroller()->height(), 220);
}

TEST_F(TagPickerTest, TheSegmentsChooseTheMatchMode)
{
    show({tag("Work")});
    picker.setMatchMode(MatchMode::any);
    SegmentedControl* segments = picker.matchModeControl();
    QTest::mouseClick(segments, Qt::LeftButton, Qt::NoModifier, segments->segmentRect(1).center().toPoint());
    EXPECT_EQ(mode, MatchMode::all);
    QTest::mouseClick(segments, Qt::LeftButton, Qt::NoModifier, segments->segmentRect(0).center().toPoint());
    EXPECT_EQ(mode, MatchMode::any);
}

// Without a mouse: Tab and Down lead from the filter into the tags, the arrows walk them and Space or
// Return picks the one the keyboard is on; Tab goes on to Any/All, whose arrows choose. A reader's focus
// is on the tag or the choice the keyboard is on, with its state, and the row wears the focus ring.
TEST_F(TagPickerTest, TheKeyboardWalksTheTagsAndTheMatchChoiceAndAReaderFollowsIt)
{
    const Tag work = tag("Work"), home = tag("Home"), errands = tag("Errands");
    show({work, home, errands});
    QApplication::setActiveWindow(&picker);
    ASSERT_TRUE(picker.filterField()->hasFocus());
    TagListView* list = picker.list();
    SegmentedControl* segments = picker.matchModeControl();

    const struct {
        Qt::Key key;
        QWidget* focus;
        const char* told;
        QSet<QUuid> selected;
        MatchMode mode;
    } steps[]{
        {Qt::Key_Down, list, "check box Work not checked", {}, MatchMode::any},
        {Qt::Key_Down, list, "check box Home not checked", {}, MatchMode::any},
        {Qt::Key_Space, list, "check box Home checked", {home.id}, MatchMode::any},
        {Qt::Key_Down, list, "check box Errands not checked", {home.id}, MatchMode::any},
        {Qt::Key_Return, list, "check box Errands checked", {home.id, errands.id}, MatchMode::any},
        {Qt::Key_Up, list, "check box Home checked", {home.id, errands.id}, MatchMode::any},
        {Qt::Key_Enter, list, "check box Home not checked", {errands.id}, MatchMode::any},
        {Qt::Key_Tab, segments, "tab Any selected", {errands.id}, MatchMode::any},
        {Qt::Key_Right, segments, "tab All selected", {errands.id}, MatchMode::all},
        {Qt::Key_Left, segments, "tab Any selected", {errands.id}, MatchMode::any},
        {Qt::Key_Backtab, list, "check box Home not checked", {errands.id}, MatchMode::any},
        {Qt::Key_Backtab, picker.filterField(), "", {errands.id}, MatchMode::any},
        {Qt::Key_Tab, list, "check box Home not checked", {errands.id}, MatchMode::any},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString() + " to " + step.told);
        QWidget* from = QApplication::focusWidget();
        ASSERT_NE(from, nullptr);
        QTest::keyClick(from, step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
        EXPECT_EQ(readerFocus(step.focus).toStdString(), step.told);
        EXPECT_EQ(selected, step.selected);
        EXPECT_EQ(mode, step.mode);
    }
    // Back in the filter the reader's focus leaves the rows.
    picker.filterField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(readerFocus(list).toStdString(), "");
}

// The list answers the keys a list does: Up on the first tag goes back to the filter, a typed letter
// (capital, or without its accent, alike) goes to the next tag it starts, round to the top, and the page
// keys move by the rows shown. The tag the keyboard lands on is in view and is a reader's focus; no
// key of these picks a tag or types into the filter.
TEST_F(TagPickerTest, TheTagListAnswersTheKeysOfAList)
{
    QList<Tag> tags;
    for (const char* name : {"Apple", "Banana", "Cherry", "Date", "\u00C9clair", "Fig", "Grape", "Honeydew", "Kiwi",
             "Lemon", "Mango", "Melon", "Nectarine", "Olive"})
        tags.append(tag(QString::fromUtf8(name)));
    show(tags);
    QApplication::setActiveWindow(&picker);
    ASSERT_TRUE(picker.filterField()->hasFocus());
    TagListView* list = picker.list();
    QLineEdit* filter = picker.filterField();
    // 220 points show seven rows of 26 with 2 between.
    ASSERT_EQ(picker.listScroller()->height(), 220);

    const struct {
        Qt::Key key;
        char letter; // typed instead of `key` when set
        QWidget* focus;
        const char* told;
    } steps[]{
        {Qt::Key_Down, 0, list, "check box Apple not checked"},
        {Qt::Key_Up, 0, filter, ""},
        {Qt::Key_Down, 0, list, "check box Apple not checked"},
        {Qt::Key_PageDown, 0, list, "check box Honeydew not checked"},
        {Qt::Key_PageDown, 0, list, "check box Olive not checked"},
        {Qt::Key_PageDown, 0, list, "check box Olive not checked"},
        {Qt::Key_PageUp, 0, list, "check box Grape not checked"},
        {Qt::Key_PageUp, 0, list, "check box Apple not checked"},
        {Qt::Key_M, 'm', list, "check box Mango not checked"},
        {Qt::Key_M, 'M', list, "check box Melon not checked"},
        {Qt::Key_M, 'm', list, "check box Mango not checked"},
        {Qt::Key_E, 'e', list, "check box \u00C9clair not checked"},
        {Qt::Key_Z, 'z', list, "check box \u00C9clair not checked"},
        {Qt::Key_O, 'o', list, "check box Olive not checked"},
        {Qt::Key_A, 'a', list, "check box Apple not checked"},
        {Qt::Key_Up, 0, filter, ""},
    };
    for (const auto& step : steps) {
        const std::string pressed
            = step.letter ? std::string(1, step.letter) : QKeySequence(step.key).toString().toStdString();
        SCOPED_TRACE(pressed + " to " + step.told);
        QWidget* from = QApplication::focusWidget();
        ASSERT_NE(from, nullptr);
        if (step.letter)
            QTest::keyClick(from, step.letter, std::isupper(step.letter) ? Qt::ShiftModifier : Qt::NoModifier);
        else
            QTest::keyClick(from, step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
        EXPECT_EQ(readerFocus(list).toStdString(), step.told);
        if (step.focus == list) {
            ASSERT_TRUE(list->currentRow());
            const QRect row = list->rowRect(*list->currentRow()).toAlignedRect();
            EXPECT_EQ(list->visibleRegion().intersected(row).boundingRect(), row) << "the tag in view";
        }
        EXPECT_TRUE(selected.isEmpty());
        EXPECT_EQ(filter->text(), QString());
    }
}

// Up from the list gives the filter back as it was left: the next letter adds to what was typed.
TEST_F(TagPickerTest, BackUpInTheFilterTheTypingGoesOn)
{
    show({tag("Mango"), tag("Melon"), tag("Work")});
    QApplication::setActiveWindow(&picker);
    QLineEdit* filter = picker.filterField();
    ASSERT_TRUE(filter->hasFocus());
    QTest::keyClicks(filter, QStringLiteral("m"));
    QTest::keyClick(filter, Qt::Key_Down);
    ASSERT_TRUE(picker.list()->hasFocus());
    QTest::keyClick(picker.list(), Qt::Key_Up);
    ASSERT_TRUE(filter->hasFocus());
    QTest::keyClicks(filter, QStringLiteral("e"));
    EXPECT_EQ(filter->text(), QStringLiteral("me"));
}

// The row the keyboard is on wears the accent ring, only while the list has the keyboard.
TEST_F(TagPickerTest, TheTagTheKeyboardIsOnWearsTheFocusRing)
{
    show({tag("Work"), tag("Home")});
    QApplication::setActiveWindow(&picker);
    TagListView* list = picker.list();
    const QColor ring = Semantic::accentFill.color(appearance.current());
    const auto ringedAt = [&](qsizetype row) {
        const QImage image = list->grab().toImage();
        const QRectF frame = list->rowRect(row);
        int count = 0;
        for (int x = int(frame.left() + 10); x < int(frame.right() - 10); ++x)
            for (int dy = 0; dy <= 2; ++dy) {
                const QColor pixel = image.pixelColor(x, int(frame.top()) + dy);
                if (std::abs(pixel.red() - ring.red()) < 40 && std::abs(pixel.green() - ring.green()) < 40
                    && std::abs(pixel.blue() - ring.blue()) < 40)
                    ++count;
            }
        return count > 10;
    };
    EXPECT_FALSE(ringedAt(0));
    QTest::keyClick(picker.filterField(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_TRUE(ringedAt(0));
    EXPECT_FALSE(ringedAt(1));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(ringedAt(0));
    EXPECT_TRUE(ringedAt(1));
    picker.filterField()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ringedAt(1));
}

} // namespace
