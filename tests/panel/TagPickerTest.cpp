#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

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

} // namespace
