#include "AccessibleTree.h"
#include "CaptureHarness.h"
#include "OrcaReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace gloamer::test {
namespace {

// The real program's panel on the X display: shown by its hot key, fed by a copy made while it is
// open, and a card dragged out of it onto another client.
class PanelAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("xdotool", "xclip");
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
        QDir().mkpath(home.path() + QStringLiteral("/run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        app.process.setProcessEnvironment(environment);
        ASSERT_TRUE(app.start(binary, {}));
        ASSERT_TRUE(waitFor(
            [&] {
                const QString probe
                    = QStringLiteral("readiness probe ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
                copyText(probe);
                return bool(waitFor([&] { return captured(probe); }, "the probe in the history", 500));
            },
            "the program capturing a copy", 15000));
    }

    void TearDown() override
    {
        clipOwner.stop();
        target.stop();
        if (app.process.state() != QProcess::NotRunning) {
            app.process.terminate();
            if (!app.process.waitForFinished(3000))
                app.stop();
        }
    }

    void copyText(const QString& text)
    {
        clipOwner.stop();
        ASSERT_TRUE(clipOwner.start(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                QStringLiteral("-i")}));
        clipOwner.process.write(text.toUtf8());
        clipOwner.process.closeWriteChannel();
    }

    bool captured(const QString& content) const
    {
        QFile file(home.path() + QStringLiteral("/data/Gloamer/history.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonArray clips = QJsonDocument::fromJson(file.readAll()).array();
        return !clips.isEmpty() && clips.first().toObject().value(QStringLiteral("content")).toString() == content;
    }

    // Copies each text in turn, each once the history holds the one before.
    void copyIntoHistory(const QStringList& texts)
    {
        for (const QString& text : texts) {
            ASSERT_NO_FATAL_FAILURE(copyText(text));
            ASSERT_TRUE(waitFor([&] { return captured(text); }, "the copy in the history"));
        }
    }

    // Waits until what `grab` takes of the screen has looked the same for a third of a second (slides and
    // fades are over); `image` is then that look.
    static testing::AssertionResult settled(const std::function<QImage()>& grab, QImage& image)
    {
        QElapsedTimer unchanged;
        unchanged.start();
        image = grab();
        return waitFor(
            [&] {
                const QImage now = grab();
                if (now != image) {
                    image = now;
                    unchanged.restart();
                }
                return unchanged.elapsed() > 330;
            },
            "the panel looking the same for a third of a second");
    }

    // Waits until the reader finds the program on its bus, then opens the panel with its chord.
    void openPanelFor(AccessibleApp& reader)
    {
        ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the reader's bus", 15000));
        xdotool({"key", "--clearmodifiers", "super+d"});
    }

    QString binary;
    QTemporaryDir home;
    ClientProcess app;
    ClientProcess clipOwner;
    ClientProcess target;
};

TEST_F(PanelAppTest, HotKeyShowsTheCardsACopyWhileOpenLeadsAndACardDragsIntoAnotherClient)
{
    ASSERT_TRUE(target.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 10000));
    std::optional<QRect> targetFrame = windowFrame(target.process.processId());
    ASSERT_TRUE(targetFrame);

    xdotool({"key", "--clearmodifiers", "super+d"});
    std::optional<QRect> panel;
    ASSERT_TRUE(
        waitFor([&] { return (panel = windowFrame(app.process.processId())).has_value(); }, "the panel showing"));

    const auto grabPanel = [&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*panel); };
    QImage before;
    ASSERT_TRUE(settled(grabPanel, before));
    const QString copied
        = QStringLiteral("copied while open ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    copyText(copied);
    ASSERT_TRUE(waitFor([&] { return captured(copied); }, "the copy made while the panel is open in the history"));
    // The new first card has been painted once the panel looks different.
    QImage panelShot;
    ASSERT_TRUE(waitFor([&] { return grabPanel() != before; }, "the panel repainting with the new card"));
    ASSERT_TRUE(settled(grabPanel, panelShot));

    // The panel as the user sees it; kept when GLOAMER_SCREENSHOTS names a folder.
    const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/panel-xvfb.png"));
    // Cards are drawn: the row area holds light card fills and dark text, not one flat colour.
    QSet<QRgb> colours;
    for (int x = 0; x < std::min(panelShot.width(), 600); x += 3)
        colours.insert(panelShot.pixel(x, std::min(panelShot.height() - 1, 17 + 30 + 18 + 14 + 60)));
    EXPECT_GT(colours.size(), 5);

    // The first card (the copy just made) dragged in small steps, as XDND needs, onto the line edit.
    const QPoint from(panel->x() + 18 + 14 + 94, panel->y() + 17 + 30 + 18 + 14 + 94);
    const QPoint to = targetFrame->center();
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    xdotool({"mousedown", "1"});
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        // XDND finds the drop target only through motion events that arrive over some time.
        QEventLoop pace;
        QTimer::singleShot(40, &pace, &QEventLoop::quit);
        pace.exec();
    }
    // The drop counts only once the target has answered the drag's position: linger there a little,
    // which a loaded machine needs.
    for (int i = 0; i < 6; ++i) {
        xdotool({"mousemove", QString::number(to.x() + i % 2), QString::number(to.y())});
        QEventLoop pace;
        QTimer::singleShot(80, &pace, &QEventLoop::quit);
        pace.exec();
    }
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:") + copied, 5000)) << target.lines.join(u'|').toStdString();
}

// The panel as a screen reader reads it over the accessibility bus: the search field, the folder pills
// (a folder made through them), the cards and the new-folder alert; every control named, no two alike
// in one list, the folder shown and the card chosen selected; then the chosen card's menu and the tag
// filter, each a window of its own in the tree while it is open.
TEST_F(PanelAppTest, AReaderIsToldWhatEachPartOfThePanelIsAndWhichIsChosen)
{
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({"first clip for the reader", "second clip for the reader"}));
    AccessibleApp reader(app.process.processId());
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    const QString panelName = QStringLiteral("Gloamer");
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            return findNode(nodes, QString(), QStringLiteral("second clip for the reader"), true).has_value();
        },
        "the panel's cards on the reader's bus", 10000))
        << describeTree(reader.showing()).toStdString();

    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::vector<AccessibleNode> all = reader.showing();
        EXPECT_EQ(readerFaults(all).join(u'\n').toStdString(), std::string()) << describeTree(all).toStdString();
    };
    check("the panel");
    nodes = reader.showingIn(panelName);
    EXPECT_TRUE(findNode(nodes, QStringLiteral("text"), QStringLiteral("Search"))) << describeTree(nodes).toStdString();
    const auto history = findNode(nodes, QStringLiteral("page tab"), QStringLiteral("Clipboard History"));
    ASSERT_TRUE(history) << describeTree(nodes).toStdString();
    EXPECT_TRUE(history->has(QStringLiteral("selected")));
    const auto card = findNode(nodes, QStringLiteral("list item"), QStringLiteral("second clip for the reader"), true);
    ASSERT_TRUE(card) << describeTree(nodes).toStdString();

    // A folder, made through the pills' own button and its alert.
    const auto add = findNode(nodes, QStringLiteral("push button"), QStringLiteral("New folder"));
    ASSERT_TRUE(add) << describeTree(nodes).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*add));
    std::optional<AccessibleNode> alert;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const AccessibleNode& node : reader.showing())
                if (node.parent < 0 && node.role == QLatin1String("dialog"))
                    alert = node;
            return alert.has_value();
        },
        "the new-folder alert"))
        << describeTree(reader.showing()).toStdString();
    check("the new-folder alert");
    xdotool({"type", "--delay", "20", "Reading list"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            return findNode(nodes, QStringLiteral("page tab"), QStringLiteral("Reading list")).has_value();
        },
        "the folder's pill"))
        << describeTree(reader.showing()).toStdString();
    const auto folder = findNode(nodes, QStringLiteral("page tab"), QStringLiteral("Reading list"));
    ASSERT_TRUE(AccessibleApp::press(*folder));
    EXPECT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            const auto shown = findNode(nodes, QStringLiteral("page tab"), QStringLiteral("Reading list"));
            return shown && shown->has(QStringLiteral("selected"));
        },
        "the folder's pill selected"))
        << describeTree(nodes).toStdString();
    ASSERT_TRUE(
        AccessibleApp::press(*findNode(nodes, QStringLiteral("page tab"), QStringLiteral("Clipboard History"))));
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            return findNode(nodes, QStringLiteral("list item"), QStringLiteral("second clip for the reader"), true)
                .has_value();
        },
        "the history's cards again"));
    check("the panel with a folder");

    // The chosen card.
    xdotool({"key", "Down"});
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            for (const AccessibleNode& node : nodes)
                if (node.role == QLatin1String("list item") && node.has(QStringLiteral("selected")))
                    return true;
            return false;
        },
        "a card selected"))
        << describeTree(nodes).toStdString();

    // The chosen card opened for editing with Space: both fields named, and the keyboard in the clip's
    // text itself, not in a nameless part of it.
    xdotool({"key", "space"});
    EXPECT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            const auto text = findNode(nodes, QStringLiteral("text"), QStringLiteral("Clip text"));
            return text && text->has(QStringLiteral("focused"));
        },
        "the clip's text named and focused"))
        << describeTree(nodes).toStdString();
    EXPECT_TRUE(findNode(nodes, QStringLiteral("text"), QStringLiteral("Title"))) << describeTree(nodes).toStdString();
    QStringList focusedNodes;
    for (const AccessibleNode& node : nodes)
        if (node.parent >= 0 && node.has(QStringLiteral("focused")))
            focusedNodes << node.label();
    EXPECT_EQ(focusedNodes.join(u',').toStdString(), "text 'Clip text'") << describeTree(nodes).toStdString();
    check("a card being edited");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            return !findNode(nodes, QStringLiteral("text"), QStringLiteral("Clip text")) && !nodes.empty();
        },
        "the card's editor closed"))
        << describeTree(nodes).toStdString();

    // The chosen card's menu, opened with the Menu key: a menu of its own in the tree, its entries named.
    std::vector<AccessibleNode> all;
    const auto topWindow = [&](const QString& role, const QString& name) -> std::optional<AccessibleNode> {
        all = reader.showing();
        for (const AccessibleNode& node : all)
            if (node.parent < 0 && node.role == role && (name.isNull() || node.name == name))
                return node;
        return std::nullopt;
    };
    const auto entries = [&](const AccessibleNode& menu) {
        QStringList names;
        for (const AccessibleNode& node : all)
            if (node.parent >= 0 && all[std::size_t(node.parent)].handle == menu.handle
                && node.role.endsWith(QLatin1String("menu item")))
                names << node.name;
        return names;
    };
    const auto focused = [&](const QString& name) {
        const auto node = findNode(reader.showing(), QString(), name);
        return node && node->has(QStringLiteral("focused"));
    };
    xdotool({"key", "Menu"});
    std::optional<AccessibleNode> menu;
    ASSERT_TRUE(waitFor([&] { return bool(menu = topWindow(QStringLiteral("popup menu"), QString())); },
        "the card's menu on the reader's bus"))
        << describeTree(all).toStdString();
    check("the card's menu");
    EXPECT_EQ(entries(*menu).join(u',').toStdString(), "Paste,Copy,Tags,Edit,Mark as Secret,Delete")
        << describeTree(all).toStdString();
    // Down to "Tags", its submenu open under the entry, and "New Tag..." chosen there.
    for (int i = 0; i < 6 && !focused(QStringLiteral("Tags")); ++i) {
        xdotool({"key", "Down"});
        waitFor([&] { return focused(QStringLiteral("Tags")); }, "the entry after", 1000);
    }
    ASSERT_TRUE(focused(QStringLiteral("Tags"))) << describeTree(reader.showing()).toStdString();
    xdotool({"key", "Right"});
    ASSERT_TRUE(waitFor([&] { return focused(QStringLiteral("New Tag...")); }, "the Tags submenu, New Tag chosen"))
        << describeTree(reader.showing()).toStdString();
    check("the card's Tags submenu");
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor(
        [&] { return bool(topWindow(QStringLiteral("dialog"), QStringLiteral("New Tag"))); }, "the new-tag alert"))
        << describeTree(all).toStdString();
    xdotool({"type", "--delay", "20", "Work"});
    xdotool({"key", "Return"});

    // The tag filter: a dialog of its own, its field named, each tag a check box telling whether it
    // filters the cards.
    nodes = reader.showingIn(panelName);
    const auto filter = findNode(nodes, QStringLiteral("push button"), QStringLiteral("Filter by tags"));
    ASSERT_TRUE(filter) << describeTree(nodes).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*filter));
    ASSERT_TRUE(waitFor([&] { return bool(topWindow(QStringLiteral("dialog"), QStringLiteral("Filter by tags"))); },
        "the tag filter on the reader's bus"))
        << describeTree(all).toStdString();
    check("the tag filter");
    nodes = reader.showingIn(QStringLiteral("Filter by tags"));
    EXPECT_TRUE(findNode(nodes, QStringLiteral("text"), QStringLiteral("Filter tags")))
        << describeTree(nodes).toStdString();
    auto work = findNode(nodes, QStringLiteral("check box"), QStringLiteral("Work"));
    ASSERT_TRUE(work) << describeTree(nodes).toStdString();
    EXPECT_FALSE(work->has(QStringLiteral("checked")));
    ASSERT_TRUE(AccessibleApp::press(*work));
    EXPECT_TRUE(waitFor(
        [&] {
            work = findNode(reader.showingIn(QStringLiteral("Filter by tags")), QStringLiteral("check box"),
                QStringLiteral("Work"));
            return work && work->has(QStringLiteral("checked"));
        },
        "the tag checked in the filter"));
    // The filter holds only the card that was tagged.
    EXPECT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            return findNode(nodes, QStringLiteral("list item"), QStringLiteral("second clip for the reader"), true)
                && !findNode(nodes, QStringLiteral("list item"), QStringLiteral("first clip for the reader"), true);
        },
        "only the tagged card"))
        << describeTree(nodes).toStdString();

    // Whether a card needs any or all of the chosen tags: a choice of two, the one in force selected,
    // and the other chosen by pressing it.
    const auto matchChoice = [&](const QString& name) {
        const std::vector<AccessibleNode> shown = reader.showingIn(QStringLiteral("Filter by tags"));
        const auto choice = findNode(shown, QStringLiteral("page tab"), name);
        const bool inMatch = choice && choice->parent >= 0
            && shown[std::size_t(choice->parent)].role == QLatin1String("page tab list")
            && shown[std::size_t(choice->parent)].name == QLatin1String("Match");
        return inMatch ? choice : std::nullopt;
    };
    const auto any = matchChoice(QStringLiteral("Any"));
    ASSERT_TRUE(any) << describeTree(reader.showingIn(QStringLiteral("Filter by tags"))).toStdString();
    EXPECT_TRUE(any->has(QStringLiteral("selected")));
    const auto allTags = matchChoice(QStringLiteral("All"));
    ASSERT_TRUE(allTags);
    EXPECT_FALSE(allTags->has(QStringLiteral("selected")));
    ASSERT_TRUE(AccessibleApp::press(*allTags));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto chosen = matchChoice(QStringLiteral("All"));
            const auto other = matchChoice(QStringLiteral("Any"));
            return chosen && chosen->has(QStringLiteral("selected")) && other
                && !other->has(QStringLiteral("selected"));
        },
        "All chosen"))
        << describeTree(reader.showingIn(QStringLiteral("Filter by tags"))).toStdString();
    check("the tag filter matching all tags");
}

// A card being edited, with a text longer than its field and a tag to toggle: every part a reader can
// land on is named and none is a bare filler, the text's scroll bar says what it scrolls, and each tag
// toggle says whether the clip carries the tag, also after a reader's press.
TEST_F(PanelAppTest, AReaderIsToldWhatACardBeingEditedHolds)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("edited line %1").arg(i);
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({QStringLiteral("a short clip"), lines.join(u'\n')}));
    AccessibleApp reader(app.process.processId());
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    const QString panelName = QStringLiteral("Gloamer");
    std::vector<AccessibleNode> nodes;
    const auto chosenCard = [&] {
        nodes = reader.showingIn(panelName);
        const auto card = findNode(nodes, QStringLiteral("list item"), QStringLiteral("edited line 1"), true);
        return card && card->has(QStringLiteral("selected"));
    };
    ASSERT_TRUE(waitFor(
        [&] {
            return bool(findNode(
                reader.showingIn(panelName), QStringLiteral("list item"), QStringLiteral("edited line 1"), true));
        },
        "the cards on the reader's bus", 10000))
        << describeTree(reader.showing()).toStdString();
    xdotool({"key", "Down"});
    ASSERT_TRUE(waitFor(chosenCard, "the long card chosen")) << describeTree(nodes).toStdString();

    // A tag for the chosen card, from its menu: Tags, then New Tag...
    const auto focused = [&](const QString& name) {
        const auto node = findNode(reader.showing(), QString(), name);
        return node && node->has(QStringLiteral("focused"));
    };
    xdotool({"key", "Menu"});
    for (int i = 0; i < 6 && !focused(QStringLiteral("Tags")); ++i) {
        xdotool({"key", "Down"});
        waitFor([&] { return focused(QStringLiteral("Tags")); }, "the entry after", 1000);
    }
    ASSERT_TRUE(focused(QStringLiteral("Tags"))) << describeTree(reader.showing()).toStdString();
    xdotool({"key", "Right"});
    ASSERT_TRUE(waitFor([&] { return focused(QStringLiteral("New Tag...")); }, "New Tag chosen"));
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor(
        [&] {
            for (const AccessibleNode& node : reader.showing())
                if (node.parent < 0 && node.role == QLatin1String("dialog") && node.name == QLatin1String("New Tag"))
                    return true;
            return false;
        },
        "the new-tag alert"));
    xdotool({"type", "--delay", "20", "Work"});
    xdotool({"key", "Return"});
    const auto tagged = [&] {
        QFile file(home.path() + QStringLiteral("/data/Gloamer/history.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const auto& clip : QJsonDocument::fromJson(file.readAll()).array())
            if (clip.toObject().value(QStringLiteral("content")).toString().startsWith(QLatin1String("edited line 1")))
                return !clip.toObject().value(QStringLiteral("tagIDs")).toArray().isEmpty();
        return false;
    };
    ASSERT_TRUE(waitFor(tagged, "the long card carrying the tag", 10000));

    // The card opened for editing.
    ASSERT_TRUE(waitFor([&] { return !reader.showingIn(panelName).empty(); }, "the panel back"));
    if (!chosenCard()) {
        xdotool({"key", "Down"});
        ASSERT_TRUE(waitFor(chosenCard, "the long card chosen again")) << describeTree(nodes).toStdString();
    }
    xdotool({"key", "space"});
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            const auto text = findNode(nodes, QStringLiteral("text"), QStringLiteral("Clip text"));
            return text && text->has(QStringLiteral("focused"))
                && findNode(nodes, QStringLiteral("scroll bar"), QString(), true);
        },
        "the editor, its text scrolling"))
        << describeTree(nodes).toStdString();
    const std::vector<AccessibleNode> all = reader.showing();
    EXPECT_EQ(readerFaults(all).join(u'\n').toStdString(), std::string()) << describeTree(all).toStdString();
    QStringList scrollBars;
    for (const AccessibleNode& node : nodes)
        if (node.role == QLatin1String("scroll bar"))
            scrollBars << node.name;
    EXPECT_EQ(scrollBars.join(u'|').toStdString(), "Clip text") << describeTree(nodes).toStdString();

    // The tag toggle: checked while the clip carries the tag, and a reader's press takes it off and puts
    // it back.
    const auto toggle = [&]() -> std::optional<AccessibleNode> {
        nodes = reader.showingIn(panelName);
        for (const AccessibleNode& node : nodes)
            if (node.name == QLatin1String("Work") && node.role == QLatin1String("check box"))
                return node;
        return std::nullopt;
    };
    const struct {
        bool press;
        bool carried;
    } steps[]{{false, true}, {true, false}, {true, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.carried ? "carried" : "taken off");
        if (step.press) {
            const auto chip = toggle();
            ASSERT_TRUE(chip) << describeTree(nodes).toStdString();
            ASSERT_TRUE(AccessibleApp::press(*chip));
        }
        EXPECT_TRUE(waitFor(
            [&] {
                const auto chip = toggle();
                return chip && chip->has(QStringLiteral("checked")) == step.carried && tagged() == step.carried;
            },
            "the toggle following the clip's tags"))
            << describeTree(nodes).toStdString();
    }
    EXPECT_TRUE(focused(QStringLiteral("Clip text"))) << "the keyboard stays in the text";
}

// A secret card's "Not a secret" control is painted on the card: a reader finds it as the card's own
// button and pressing it un-masks the clip, as a click does.
TEST_F(PanelAppTest, AReaderFindsAndPressesASecretCardsNotASecretButton)
{
    const QString text = QStringLiteral("hunter2 for the reader");
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({text}));
    AccessibleApp reader(app.process.processId());
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    const QString panelName = QStringLiteral("Gloamer");
    std::vector<AccessibleNode> nodes;
    const auto chosenCard = [&]() -> std::optional<AccessibleNode> {
        nodes = reader.showingIn(panelName);
        for (const AccessibleNode& node : nodes)
            if (node.role == QLatin1String("list item") && node.has(QStringLiteral("selected")))
                return node;
        return std::nullopt;
    };
    ASSERT_TRUE(
        waitFor([&] { return bool(findNode(reader.showingIn(panelName), QStringLiteral("list item"), text, true)); },
            "the card on the reader's bus", 10000))
        << describeTree(reader.showing()).toStdString();
    if (!chosenCard())
        xdotool({"key", "Down"});
    ASSERT_TRUE(waitFor([&] { return chosenCard() && chosenCard()->name.contains(text); }, "the new card chosen"))
        << describeTree(nodes).toStdString();

    xdotool({"key", "Menu"});
    std::optional<AccessibleNode> mark;
    ASSERT_TRUE(waitFor(
        [&] {
            return bool(
                mark = findNode(reader.showing(), QStringLiteral("menu item"), QStringLiteral("Mark as Secret")));
        },
        "the card's menu"))
        << describeTree(reader.showing()).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*mark));

    // The masked card, still chosen, holds the button.
    const auto notSecret = [&]() -> std::optional<AccessibleNode> {
        const auto card = chosenCard();
        if (!card || card->name.contains(text))
            return std::nullopt;
        for (const AccessibleNode& node : nodes)
            if (node.parent >= 0 && nodes[std::size_t(node.parent)].handle == card->handle
                && node.role == QLatin1String("push button") && node.name == QLatin1String("Not a secret"))
                return node;
        return std::nullopt;
    };
    std::optional<AccessibleNode> button;
    ASSERT_TRUE(waitFor([&] { return bool(button = notSecret()); }, "the masked card's Not a secret button"))
        << describeTree(nodes).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*button));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto card = chosenCard();
            return card && card->name.contains(text)
                && !findNode(nodes, QStringLiteral("push button"), QStringLiteral("Not a secret"));
        },
        "the card un-masked"))
        << describeTree(nodes).toStdString();
}

// The cards read in the order they stand on screen, newest first, whichever is chosen: the chosen card
// is drawn above its neighbours, which must not move it in the reader's list.
TEST_F(PanelAppTest, AReaderReadsTheCardsInTheirOrderOnScreen)
{
    const QStringList copies{QStringLiteral("alpha card for the reader"), QStringLiteral("beta card for the reader"),
        QStringLiteral("gamma card for the reader"), QStringLiteral("delta card for the reader")};
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory(copies));
    AccessibleApp reader(app.process.processId());
    // Listening from the start, so the program knows a reader wants to hear of focus by the time the
    // keys move it.
    AccessibleEvents heard({QStringLiteral("object:state-changed:focused")});
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    std::vector<AccessibleNode> nodes;
    // The test's cards as the reader meets them, and the one chosen.
    QString chosen;
    const auto cards = [&] {
        nodes = reader.showingIn(QStringLiteral("Gloamer"));
        QStringList order;
        chosen.clear();
        for (const AccessibleNode& node : nodes)
            for (const QString& text : copies)
                if (node.role == QLatin1String("list item") && node.name.contains(text)) {
                    order << text.section(u' ', 0, 0);
                    if (node.has(QStringLiteral("selected")))
                        chosen = order.last();
                }
        return order.join(u',');
    };
    ASSERT_TRUE(waitFor([&] { return cards().count(u',') == 3; }, "the cards on the reader's bus", 10000))
        << describeTree(reader.showing()).toStdString();
    // The panel may open with no card chosen; the first key then chooses the newest.
    const char* first = chosen.isEmpty() ? "Down" : nullptr;
    const struct {
        const char* key;
        const char* chosen;
    } steps[]{{first, "delta"}, {"Right", "gamma"}, {"Right", "beta"}, {"Left", "gamma"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.chosen);
        heard.events.clear();
        if (step.key)
            xdotool({"key", step.key});
        ASSERT_TRUE(waitFor(
            [&] { return !cards().isEmpty() && chosen == QLatin1String(step.chosen); }, "the card chosen", 10000))
            << describeTree(nodes).toStdString();
        EXPECT_EQ(cards().toStdString(), "delta,gamma,beta,alpha") << describeTree(nodes).toStdString();
        // The reader is told the keyboard is on the chosen card, as the key moves it there.
        const auto announced = [&] {
            for (const AccessibleEvents::Event& event : heard.events)
                if (event.pid == app.process.processId() && event.detail1 == 1
                    && event.role == QLatin1String("list item") && event.name.contains(QLatin1String(step.chosen)))
                    return true;
            return false;
        };
        if (step.key)
            EXPECT_TRUE(waitFor(announced, "the chosen card announced as the focus", 5000)) << [&] {
                QStringList seen;
                for (const AccessibleEvents::Event& event : heard.events)
                    seen << QStringLiteral("%1 %2 '%3' %4").arg(event.type, event.role, event.name).arg(event.detail1);
                return seen.join(u'\n').toStdString();
            }();
    }
}

// Typed into the panel's search as a person types, a word as it stands in a clip finds that card, in
// any script: "\u0130" lower-cases to "i" and a dot above on both sides, and an accent typed composed
// finds the clip that holds it decomposed, whose text stays as it was copied.
TEST_F(PanelAppTest, AWordTypedIntoTheSearchFindsItsCardInAnyScript)
{
    const QString decomposed = QStringLiteral("Cafe\u0301 de Flore, Jose\u0301 Mari\u0301a");
    const QStringList copies{QStringLiteral("\u0130stanbul'da bulu\u015fal\u0131m"),
        QStringLiteral("\u0130zmir havaliman\u0131"), QStringLiteral("Hauptstra\u00dfe 5"),
        QStringLiteral("\u0647\u0630\u0627 \u0643\u062a\u0627\u0628"),
        QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
        QStringLiteral("\u6771\u4eac\u30bf\u30ef\u30fc"),
        QStringLiteral("\u30ab\u30bf\u30ab\u30ca \u306e \u3053\u3068"),
        QString::fromUtf8("ok \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), decomposed};
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory(copies));
    AccessibleApp reader(app.process.processId());
    ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the reader's bus", 15000));
    const QString panelName = QStringLiteral("Gloamer");
    std::vector<AccessibleNode> nodes;
    // The test's clips whose cards the panel shows, in their order.
    const auto shown = [&] {
        nodes = reader.showingIn(panelName);
        QStringList found;
        for (const AccessibleNode& node : nodes)
            for (const QString& text : copies)
                if (node.role == QLatin1String("list item") && node.name.contains(text))
                    found << text;
        return found;
    };
    const struct {
        QString typed;
        qsizetype card; // in `copies`
    } searches[] = {
        {QStringLiteral("\u0130stanbul"), 0},
        {QStringLiteral("\u0130zmir"), 1},
        {QStringLiteral("Stra\u00dfe"), 2},
        {QStringLiteral("\u0643\u062a\u0627\u0628"), 3},
        {QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), 4},
        {QStringLiteral("\u6771\u4eac"), 5},
        {QStringLiteral("\u30ab\u30bf\u30ab\u30ca"), 6},
        {QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), 7},
        {QStringLiteral("Caf\u00e9"), 8},
        {QStringLiteral("Jos\u00e9"), 8},
        {QStringLiteral("Mar\u00eda"), 8},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.typed.toStdString());
        // xdotool lends each character the keymap lacks to a spare key code and takes it back at once;
        // a program that reads the changed keymap late, as on a loaded machine, then gets the character
        // lent before. What the search finds for a word is always the same, so a word that arrived
        // garbled is typed again, three times at most.
        testing::AssertionResult found = testing::AssertionFailure();
        std::string seen;
        for (int attempt = 0; attempt < 3 && !found; ++attempt) {
            xdotool({"key", "--clearmodifiers", "super+d"});
            // Opened with an empty search: every card of the test is there before the typing starts.
            ASSERT_TRUE(waitFor([&] { return shown().contains(copies.first()); }, "the panel's cards", 10000))
                << describeTree(reader.showing()).toStdString();
            xdotool({"type", "--delay", "60", search.typed});
            found = waitFor(
                [&] { return shown() == QStringList{copies[search.card]}; }, "only the card of the word typed", 10000);
            seen = shown().join(u'|').toStdString() + "\n" + describeTree(nodes).toStdString();
            xdotool({"key", "Escape"});
            ASSERT_TRUE(waitFor([&] { return shown().isEmpty(); }, "the panel hidden", 10000));
        }
        EXPECT_TRUE(found) << seen;
    }
    // Found, the decomposed clip is still the text that was copied.
    QFile file(home.path() + QStringLiteral("/data/Gloamer/history.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList kept;
    for (const QJsonValue clip : QJsonDocument::fromJson(file.readAll()).array())
        kept << clip.toObject().value(QStringLiteral("content")).toString();
    EXPECT_TRUE(kept.contains(decomposed)) << kept.join(u'|').toStdString();
}

// After a search a reader is told only the cards found: the list counts them, and each card reads as
// its place among them, in their order on screen (the newest first).
TEST_F(PanelAppTest, AfterASearchAReaderIsToldOnlyTheCardsFoundInTheirOrder)
{
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({QStringLiteral("orchard apple one"), QStringLiteral("orchard pear"),
        QStringLiteral("orchard plum"), QStringLiteral("orchard apple two"), QStringLiteral("orchard fig"),
        QStringLiteral("orchard kiwi")}));
    AccessibleApp reader(app.process.processId());
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    const QString panelName = QStringLiteral("Gloamer");
    std::vector<AccessibleNode> nodes;
    // The list as a reader is told of it: how many items it holds, then each card on show by the text it
    // holds with its place ("orchard apple two 1").
    const auto told = [&] {
        nodes = reader.showingIn(panelName);
        const auto clips = findNode(nodes, QStringLiteral("list"), QStringLiteral("Clips"));
        if (!clips)
            return QString();
        const int list = int(std::find_if(nodes.cbegin(), nodes.cend(),
                                 [&](const AccessibleNode& node) { return node.handle == clips->handle; })
            - nodes.cbegin());
        QStringList parts{QString::number(clips->childCount)};
        for (const AccessibleNode& node : nodes)
            if (node.parent == list && node.role == QLatin1String("list item"))
                parts << node.name.section(QStringLiteral(", "), 1, 1) + u' '
                        + QString::number(node.indexInParent + 1);
        return parts.join(u'|');
    };
    ASSERT_TRUE(waitFor(
        [&] { return told().contains(QStringLiteral("orchard kiwi 1")); }, "the panel's cards on the bus", 10000))
        << describeTree(reader.showing()).toStdString();
    const struct {
        const char* typed;
        const char* told;
    } searches[]{
        {"apple", "2|orchard apple two 1|orchard apple one 2"},
        {" one", "1|orchard apple one 1"},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.typed);
        xdotool({"type", "--delay", "60", search.typed});
        EXPECT_TRUE(waitFor([&] { return told() == QLatin1String(search.told); }, search.told, 10000))
            << told().toStdString() << "\n"
            << describeTree(nodes).toStdString();
    }
}

// A reader re-reads the card the keyboard is on whenever its name changes: arrowing along the row
// renames no card (the cards' ages are seconds), so each key is heard once, as the card it reaches.
TEST_F(PanelAppTest, ArrowingAlongTheRowRenamesNoCard)
{
    ASSERT_NO_FATAL_FAILURE(
        copyIntoHistory({QStringLiteral("meadow one"), QStringLiteral("meadow two"), QStringLiteral("meadow three")}));
    AccessibleApp reader(app.process.processId());
    // Listening from the start, so the program knows a reader wants to hear of these by the time the
    // keys act.
    const QString focused = QStringLiteral("object:state-changed:focused");
    const QString renamed = QStringLiteral("object:property-change:accessible-name");
    AccessibleEvents heard({focused, renamed});
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    const QString panelName = QStringLiteral("Gloamer");
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            return bool(findNode(nodes, QStringLiteral("list item"), QStringLiteral("meadow three"), true));
        },
        "the panel's cards on the bus", 10000))
        << describeTree(reader.showing()).toStdString();
    const auto told = [&] {
        QStringList seen;
        for (const AccessibleEvents::Event& event : heard.events)
            if (event.pid == app.process.processId())
                seen << QStringLiteral("%1 %2 '%3' %4").arg(event.type, event.role, event.name).arg(event.detail1);
        return seen.join(u'\n').toStdString();
    };
    // The panel may open with no card chosen; the first key then chooses the newest.
    const auto newest = findNode(nodes, QStringLiteral("list item"), QStringLiteral("meadow three"), true);
    const char* first = newest && newest->has(QStringLiteral("selected")) ? nullptr : "Down";
    // Each key and the card it reaches.
    const struct {
        const char* key;
        const char* card;
    } steps[]{{first, "meadow three"}, {"Right", "meadow two"}, {"Right", "meadow one"}, {"Left", "meadow two"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.card);
        if (step.key)
            xdotool({"key", step.key});
        ASSERT_TRUE(waitFor(
            [&] {
                return std::any_of(heard.events.begin(), heard.events.end(), [&](const AccessibleEvents::Event& event) {
                    return event.pid == app.process.processId() && event.type == focused && event.detail1 == 1
                        && event.role == QLatin1String("list item") && event.name.contains(QLatin1String(step.card));
                });
            },
            step.card, 5000))
            << told();
        // The cards were named as the panel opened, before the keyboard reached them.
        if (&step == &steps[0])
            heard.events.clear();
    }
    EXPECT_TRUE(std::none_of(heard.events.begin(), heard.events.end(), [&](const AccessibleEvents::Event& event) {
        return event.pid == app.process.processId() && event.type == renamed
            && event.role == QLatin1String("list item");
    })) << told();
}

// A right-to-left override would make the card of "report_<U+202E>gpj.exe" read "report_exe.jpg"; the
// panel's card shows a mark where the override stands, so the two cards never look alike.
TEST_F(PanelAppTest, ACardOfAnOverriddenFileNameDoesNotReadAsTheDisguise)
{
    xdotool({"mousemove", "0", "0"});
    AccessibleApp reader(app.process.processId());
    // The first card's text lines as the panel shows them for the copy just made: the panel chooses its
    // first card as it shows, so once the reader hears the chosen card name that copy, the first card is
    // that copy's and not the one before; then the panel has stopped moving.
    const auto firstCardText = [&](const QString& copied, QImage& text) {
        ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
        std::optional<QRect> panel;
        ASSERT_TRUE(
            waitFor([&] { return (panel = windowFrame(app.process.processId())).has_value(); }, "the panel showing"));
        std::vector<AccessibleNode> nodes;
        ASSERT_TRUE(waitFor(
            [&] {
                nodes = reader.showingIn(QStringLiteral("Gloamer"));
                const auto card = findNode(nodes, QStringLiteral("list item"), copied, true);
                return card && card->has(QStringLiteral("selected"));
            },
            "the copy's card chosen first", 10000))
            << describeTree(nodes).toStdString();
        // Below the header and the card's type line, above its footer: the content of the first card,
        // where the panel stands at the grab, as it slides into its place.
        const auto content = [&] {
            panel = windowFrame(app.process.processId());
            return panel ? QRect(panel->x() + 18 + 14 + 13, panel->y() + 17 + 30 + 18 + 14 + 30, 160, 110) : QRect();
        };
        ASSERT_TRUE(
            settled([&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(content()); }, text));
        const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
        if (panel && !folder.isEmpty() && QDir().mkpath(folder))
            QGuiApplication::primaryScreen()->grabWindow(0).copy(*panel).save(
                folder + QStringLiteral("/card-%1.png").arg(QDateTime::currentMSecsSinceEpoch()));
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([&] { return !windowFrame(app.process.processId()); }, "the panel hidden"));
    };
    const QString overriddenName = QStringLiteral("report_\u202egpj.exe");
    const QString disguiseName = QStringLiteral("report_exe.jpg");
    QImage overridden;
    QImage disguise;
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({overriddenName}));
    ASSERT_NO_FATAL_FAILURE(firstCardText(overriddenName, overridden));
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({disguiseName}));
    ASSERT_NO_FATAL_FAILURE(firstCardText(disguiseName, disguise));
    EXPECT_NE(overridden, disguise) << "the card of the override reads as report_exe.jpg";
}

// With the keyboard on the folder strip the reader's focus is the shown folder's pill, and it follows
// the arrows along the strip and back down to the cards.
TEST_F(PanelAppTest, AReadersFocusFollowsTheKeyboardAlongTheFolderStrip)
{
    const QString text = QStringLiteral("a clip under the folder strip");
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({text}));
    AccessibleApp reader(app.process.processId());
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    const QString panelName = QStringLiteral("Gloamer");
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            return bool(findNode(nodes, QStringLiteral("push button"), QStringLiteral("New folder")));
        },
        "the panel on the reader's bus", 10000))
        << describeTree(reader.showing()).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*findNode(nodes, QStringLiteral("push button"), QStringLiteral("New folder"))));
    ASSERT_TRUE(waitFor(
        [&] {
            for (const AccessibleNode& node : reader.showing())
                if (node.parent < 0 && node.role == QLatin1String("dialog"))
                    return true;
            return false;
        },
        "the new-folder alert"));
    xdotool({"type", "--delay", "20", "Reading list"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor(
        [&] {
            return bool(
                findNode(reader.showingIn(panelName), QStringLiteral("page tab"), QStringLiteral("Reading list")));
        },
        "the folder's pill"));
    // A new folder is shown at once: back to the history, and a card chosen, so the arrows start from
    // the row.
    ASSERT_TRUE(AccessibleApp::press(
        *findNode(reader.showingIn(panelName), QStringLiteral("page tab"), QStringLiteral("Clipboard History"))));
    ASSERT_TRUE(
        waitFor([&] { return bool(findNode(reader.showingIn(panelName), QStringLiteral("list item"), text, true)); },
            "the history's card"));
    xdotool({"key", "Down"});
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            const auto clips = findNode(nodes, QStringLiteral("list"), QStringLiteral("Clips"));
            const auto card = findNode(nodes, QStringLiteral("list item"), text, true);
            return clips && clips->has(QStringLiteral("focused")) && card && card->has(QStringLiteral("selected"));
        },
        "the keyboard on the cards"))
        << describeTree(nodes).toStdString();

    // The focused parts of the panel that a reader can land on, by role and name (a card's by its kind
    // and text, which its name starts with).
    const auto focusedParts = [&] {
        nodes = reader.showingIn(panelName);
        QStringList names;
        for (const AccessibleNode& node : nodes)
            if (node.has(QStringLiteral("focused"))
                && (node.role == QLatin1String("page tab") || node.role == QLatin1String("list")
                    || node.role == QLatin1String("list item") || node.role == QLatin1String("text")))
                names << node.role + u':'
                        + (node.role == QLatin1String("list item") ? node.name.section(QStringLiteral(", "), 0, 1)
                                                                     : node.name);
        return names.join(u',');
    };
    const struct {
        const char* key;
        const char* focused;
    } steps[]{{"Up", "page tab:Clipboard History"}, {"Right", "page tab:Reading list"},
        {"Left", "page tab:Clipboard History"},
        {"Down", "list:Clips,list item:Text, a clip under the folder strip"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        xdotool({"key", step.key});
        EXPECT_TRUE(waitFor([&] { return focusedParts() == QLatin1String(step.focused); }, step.focused))
            << focusedParts().toStdString() << "\n"
            << describeTree(nodes).toStdString();
    }
}

// ibus with its Japanese engine, Anthy, as a Japanese user runs them: a daemon of the test's own (its
// address in the program's configuration folder, where Qt's input method looks for it) and the program
// told to use it.
class PanelInputMethodAppTest : public PanelAppTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        GLOAMER_NEEDS_PROGRAMS("ibus-daemon", "ibus", "gsettings", "xdotool", "xclip");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        // The engine's settings in a file of the test's, whatever the machine's user chose: kana as typed,
        // the mode a Japanese user types in (Anthy starts in Latin letters).
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        // The engine is a Python program of the system's, for the system's interpreter.
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:") + environment.value("PATH"));
        QProcess kana;
        kana.setProcessEnvironment(environment);
        kana.start(QStringLiteral("gsettings"),
            {QStringLiteral("set"), QStringLiteral("org.freedesktop.ibus.engine.anthy.common"),
                QStringLiteral("input-mode"), QStringLiteral("0")});
        ASSERT_TRUE(kana.waitForFinished(10000) && kana.exitCode() == 0) << kana.readAllStandardError().toStdString();
        daemon.process.setProcessEnvironment(environment);
        ASSERT_TRUE(daemon.start(QStringLiteral("ibus-daemon"),
            {QStringLiteral("--panel=disable"), QStringLiteral("--emoji-extension=disable"),
                QStringLiteral("--config=disable")}));
        const auto ibus = [&](const QStringList& arguments) {
            QProcess command;
            command.setProcessEnvironment(environment);
            command.start(QStringLiteral("ibus"), arguments);
            command.waitForFinished(10000);
            return QString::fromUtf8(command.readAllStandardOutput()).trimmed();
        };
        // The engine is known once the daemon has read the installed components.
        ASSERT_TRUE(waitFor(
            [&] {
                ibus({QStringLiteral("engine"), QStringLiteral("anthy")});
                return ibus({QStringLiteral("engine")}) == QLatin1String("anthy");
            },
            "ibus running Anthy (is ibus-anthy installed?)", 30000));
        qputenv("QT_IM_MODULE", "ibus");
        PanelAppTest::SetUp();
        qunsetenv("QT_IM_MODULE");
    }

    void TearDown() override
    {
        PanelAppTest::TearDown();
        if (daemon.process.state() != QProcess::NotRunning) {
            daemon.process.terminate();
            if (!daemon.process.waitForFinished(5000))
                daemon.stop();
        }
    }

    ClientProcess daemon;
};

// Super+D, then a word typed in romaji on the cards: every key goes through the input method, the
// first one too, and what it commits is the search. Return commits the kana as typed; Space first
// converts them.
TEST_F(PanelInputMethodAppTest, ASearchTypedOnTheCardsGoesThroughTheInputMethodFromItsFirstKey)
{
    const QStringList copies{QStringLiteral("\u3068\u3046\u304d\u3087\u3046\u30bf\u30ef\u30fc"),
        QStringLiteral("\u6771\u4eac\u99c5"), QStringLiteral("tokyo")};
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory(copies));
    AccessibleApp reader(app.process.processId());
    ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the reader's bus", 15000));
    const auto shown = [&] {
        QStringList found;
        for (const AccessibleNode& node : reader.showingIn(QStringLiteral("Gloamer")))
            for (const QString& text : copies)
                if (node.role == QLatin1String("list item") && node.name.contains(text))
                    found << text;
        return found;
    };
    const struct {
        const char* name;
        QStringList keys; // after the romaji
        QString card;
    } cases[] = {
        {"kana committed", {QStringLiteral("Return")}, copies[0]},
        {"converted and committed", {QStringLiteral("space"), QStringLiteral("Return")}, copies[1]},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        xdotool({"key", "--clearmodifiers", "super+d"});
        ASSERT_TRUE(waitFor([&] { return shown().size() == copies.size(); }, "the panel's cards", 10000));
        xdotool({"type", "--delay", "80", "toukyou"});
        // The engine answers the keys in the order they came, whenever it does.
        for (const QString& key : each.keys)
            xdotool({"key", key});
        EXPECT_TRUE(
            waitFor([&] { return shown() == QStringList{each.card}; }, "only the card of the word typed", 10000))
            << shown().join(u'|').toStdString() << "\n"
            << describeTree(reader.showingIn(QStringLiteral("Gloamer"))).toStdString();
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([&] { return shown().isEmpty(); }, "the panel hidden", 10000));
    }
}

// Orca itself beside the program, started before it as a user's reader is: what it speaks after each
// key is what a blind user learns of the panel.
class PanelOrcaAppTest : public PanelAppTest {
protected:
    void SetUp() override
    {
        GLOAMER_NEEDS_PROGRAMS(OrcaReader::python, "orca", "speech-dispatcher", OrcaReader::speechModule);
        ASSERT_TRUE(orca.start());
        PanelAppTest::SetUp();
    }

    OrcaReader orca;
};

// What a search found, a delete and its undo are heard as they happen, wherever the keyboard is: the
// typing stays in the search field, the delete and the undo are keys on the chosen card.
TEST_F(PanelOrcaAppTest, ASearchsResultsADeleteAndItsUndoAreHeard)
{
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({QStringLiteral("orchard apple one"), QStringLiteral("orchard pear"),
        QStringLiteral("orchard apple two")}));
    AccessibleApp reader(app.process.processId());
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    const QString panelName = QStringLiteral("Gloamer");
    ASSERT_TRUE(waitFor(
        [&] {
            return bool(findNode(reader.showingIn(panelName), QStringLiteral("list item"),
                QStringLiteral("orchard apple two"), true));
        },
        "the panel's cards on the bus", 10000))
        << describeTree(reader.showing()).toStdString();
    const struct {
        const char* typed;
        const char* heard;
    } searches[]{{"orchard", "3 results"}, {"x", "No matches"}, {"BackSpace", "3 results"}, {" apple", "2 results"}};
    for (const auto& search : searches) {
        SCOPED_TRACE(search.typed);
        if (QLatin1String(search.typed) == QLatin1String("BackSpace"))
            xdotool({"key", "BackSpace"});
        else
            xdotool({"type", "--delay", "60", search.typed});
        EXPECT_TRUE(orca.waitForSpeech({QString::fromLatin1(search.heard)}, 20000));
    }
    xdotool({"key", "Down"});
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            const auto card = findNode(nodes, QStringLiteral("list item"), QStringLiteral("orchard apple two"), true);
            return card && card->has(QStringLiteral("focused"));
        },
        "the keyboard on the newest match"))
        << describeTree(nodes).toStdString();
    xdotool({"key", "Delete"});
    // With the card the keyboard lands on, which the announcement would otherwise cut short.
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Deleted, Text"), QStringLiteral("orchard apple one")}, 20000));
    xdotool({"key", "ctrl+z"});
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Restored, Text")}, 20000));
    // The card that came back is the one chosen.
    EXPECT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(panelName);
            const auto card = findNode(nodes, QStringLiteral("list item"), QStringLiteral("orchard apple two"), true);
            return card && card->has(QStringLiteral("selected"));
        },
        "the restored card chosen"))
        << describeTree(nodes).toStdString();
}

// The tag picker by ear: "#" opens it on its filter, Tab and the arrows walk its tags, each heard by
// name and state, and a tag picked with Return is heard checked, with what the filter now finds.
class PanelTagsOrcaAppTest : public PanelOrcaAppTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const QString data = home.path() + QStringLiteral("/data/Gloamer");
        ASSERT_TRUE(QDir().mkpath(data));
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QJsonArray tags;
        for (const char* name : {"Recipes", "Travel"})
            tags.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                {"name", QString::fromLatin1(name)}, {"colorHex", "30d158"}});
        QFile file(data + QStringLiteral("/tags.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(tags).toJson(QJsonDocument::Compact));
        file.close();
        PanelOrcaAppTest::SetUp();
    }
};

TEST_F(PanelTagsOrcaAppTest, ATagIsPickedInTheTagPickerByEarAlone)
{
    ASSERT_NO_FATAL_FAILURE(copyIntoHistory({QStringLiteral("an untagged clip")}));
    AccessibleApp reader(app.process.processId());
    ASSERT_NO_FATAL_FAILURE(openPanelFor(reader));
    ASSERT_TRUE(waitFor(
        [&] {
            return bool(findNode(reader.showingIn(QStringLiteral("Gloamer")), QStringLiteral("list item"),
                QStringLiteral("an untagged clip"), true));
        },
        "the panel's cards on the bus", 10000))
        << describeTree(reader.showing()).toStdString();
    xdotool({"key", "numbersign"});
    ASSERT_TRUE(orca.waitForSpeech({QStringLiteral("Filter tags")}, 20000));
    const QString checked = QStringLiteral("^spoken: (?!.*not checked).*\\bchecked");
    const struct {
        // None: heard after the key before.
        const char* key;
        QString heard;
    } steps[]{
        {"Tab", QStringLiteral("Recipes.*\\bnot checked")},
        {"Down", QStringLiteral("Travel.*\\bnot checked")},
        {"Return", checked},
        // No clip carries the tag.
        {nullptr, QStringLiteral("No matches")},
        {"Up", QStringLiteral("Recipes.*\\bnot checked")},
        {"space", checked},
        {"Tab", QStringLiteral("\\bAny\\b")},
        {"Right", QStringLiteral("\\bAll\\b")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE((step.key ? std::string(step.key) : std::string("then")) + ": " + step.heard.toStdString());
        if (step.key)
            xdotool({"key", step.key});
        EXPECT_TRUE(orca.waitForSpeechMatching(QRegularExpression(step.heard), 20000));
    }
    // Return in the filter toggles the first tag it finds, though the keyboard stays in the filter.
    xdotool({"key", "shift+Tab", "shift+Tab"});
    ASSERT_TRUE(orca.waitForSpeech({QStringLiteral("Filter tags")}, 20000));
    xdotool({"type", "--delay", "60", "rec"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Recipes not checked")}, 20000));
}

} // namespace
} // namespace gloamer::test
