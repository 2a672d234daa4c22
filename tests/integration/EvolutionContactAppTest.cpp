// Evolution's contact editor (GTK 3) gives its e-mail and phone entries no label: the kind of each
// stands in the pop-up before it on its row ("Work Email", "Home Phone"), and its grid lists the row's
// widgets last added first. The real program learns what the user types beside "Work Email" under
// that kind, and fills it back into another contact's entry beside the same kind.
#include "CaptureHarness.h"

#include "platform/AccessibilityNames.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"

#include <csignal>

namespace gloamer::test {
namespace {

const QString kEditorTitle = QStringLiteral("Contact Editor");

// Evolution on a session bus and in a home of its own, with the contacts open. Its data server's
// daemons are started by that bus as Evolution asks for them (the source registry, the address book
// and calendar factories, the alarm notifier, gvfs, the portal), and some outlive both it and the bus
// for a while: every process it leaves carries a mark in its environment, by which the test ends them
// all, since other tests share the display and the accessibility bus.
class EvolutionContactEditor : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS("evolution", "dbus-daemon", "dbus-send", "xdotool");
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "the session accessibility bus to answer", 10000));
        accessibility = std::make_unique<LiveAccessibility>();
        startEvolution();
        if (HasFatalFailure())
            return;
        launch(home.path() + QStringLiteral("/run"));
    }

    void TearDown() override
    {
        ProgramFixture::TearDown();
        endEvolution();
    }

    void startEvolution()
    {
        const QString evolutionHome = home.path() + QStringLiteral("/evolution");
        ASSERT_TRUE(QDir().mkpath(evolutionHome));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), evolutionHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), evolutionHome + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), evolutionHome + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), evolutionHome + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.insert(kMarkName, mark);
        // Its bus is not the session's, whose accessibility bus it must still join.
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
            {"--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
        ASSERT_TRUE(ask.waitForFinished(10000) && ask.exitCode() == 0) << ask.readAllStandardError().toStdString();
        const QString accessibilityBus = QString::fromUtf8(ask.readAllStandardOutput()).trimmed();
        ASSERT_FALSE(accessibilityBus.isEmpty());
        environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), accessibilityBus);

        QProcess bus;
        bus.setProcessEnvironment(environment);
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        ASSERT_TRUE(bus.waitForFinished(10000));
        const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << bus.readAllStandardError().toStdString();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), lines[0]);

        evolution.setProcessEnvironment(environment);
        evolution.setProcessChannelMode(QProcess::SeparateChannels);
        evolution.setStandardOutputFile(QProcess::nullDevice());
        evolution.setStandardErrorFile(evolutionHome + QStringLiteral("/evolution.log"));
        evolution.start(QStringLiteral("evolution"), {QStringLiteral("-c"), QStringLiteral("contacts")});
        ASSERT_TRUE(evolution.waitForStarted(10000));
        // A loaded machine takes many seconds to start the data server and build the window.
        ASSERT_TRUE(waitFor(
            [&] {
                mainWindow = xdotool(
                    {"search", "--onlyvisible", "--pid", QString::number(evolution.processId()), "--name", "^Contacts"})
                                 .section(u'\n', 0, 0);
                return !mainWindow.isEmpty() || evolution.state() == QProcess::NotRunning;
            },
            "Evolution's Contacts window", 120000));
        ASSERT_EQ(evolution.state(), QProcess::Running) << "Evolution ended at its start";
    }

    // The processes bearing this run's mark, Evolution's daemons among them.
    QList<pid_t> marked() const
    {
        QList<pid_t> found;
        const QByteArray entry = (kMarkName + u'=' + mark).toUtf8();
        for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = pid_t(name.toInt(&number));
            if (!number || pid == ::getpid())
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(name));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
                found << pid;
        }
        return found;
    }

    void endEvolution()
    {
        if (evolution.state() != QProcess::NotRunning) {
            evolution.kill();
            evolution.waitForFinished(10000);
        }
        for (const int signal : {SIGTERM, SIGKILL}) {
            for (const pid_t pid : marked())
                ::kill(pid, signal);
            if (waitFor([&] { return marked().isEmpty(); }, "Evolution's processes to end", 10000))
                return;
        }
        ADD_FAILURE() << marked().size() << " of Evolution's processes would not end";
    }

    // Evolution's application on the accessibility bus.
    std::optional<AccessibleApplication> evolutionApp()
    {
        for (const AccessibleApplication& app : accessibility->applications())
            if (app.pid == evolution.processId())
                return app;
        return std::nullopt;
    }

    std::vector<FieldNode> editors()
    {
        std::vector<FieldNode> found;
        if (const auto app = evolutionApp()) {
            for (const FieldNode& window : children(app->node))
                if (accessibility->read(window, AX::title).string() == kEditorTitle)
                    found.push_back(window);
        }
        return found;
    }

    std::vector<FieldNode> children(const FieldNode& node)
    {
        return accessibility->read(node, AX::children).elements().value_or(std::vector<FieldNode>());
    }

    // The entry the user sees right of the pop-up that shows `kind`, searched for below `node`: a
    // grid's children come in no order a user sees, so the entry is told by its place.
    std::optional<FieldNode> entryBeside(const FieldNode& node, const QString& kind, int depth = 0)
    {
        if (depth > 25)
            return std::nullopt;
        const std::vector<FieldNode> below = children(node);
        for (const FieldNode& popUp : below) {
            if (accessibility->read(popUp, AX::role).string() != QLatin1String("AXPopUpButton")
                || accessibility->read(popUp, AX::title).string() != kind)
                continue;
            const std::optional<QRect> at = accessibility->read(popUp, AX::frame).rect();
            std::optional<FieldNode> nearest;
            int nearestLeft = 0;
            for (const FieldNode& entry : below) {
                const std::optional<QRect> place = accessibility->read(entry, AX::frame).rect();
                if (!at || !place || accessibility->read(entry, AX::role).string() != AX::textField
                    || place->left() <= at->left() || (nearest && place->left() >= nearestLeft))
                    continue;
                nearest = entry;
                nearestLeft = place->left();
            }
            return nearest;
        }
        for (const FieldNode& child : below)
            if (const auto found = entryBeside(child, kind, depth + 1))
                return found;
        return std::nullopt;
    }

    // Opens a new contact's editor from the main window, as the user does with Ctrl+N; answers its X
    // window and its entry beside "Work Email", which is not that of the editor already open (`other`).
    void openEditor(QString& window, std::optional<FieldNode>& workEmail, const std::optional<FieldNode>& other = {})
    {
        const QStringList before = visibleWindows(evolution.processId());
        ASSERT_TRUE(waitFor(
            [&] {
                xdotool({"windowfocus", "--sync", mainWindow});
                xdotool({"key", "--clearmodifiers", "ctrl+n"});
                return bool(waitFor(
                    [&] {
                        for (const QString& id : visibleWindows(evolution.processId()))
                            if (!before.contains(id) && xdotool({"getwindowname", id}) == kEditorTitle)
                                window = id;
                        return !window.isEmpty();
                    },
                    "a new contact's editor", 15000));
            },
            "the contact editor open", 120000));
        ASSERT_TRUE(waitFor(
            [&] {
                workEmail.reset();
                for (const FieldNode& editor : editors()) {
                    const auto entry = entryBeside(editor, QStringLiteral("Work Email"));
                    if (entry && entry != other)
                        workEmail = entry;
                }
                return workEmail && accessibility->read(*workEmail, AX::frame).rect().has_value();
            },
            "the editor's Work Email row on the accessibility bus", 60000));
    }

    // Clicks into `entry` in `window` until the keyboard is there.
    void clickInto(const QString& window, const FieldNode& entry)
    {
        ASSERT_TRUE(waitFor(
            [&] {
                xdotool({"windowfocus", "--sync", window});
                const std::optional<QRect> at = accessibility->read(entry, AX::frame).rect();
                if (!at)
                    return false;
                // Without --sync: xdotool waits for a move that never comes when the pointer is there already.
                xdotool(
                    {"mousemove", QString::number(at->center().x()), QString::number(at->center().y()), "click", "1"});
                return bool(
                    waitFor([&] { return accessibility->read(entry, AX::focused).value == AccessibilityValue(true); },
                        "the entry focused after the click", 5000));
            },
            "the keyboard in the entry", 60000));
    }

    QString valueOf(const FieldNode& entry)
    {
        return accessibility->read(entry, AX::value).string().value_or(QString());
    }

    // The learned entry holding `value` under a field signature holding `field`.
    std::optional<QJsonObject> learnedUnder(const QString& field, const QString& value) const
    {
        QFile file(dataDir() + QStringLiteral("/suggestions.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonObject entries
            = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!it.key().contains(field))
                continue;
            for (const auto& entry : it.value().toArray())
                if (entry.toObject().value(QStringLiteral("value")).toString() == value)
                    return entry.toObject();
        }
        return std::nullopt;
    }

    // The signatures the program learned values under, for a failure's message.
    QString learnedSignatures() const
    {
        QFile file(dataDir() + QStringLiteral("/suggestions.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("(no suggestions.json)");
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("entries"))
            .toObject()
            .keys()
            .join(QStringLiteral("; "));
    }

    const QString kMarkName = QStringLiteral("GLOAMER_TEST_EVOLUTION");
    const QString mark = QUuid::createUuid().toString(QUuid::Id128);
    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveAccessibility> accessibility;
    QProcess evolution;
    QString mainWindow;
};

// The user types an address into a new contact's Work Email entry and moves on: it is learned under
// that kind. In the next new contact, the user clicks into the entry beside Work Email and presses the
// magic-paste chord once the island offers the address, again if nothing came: the entry holds it.
TEST_F(EvolutionContactEditor, AnAddressTypedBesideWorkEmailIsLearnedAndFilledInTheNextContact)
{
    const QString address = QStringLiteral("ada.work@example.org");
    QString first;
    std::optional<FieldNode> firstEmail;
    openEditor(first, firstEmail);
    if (HasFatalFailure())
        return;
    clickInto(first, *firstEmail);
    if (HasFatalFailure())
        return;
    xdotool({"type", "--delay", "20", address});
    ASSERT_TRUE(waitFor([&] { return valueOf(*firstEmail) == address; }, "the address in the entry", 30000));
    xdotool({"key", "--clearmodifiers", "Tab"});
    ASSERT_TRUE(waitFor([&] { return learnedUnder(QStringLiteral("lb=Work Email|"), address).has_value(); },
        "the address learned under Work Email", 30000))
        << "learned under: " << learnedSignatures().toStdString();

    QString second;
    std::optional<FieldNode> secondEmail;
    openEditor(second, secondEmail, firstEmail);
    if (HasFatalFailure())
        return;
    clickInto(second, *secondEmail);
    if (HasFatalFailure())
        return;
    QElapsedTimer sinceClick;
    sinceClick.start();
    qint64 nextPress = 1000;
    EXPECT_TRUE(waitFor(
        [&] {
            if (valueOf(*secondEmail) == address)
                return true;
            if (sinceClick.elapsed() >= nextPress) {
                xdotool({"key", "--clearmodifiers", "super+shift+v"});
                nextPress = sinceClick.elapsed() + 3000;
            }
            return false;
        },
        "the address filled beside Work Email by the chord", 60000))
        << "the entry holds \"" << valueOf(*secondEmail).toStdString() << "\"";
}

} // namespace
} // namespace gloamer::test
