// Every pane and sub-page of the settings window drawn in the light and the dark appearance, with the
// application's own (light) palette left as the desktop gives it: each text, and each control drawing
// a name or a symbol, stands out from the ground right behind it by at least 4.5:1, measured on the
// drawn pixels; and the grounds themselves follow the appearance (no light button in a dark window).
#include "settings/AutofillSettingsPane.h"
#include "settings/DismissedFieldsPage.h"
#include "settings/HistorySettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/RememberedValuesPage.h"
#include "settings/SettingsListGroup.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettingsPane.h"
#include "settings/TagsSettingsPage.h"

#include "SettingsWorld.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace gloamer;
using namespace gloamer::test;

namespace {

double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a widget shows over its ground: the commonest colour of its pixels is the ground (shades a
// style's gradient spreads a face over count as one), and its ink is the pixel standing out most from
// it (stems of text drawn at twice the size reach their full colour).
struct Reading {
    QRgb ground = 0;
    QRgb ink = 0;
    double ratio = 1;
};

std::optional<Reading> read(const QImage& image, const QRect& area)
{
    const QRect box = area.intersected(image.rect());
    if (box.width() < 4 || box.height() < 4)
        return std::nullopt;
    std::map<QRgb, int> counts;
    std::map<QRgb, int> shades;
    const auto shade = [](QRgb c) { return qRgb(qRed(c) & 0xf0, qGreen(c) & 0xf0, qBlue(c) & 0xf0); };
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = image.pixel(x, y) | 0xff000000;
            ++counts[c];
            ++shades[shade(c)];
        }
    int most = 0;
    QRgb commonest = 0;
    for (const auto& [colour, count] : shades)
        if (count > most) {
            most = count;
            commonest = colour;
        }
    Reading r;
    most = 0;
    for (const auto& [colour, count] : counts)
        if (shade(colour) == commonest && count > most) {
            most = count;
            r.ground = colour;
        }
    for (const auto& [colour, count] : counts)
        if (const double c = contrast(colour, r.ground); c > r.ratio) {
            r.ratio = c;
            r.ink = colour;
        }
    return r;
}

// The widgets that draw a text or a named control: labels and buttons with text, and the kit's own
// painted items (sidebar entries, link rows, chord buttons, badges), which carry their name.
bool drawsText(QWidget* widget)
{
    if (qobject_cast<SettingsSwitch*>(widget) || qobject_cast<RemoveButton*>(widget))
        return false; // no text: a switch or a remove glyph
    if (auto* row = qobject_cast<TagRowView*>(widget->parentWidget()); row && row->swatch() == widget)
        return false; // a tag's colour, named for a reader but drawn without text
    if (auto* label = qobject_cast<QLabel*>(widget))
        return !label->text().trimmed().isEmpty();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return !button->text().isEmpty() || !button->accessibleName().isEmpty();
    if (widget->accessibleName().isEmpty())
        return false;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            return false;
    return true;
}

QString describe(QWidget* widget)
{
    QString name = widget->accessibleName();
    if (auto* label = qobject_cast<QLabel*>(widget))
        name = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
        name = button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") + name.left(40) + u'"';
}

struct Shown {
    QString name;
    std::function<void(SettingsView&)> show;
};

class SettingsContrastTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        world.appearance.setColorScheme(GetParam() ? ColorScheme::dark : ColorScheme::light);
        world.env.directory.runningApps = [] {
            return std::vector<RunningAppInfo>{{QStringLiteral("firefox"), QStringLiteral("Firefox"), true},
                {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), true}};
        };
        world.hotKeys.install();
        fill();
    }

    void fill()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const Tag work = world.tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
        world.tags.add(QStringLiteral("Receipts"), QStringLiteral("30d158"));
        for (int i = 0; i < 3; ++i)
            world.store.add(world.clip(QStringLiteral("clip %1").arg(i), now.addSecs(-i * 3600), {work.id}));
        world.suggestions.setEntries({{QStringLiteral("firefox|shop.example.com|lb=Email address|role=email"),
            {{QStringLiteral("ada@example.com"), 7, now.addDays(-1), std::nullopt},
                {QStringLiteral("ada@work.example.com"), 2, now.addDays(-9), true}}}});
        world.suggestions.setBlockedSignatures({QStringLiteral("firefox|news.example.com|ph=Search|role=")});
        world.roles.setRoles(
            {{SemanticRole::email, {RoleValue{QStringLiteral("ada@example.com"), 9, now, {"a", "b"}, {}}}}});
        world.settings.setIgnoredApps({{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")}});
    }

    std::vector<SettingsPaneSection> sections()
    {
        const auto pane = [](const char* id, const char* title, const char* icon, auto make) {
            return SettingsPane{QString::fromLatin1(id), QString::fromLatin1(title), QString::fromLatin1(icon), false,
                [make](const SettingsPaneContext& c) -> QWidget* { return make(c); }};
        };
        return {SettingsPaneSection{QStringLiteral("Clipboard"),
            {pane("history", "History", "clock", [](auto& c) { return new HistorySettingsPane(c); }),
                pane("autofill", "Autofill", "wand.and.stars", [](auto& c) { return new AutofillSettingsPane(c); }),
                pane("privacy", "Privacy", "hand.raised", [](auto& c) { return new PrivacySettingsPane(c); }),
                pane("shortcuts", "Shortcuts", "keyboard", [](auto& c) { return new ShortcutsSettingsPane(c); })}}};
    }

    // The window drawn at twice its size, as a screen with a scale of two shows it.
    static QImage render(QWidget& widget)
    {
        QCoreApplication::processEvents();
        QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        widget.render(&image);
        image.setDevicePixelRatio(1);
        return image;
    }

    // Every text of `root` drawn in `image` (which shows `root` from its top-left corner).
    void measure(QWidget& root, const QImage& image, const QString& where, int& measured)
    {
        const bool dark = GetParam();
        for (QWidget* widget : root.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&root) || !widget->isEnabled() || !drawsText(widget))
                continue;
            if (auto* remove = qobject_cast<RemoveButton*>(widget); remove && !remove->isShown())
                continue;
            QRect area(widget->mapTo(&root, QPoint(0, 0)) * 2, widget->size() * 2);
            // A title beside an icon is read on its own: a bright icon must not pass a dark title.
            if (auto* tool = qobject_cast<QToolButton*>(widget);
                tool && !tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                area.setLeft(area.left() + (tool->iconSize().width() + 6) * 2);
            const auto reading = read(image, area);
            if (!reading)
                continue;
            ++measured;
            EXPECT_GE(reading->ratio, 4.5)
                << where.toStdString() << ": " << describe(widget).toStdString() << " ink "
                << QColor(reading->ink).name().toStdString() << " on " << QColor(reading->ground).name().toStdString();
            const double ground = luminance(reading->ground);
            EXPECT_TRUE(dark ? ground < 0.2 : ground > 0.4)
                << where.toStdString() << ": " << describe(widget).toStdString() << " stands on "
                << QColor(reading->ground).name().toStdString() << " in the " << (dark ? "dark" : "light")
                << " appearance";
        }
    }

    SettingsWorld world;
};

TEST_P(SettingsContrastTest, EveryTextOfEveryPaneStandsOutFromItsGround)
{
    const bool dark = GetParam();
    SettingsView view(world.env, [this] { return sections(); }, {});
    view.resize(760, 600);
    view.show();
    const auto subpage = [](const char* pane, SettingsSubpage (*page)()) {
        return [pane, page](SettingsView& v) {
            v.select(QString::fromLatin1(pane));
            v.openSubpage(page());
        };
    };
    const Shown shown[] = {
        {QStringLiteral("general"), [](SettingsView& v) { v.select(QStringLiteral("general")); }},
        {QStringLiteral("history"), [](SettingsView& v) { v.select(QStringLiteral("history")); }},
        {QStringLiteral("tags"), subpage("history", &TagsSettingsPage::subpage)},
        {QStringLiteral("autofill"), [](SettingsView& v) { v.select(QStringLiteral("autofill")); }},
        {QStringLiteral("remembered"), subpage("autofill", &RememberedValuesPage::subpage)},
        {QStringLiteral("remembered-by-kind"),
            [](SettingsView& v) {
                if (auto* page = qobject_cast<RememberedValuesPage*>(v.shownContent()))
                    page->chooseSegment(RememberedValues::Segment::byKind);
            }},
        {QStringLiteral("dismissed"), subpage("autofill", &DismissedFieldsPage::subpage)},
        {QStringLiteral("privacy"), [](SettingsView& v) { v.select(QStringLiteral("privacy")); }},
        {QStringLiteral("shortcuts"), [](SettingsView& v) { v.select(QStringLiteral("shortcuts")); }},
        {QStringLiteral("advanced"), [](SettingsView& v) { v.select(QStringLiteral("advanced")); }},
    };
    const QString folder = QDir::temp().filePath(QStringLiteral("gloamer-settings-contrast"));
    QDir().mkpath(folder);
    const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const Shown& s : shown) {
        s.show(view);
        const QImage image = render(view);
        image.save(folder + u'/' + s.name + u'-' + scheme + QStringLiteral(".png"));
        int measured = 0;
        measure(view, image, s.name, measured);
        EXPECT_GE(measured, 8) << s.name.toStdString() << ": too few texts found to measure";
    }

    // The menus the panes open: the applications to ignore, and the history's retention.
    view.select(QStringLiteral("privacy"));
    auto* privacy = qobject_cast<PrivacySettingsPane*>(view.shownContent());
    ASSERT_NE(privacy, nullptr);
    QMenu* menu = privacy->addButton()->menu();
    privacy->fillAddMenu(*menu);
    menu->ensurePolished();
    menu->adjustSize();
    const QImage popup = render(*menu);
    popup.save(folder + QStringLiteral("/privacy-menu-") + scheme + QStringLiteral(".png"));
    for (QAction* action : menu->actions()) {
        const auto reading = read(popup, QRect(menu->actionGeometry(action).topLeft() * 2,
                                                 menu->actionGeometry(action).size() * 2));
        ASSERT_TRUE(reading);
        EXPECT_GE(reading->ratio, 4.5) << "menu item " << action->text().toStdString();
        const double ground = luminance(reading->ground);
        EXPECT_TRUE(dark ? ground < 0.2 : ground > 0.4) << "menu item " << action->text().toStdString() << " on "
                                                         << QColor(reading->ground).name().toStdString();
    }
}

// Under the desktop's increased contrast a switch that is off is still told apart from its row: its
// track stands out from the row's ground by 3:1 and more, as a control's state must.
TEST_P(SettingsContrastTest, UnderIncreasedContrastASwitchThatIsOffStandsOutFromItsRow)
{
    world.appearance.setIncreasedContrast(true);
    SettingsView view(world.env, [this] { return sections(); }, {});
    view.resize(760, 600);
    view.show();
    int measured = 0;
    for (const char* pane : {"general", "history", "autofill", "privacy", "shortcuts", "advanced"}) {
        view.select(QString::fromLatin1(pane));
        const QImage image = render(view);
        for (SettingsSwitch* toggle : view.findChildren<SettingsSwitch*>()) {
            if (!toggle->isVisibleTo(&view) || toggle->isChecked() || !toggle->isEnabled())
                continue;
            const QPoint at = toggle->mapTo(&view, QPoint(0, 0)) * 2;
            // The track's far end, clear of the knob at its start, and the row just beside the switch.
            const QRgb track
                = image.pixel(at + QPoint((toggle->width() - SettingsSwitch::ringMargin - 5) * 2, toggle->height()));
            const QRgb row = image.pixel(at + QPoint(-4, toggle->height()));
            ++measured;
            EXPECT_GE(contrast(track, row), 3.0)
                << pane << ": switch \"" << toggle->accessibleName().toStdString() << "\" track "
                << QColor(track).name().toStdString() << " on " << QColor(row).name().toStdString();
        }
    }
    EXPECT_GE(measured, 1) << "no switch that is off found to measure";
}

INSTANTIATE_TEST_SUITE_P(Appearances, SettingsContrastTest, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? std::string("dark") : std::string("light"); });

// A screen reader reaches a list's add row: it is in the accessibility tree as a button with its title.
TEST(SettingsAccessibilityTest, TheAddRowsOfTheListsAreButtonsWithTheirTitles)
{
    SettingsWorld world;
    world.env.directory.runningApps = [] { return std::vector<RunningAppInfo>{}; };
    const auto find = [](QAccessibleInterface* node, const QString& name, auto& self) -> QAccessibleInterface* {
        if (!node)
            return nullptr;
        if (node->text(QAccessible::Name) == name)
            return node;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* found = self(node->child(i), name, self))
                return found;
        return nullptr;
    };
    struct Case {
        const char* title;
        std::function<QWidget*(const SettingsPaneContext&)> make;
    };
    const Case cases[] = {
        {"Add App...", [](const SettingsPaneContext& c) { return new PrivacySettingsPane(c); }},
        {"New Tag", [](const SettingsPaneContext& c) { return new TagsSettingsPage(c); }},
    };
    for (const Case& c : cases) {
        QWidget window;
        QWidget* pane = c.make(world.context());
        pane->setParent(&window);
        window.resize(540, 560);
        pane->resize(540, 560);
        window.show();
        QCoreApplication::processEvents();
        QAccessibleInterface* found
            = find(QAccessible::queryAccessibleInterface(&window), QString::fromLatin1(c.title), find);
        ASSERT_NE(found, nullptr) << c.title << " is not in the accessibility tree";
        const QAccessible::Role role = found->role();
        EXPECT_TRUE(role == QAccessible::PushButton || role == QAccessible::ButtonMenu
            || role == QAccessible::ButtonDropDown)
            << c.title << " role " << int(role);
        EXPECT_TRUE(found->actionInterface() && !found->actionInterface()->actionNames().isEmpty()) << c.title;
    }
}

} // namespace
