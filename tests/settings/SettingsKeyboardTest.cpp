#include "settings/AutofillSettingsPane.h"
#include "settings/DismissedFieldsPage.h"
#include "settings/HistorySettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/SettingsListGroup.h"
#include "settings/RememberedValuesPage.h"
#include "settings/SettingsPanel.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettingsPane.h"
#include "settings/TagsSettingsPage.h"

#include "ClipboardPanes.h"
#include "SettingsWorld.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// The settings window as the program builds it: the panel at its own size around the view, with the
// clipboard module's four panes, shown and holding the keyboard.
class SettingsKeyboardTest : public ::testing::Test {
protected:
    SettingsWorld world;
    SettingsPanel panel;
    SettingsView* view = nullptr;

    void SetUp() override
    {
        view = new SettingsView(world.env, [] { return clipboardSections(); }, [] {});
        panel.setContent(view);
        panel.resize(760, 600);
        panel.show();
        QApplication::setActiveWindow(&panel);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        panel.setFocus();
    }

    // From the window itself, presses Tab on whatever holds the keyboard until the focus comes back to
    // the first control it stopped at; those controls, in order.
    std::vector<QWidget*> tabAround()
    {
        // A sidebar entry put in when the selection moves shows at the next turn of the event loop.
        QApplication::processEvents();
        panel.setFocus();
        std::vector<QWidget*> stops;
        for (int i = 0; i < 200; ++i) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &panel;
            QTest::keyClick(target, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || (!stops.empty() && now == stops.front()))
                break;
            stops.push_back(now);
        }
        return stops;
    }

    QRect onPanel(const QWidget* widget) const { return QRect(widget->mapTo(&panel, QPoint(0, 0)), widget->size()); }
    bool inSidebar(const QWidget* widget) const { return widget->objectName().startsWith(u"sidebar:"); }

    // Where the stops stand, as a person would read them off the screen: each sidebar entry, then the
    // content's controls by line.
    std::vector<std::string> describe(const std::vector<QWidget*>& stops) const
    {
        std::vector<std::string> names;
        for (QWidget* stop : stops)
            names.push_back(QStringLiteral("%1 '%2' at %3,%4")
                                .arg(QString::fromLatin1(stop->metaObject()->className()), stop->accessibleName())
                                .arg(onPanel(stop).x())
                                .arg(onPanel(stop).y())
                                .toStdString());
        return names;
    }
};

TEST_F(SettingsKeyboardTest, TabFollowsTheScreenTheSameBeforeAndAfterPaneChanges)
{
    const std::vector<QWidget*> first = tabAround();
    ASSERT_GE(first.size(), 6u);
    // Sidebar entries first, top to bottom, then the content top to bottom and along a line left to right.
    std::size_t index = 0;
    for (; index < first.size() && inSidebar(first[index]); ++index)
        if (index > 0)
            EXPECT_GT(onPanel(first[index]).y(), onPanel(first[index - 1]).y()) << describe(first)[index];
    EXPECT_EQ(index, 6u) << "every sidebar entry, before the content";
    for (std::size_t i = index; i < first.size(); ++i) {
        EXPECT_FALSE(inSidebar(first[i])) << describe(first)[i];
        if (i > index) {
            const QRect before = onPanel(first[i - 1]);
            const QRect now = onPanel(first[i]);
            const bool sameLine = now.center().y() >= before.top() && now.center().y() <= before.bottom();
            EXPECT_TRUE(sameLine ? now.left() > before.left() : now.top() > before.top())
                << describe(first)[i - 1] << " then " << describe(first)[i];
        }
    }

    // Every pane visited, then General again: the same stops in the same order.
    for (const char* pane : {"history", "autofill", "privacy", "shortcuts", "advanced", "general"}) {
        view->select(QString::fromLatin1(pane));
        const std::vector<QWidget*> stops = tabAround();
        ASSERT_FALSE(stops.empty()) << pane;
        for (std::size_t i = 0; i < 6 && i < stops.size(); ++i)
            EXPECT_TRUE(inSidebar(stops[i])) << pane << ": " << describe(stops)[i];
    }
    EXPECT_EQ(describe(tabAround()), describe(first));
}

// Space, Return or Enter on a sidebar entry shows its pane and leaves the keyboard on that entry, so
// the next Tab goes on from there.
TEST_F(SettingsKeyboardTest, ChoosingAPaneWithTheKeyboardKeepsTheFocusOnItsEntry)
{
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        for (const char* pane : {"privacy", "history", "advanced", "general"}) {
            // A replaced entry lingers, hidden, until the event loop deletes it.
            QWidget* entry = nullptr;
            for (QWidget* each : panel.findChildren<QWidget*>(QStringLiteral("sidebar:") + QString::fromLatin1(pane)))
                if (each->isVisible())
                    entry = each;
            ASSERT_NE(entry, nullptr) << pane;
            entry->setFocus(Qt::TabFocusReason);
            QTest::keyClick(entry, key);
            QApplication::processEvents();
            EXPECT_EQ(view->shownPaneID(), QString::fromLatin1(pane));
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << pane;
            EXPECT_EQ(focused->objectName(), QStringLiteral("sidebar:") + QString::fromLatin1(pane))
                << "the keyboard went to " << describe({focused}).front();
        }
    }
}

// Space on a switch flips it and leaves the keyboard on it, in every pane: a pane built anew from its
// stores still has the switch under the keyboard, now in its new state, and the pane stays on show.
TEST_F(SettingsKeyboardTest, SpaceOnEverySwitchFlipsItAndKeepsTheKeyboardOnIt)
{
    int switches = 0;
    for (const char* pane : {"general", "history", "autofill", "privacy", "advanced"}) {
        view->select(QString::fromLatin1(pane));
        QApplication::processEvents();
        QStringList names;
        for (const SettingsSwitch* each : view->shownContent()->findChildren<SettingsSwitch*>())
            if (each->isVisible() && each->isEnabled())
                names << each->accessibleName();
        for (const QString& name : names) {
            SCOPED_TRACE((QString::fromLatin1(pane) + u' ' + name).toStdString());
            const auto shown = [&]() -> SettingsSwitch* {
                for (SettingsSwitch* each : view->shownContent()->findChildren<SettingsSwitch*>())
                    if (each->isVisible() && each->accessibleName() == name)
                        return each;
                return nullptr;
            };
            SettingsSwitch* before = shown();
            ASSERT_NE(before, nullptr);
            const bool wasOn = before->isChecked();
            before->setFocus(Qt::TabFocusReason);
            QTest::keyClick(before, Qt::Key_Space);
            // Some panes build themselves anew on the next turn.
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_EQ(view->shownPaneID(), QString::fromLatin1(pane));
            auto* focused = qobject_cast<SettingsSwitch*>(QApplication::focusWidget());
            ASSERT_NE(focused, nullptr) << "the keyboard went to "
                                        << (QApplication::focusWidget() ? describe({QApplication::focusWidget()}).front()
                                                                        : std::string("nothing"));
            EXPECT_EQ(focused->accessibleName(), name);
            EXPECT_EQ(focused, shown());
            // The desktop refuses "Open at login" here: the switch stays off.
            if (name != QLatin1String("Open at login"))
                EXPECT_NE(focused->isChecked(), wasOn);
            ++switches;
        }
    }
    EXPECT_GE(switches, 5);
}

// A long list of remembered values, only part of it in view: the keyboard walks every row in the
// order of the list, scrolling as it goes, a reader meets the rows in the order they are drawn, and
// forgetting a value leaves the keyboard on the row that took its place.
class RememberedValuesKeysTest : public SettingsKeyboardTest {
protected:
    static constexpr int valueCount = 14;

    void SetUp() override
    {
        QHash<QString, QList<FieldSuggestion>> entries;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Ranked by uses: value01 first.
        for (int i = 1; i <= valueCount; ++i)
            entries[QStringLiteral("app|host|id=f%1|").arg(i)]
                = {{QStringLiteral("value%1").arg(i, 2, 10, QLatin1Char('0')), 100 - i, now, {}}};
        world.suggestions.setEntries(entries);
        SettingsKeyboardTest::SetUp();
        view->select(QStringLiteral("autofill"));
        view->openSubpage(RememberedValuesPage::subpage());
        QApplication::processEvents();
        list = panel.findChild<SettingsListGroup*>();
        ASSERT_NE(list, nullptr);
        ASSERT_LT(int(list->visibleItems().size()), valueCount) << "the list must scroll for this test";
    }

    // The value whose forget button holds the keyboard, or "" when the keyboard is elsewhere.
    static QString focusedValue()
    {
        QWidget* focused = QApplication::focusWidget();
        const QString name = focused ? focused->accessibleName() : QString();
        return name.startsWith(u"Forget value") ? name.section(u',', 0, 0).mid(7) : QString();
    }

    QAbstractButton* forgetButton(const QString& value) const
    {
        for (SettingsListItem* item : list->visibleItems())
            for (auto* button : item->findChildren<QAbstractButton*>())
                if (const QString name = button->accessibleName(); name == QStringLiteral("Forget ") + value
                    || name.startsWith(QStringLiteral("Forget ") + value + u','))
                    return button;
        return nullptr;
    }

    // The rows as a reader finds them, the entries of the list, in the order it is told them.
    std::vector<int> rowsAsRead() const
    {
        std::vector<int> tops;
        QAccessibleInterface* entries = QAccessible::queryAccessibleInterface(list);
        for (int i = 0; entries && i < entries->childCount(); ++i) {
            QAccessibleInterface* child = entries->child(i);
            if (child && !child->state().invisible)
                tops.push_back(child->rect().top());
        }
        return tops;
    }

    static QString value(int i) { return QStringLiteral("value%1").arg(i, 2, 10, QLatin1Char('0')); }

    SettingsListGroup* list = nullptr;
};

TEST_F(RememberedValuesKeysTest, TabAndTheArrowsWalkEveryRowInListOrder)
{
    struct Walk {
        Qt::Key forward;
        Qt::Key back;
    };
    for (const Walk walk : {Walk{Qt::Key_Tab, Qt::Key_Backtab}, Walk{Qt::Key_Down, Qt::Key_Up}}) {
        SCOPED_TRACE(QKeySequence(walk.forward).toString().toStdString());
        list->verticalScrollBar()->setValue(0);
        QAbstractButton* first = forgetButton(value(1));
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        for (int i = 2; i <= valueCount; ++i) {
            QTest::keyClick(QApplication::focusWidget(), walk.forward);
            ASSERT_EQ(focusedValue(), value(i)) << "after " << value(i - 1).toStdString();
            EXPECT_TRUE(QApplication::focusWidget()->isVisible());
            const std::vector<int> tops = rowsAsRead();
            EXPECT_TRUE(std::ranges::is_sorted(tops)) << "a reader meets the rows out of screen order";
        }
        for (int i = valueCount - 1; i >= 1; --i) {
            QTest::keyClick(QApplication::focusWidget(), walk.back);
            ASSERT_EQ(focusedValue(), value(i)) << "back from " << value(i + 1).toStdString();
        }
    }
    // Past the last row, Tab leaves the list for the buttons under it.
    forgetButton(value(1))->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < valueCount; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focusedValue(), value(valueCount));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* after = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_NE(after, nullptr) << describe({QApplication::focusWidget()}).front();
    EXPECT_EQ(after->text(), QStringLiteral("Clear All..."));
}

TEST_F(RememberedValuesKeysTest, ForgettingAValueLeavesTheKeyboardOnTheNextRow)
{
    QAbstractButton* third = forgetButton(value(3));
    ASSERT_NE(third, nullptr);
    third->setFocus(Qt::TabFocusReason);
    QTest::keyClick(third, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(forgetButton(value(3)), nullptr) << "the value was not forgotten";
    EXPECT_EQ(focusedValue(), value(4)) << "the keyboard went to "
                                        << (QApplication::focusWidget()
                                                   ? describe({QApplication::focusWidget()}).front()
                                                   : std::string("nothing"));
    // The last row forgotten: the keyboard goes to the row above it.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QAbstractButton* last = forgetButton(value(valueCount));
    ASSERT_NE(last, nullptr);
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(focusedValue(), value(valueCount - 1));
}

TEST_F(SettingsKeyboardTest, AnEmptyListIsNoTabStop)
{
    world.settings.setIgnoredApps({});
    view->select(QStringLiteral("privacy"));
    const std::vector<QWidget*> stops = tabAround();
    EXPECT_EQ(std::ranges::count_if(stops, [](QWidget* w) { return qobject_cast<SettingsListGroup*>(w) != nullptr; }), 0)
        << "the empty list of ignored apps took the keyboard";
    EXPECT_EQ(std::ranges::count_if(stops, [](QWidget* w) { return w->accessibleName() == u"Add App..."; }), 1)
        << "its add row did not";
}

// Each place of the window: a pane, or a sub-page opened over its pane.
struct Place {
    const char* pane;
    std::optional<SettingsSubpage> subpage;
};

std::vector<Place> everyPlace()
{
    return {{"general", {}}, {"history", {}}, {"history", TagsSettingsPage::subpage()}, {"autofill", {}},
        {"autofill", RememberedValuesPage::subpage()}, {"autofill", DismissedFieldsPage::subpage()}, {"privacy", {}},
        {"shortcuts", {}}, {"advanced", {}}};
}

// Every control Tab stops at shows that it has the keyboard: the panel drawn with the focus on it
// differs, within its own bounds, from the panel drawn with the focus on the next one. Lists hold rows,
// so their rows' controls are among the stops.
TEST_F(SettingsKeyboardTest, EveryTabStopDrawsAFocusRingInLightAndDark)
{
    QHash<QString, QList<FieldSuggestion>> entries;
    entries[QStringLiteral("app|host|id=a|")] = {{QStringLiteral("one"), 1, QDateTime::currentDateTimeUtc(), {}}};
    world.suggestions.setEntries(entries);
    world.suggestions.setBlockedSignatures({QStringLiteral("app|host|id=b|")});
    world.tags.add(QStringLiteral("errands"), QStringLiteral("#34c759"));
    int checked = 0;
    for (const bool dark : {false, true}) {
        world.appearance.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        for (const Place& place : everyPlace()) {
            view->select(QString::fromLatin1(place.pane));
            if (place.subpage)
                view->openSubpage(*place.subpage);
            const std::string where = std::string(dark ? "dark " : "light ") + place.pane + " "
                + (place.subpage ? place.subpage->id.toStdString() : std::string());
            const std::vector<QWidget*> stops = tabAround();
            ASSERT_GE(stops.size(), 7u) << where;
            for (std::size_t i = 0; i < stops.size(); ++i) {
                QWidget* stop = stops[i];
                stop->setFocus(Qt::TabFocusReason);
                const QImage focused = panel.grab(onPanel(stop)).toImage();
                // The whole window with the ring, for a person to look at.
                if (const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS"); !folder.isEmpty())
                    panel.grab().save(QStringLiteral("%1/settings-focus-%2-%3.png")
                                          .arg(folder, QString::fromStdString(where).simplified().replace(u' ', u'-'))
                                          .arg(i, 2, 10, QLatin1Char('0')));
                stops[(i + 1) % stops.size()]->setFocus(Qt::TabFocusReason);
                const QImage unfocused = panel.grab(onPanel(stop)).toImage();
                EXPECT_NE(focused, unfocused) << where << ": " << describe(stops)[i] << " shows no focus";
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// Shrunk as far as the window manager is allowed to (the window's own minimum), no pane has two
// controls or texts drawn over each other or cut by the content's edge.
TEST_F(SettingsKeyboardTest, AtItsSmallestSizeNoPaneOverlapsOrCutsItsRows)
{
    panel.layout()->activate();
    panel.resize(panel.minimumSize().expandedTo(QSize(1, 1)));
    for (const char* pane : {"general", "history", "autofill", "privacy", "shortcuts", "advanced"}) {
        view->select(QString::fromLatin1(pane));
        panel.layout()->activate();
        QApplication::processEvents();
        QWidget* content = view->shownContent();
        ASSERT_NE(content, nullptr);
        std::vector<QWidget*> leaves;
        for (QWidget* widget : content->findChildren<QWidget*>())
            if (widget->isVisible() && !widget->findChild<QWidget*>() && widget->width() > 0)
                leaves.push_back(widget);
        // What the window is too short for scrolls into sight; the pane itself is never squeezed.
        const QRect shown = QRect(content->mapTo(&panel, QPoint(0, 0)), content->size());
        EXPECT_GE(content->height(), content->minimumSizeHint().height()) << pane;
        for (QWidget* leaf : leaves) {
            const QRect box = onPanel(leaf);
            EXPECT_TRUE(shown.contains(box)) << pane << ": " << describe({leaf}).front() << " is cut";
            for (QWidget* other : leaves)
                if (other < leaf && !other->isAncestorOf(leaf) && !leaf->isAncestorOf(other))
                    EXPECT_FALSE(box.intersects(onPanel(other)))
                        << pane << ": " << describe({leaf}).front() << " over "
                        << describe({other}).front();
        }
    }
}

} // namespace
