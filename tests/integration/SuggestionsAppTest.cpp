#include "AccessibleTree.h"
#include "CaptureHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace gloamer::test {
namespace {

// How long the program, or the form it typed into, may take to react: a sanitized build on a loaded
// machine needs several seconds where a plain one needs a fraction of one. Each wait ends at the event.
constexpr int kReaction = 10000;

bool setLayout(const QString& layouts)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}) == 0;
}

// Every other test expects the plain layout.
struct LayoutRestorer {
    ~LayoutRestorer() { setLayout(QStringLiteral("us")); }
};

// Control+V by key code on a connection of its own, as the user's keyboard sends it whatever the
// layout (xdotool would look for a "v" and remap a spare key under a Hebrew group).
bool pressControlV(unsigned vCode)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const unsigned control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, vCode, True, CurrentTime);
    XTestFakeKeyEvent(display, vCode, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// The real program learning from forms on the X display: what is typed, what is pasted with
// Control+V, and the magic-paste chord filling a field back in.
class SuggestionsAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("xdotool", "/usr/bin/python3");
        launch(home.path() + QStringLiteral("/run"));
    }

    void TearDown() override
    {
        form.stop();
        ProgramFixture::TearDown();
    }

    // GTK 3 or 4 form of gtk_form.py.
    void startGtkForm(const QString& version)
    {
        ASSERT_TRUE(form.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), version}));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000))
            << "is python3-gi with the GTK typelibs installed?";
    }
    void startQtForm()
    {
        ASSERT_TRUE(form.start(
            HarnessPaths::client(), {QStringLiteral("form"), QStringLiteral("0"), QStringLiteral("address")}));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 10000));
    }
    // Copies `text` and waits until the program has it.
    void copyAndWait(const QString& text)
    {
        copyText(text);
        ASSERT_TRUE(waitFor([&] { return record(text).has_value(); }, "the copy in the history", kReaction));
    }
    // The learned entry holding `value`, under a field signature that contains `field` (any case).
    std::optional<QJsonObject> learnedUnder(const QString& field, const QString& value) const
    {
        QFile file(dataDir() + QStringLiteral("/suggestions.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonObject entries
            = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!it.key().contains(field, Qt::CaseInsensitive))
                continue;
            for (const auto& entry : it.value().toArray())
                if (entry.toObject().value(QStringLiteral("value")).toString() == value)
                    return entry.toObject();
        }
        return std::nullopt;
    }
    bool inFile(const QString& name, const QByteArray& text) const
    {
        QFile file(dataDir() + u'/' + name);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }

    static bool xdotool(const QStringList& arguments)
    {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }
    static bool key(const QString& chord) { return xdotool({"key", "--clearmodifiers", chord}); }
    static bool type(const QString& text) { return xdotool({"type", "--delay", "15", text}); }

    // Learned values of the field signatures whose label part holds `label`.
    QJsonArray learnedFor(const QString& label) const
    {
        QFile file(dataDir() + QStringLiteral("/suggestions.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject entries
            = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it.key().contains(label))
                return it.value().toArray();
        return {};
    }
    std::optional<QJsonObject> learned(const QString& label, const QString& value) const
    {
        for (const auto& entry : learnedFor(label))
            if (entry.toObject().value(QStringLiteral("value")).toString() == value)
                return entry.toObject();
        return std::nullopt;
    }
    // Whether any file the program keeps holds `text`.
    bool onDisk(const QByteArray& text) const
    {
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }
    // Tabs from the first field to the e-mail field, emptied.
    void toEmptyEmail()
    {
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    }

    ClientProcess form;
    // The e-mail field's signature names it by its placeholder.
    const QString emailField = QStringLiteral("ph=name@example.org");
};

TEST_F(SuggestionsAppTest, TypedAddressIsLearnedAndTheMagicChordFillsItBack)
{
    startGtkForm(QStringLiteral("3"));
    toEmptyEmail();
    ASSERT_TRUE(type(QStringLiteral("Ada.Lovelace@Example.ORG")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(waitFor([&] { return learned(emailField, QStringLiteral("ada.lovelace@example.org")).has_value(); },
        "the typed address learned", kReaction));
    EXPECT_TRUE(
        learned(emailField, QStringLiteral("ada.lovelace@example.org"))->value(QStringLiteral("typedOnly")).toBool());

    // The password entry (visibility off) is never read.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("Hunter2-Correct-Horse")));
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(key(QStringLiteral("shift+Tab"))); // back on the e-mail field
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email="), 3000));
    form.lines.clear();
    ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:email=ada.lovelace@example.org"), kReaction));
    EXPECT_FALSE(onDisk("Hunter2-Correct-Horse"));
}

// A window that opens with the keyboard in a field is typed into at once, on a busy machine before the
// program has looked at the new window: what was typed there still counts, and so does the next field.
TEST_F(SuggestionsAppTest, TheFieldFocusedAsAWindowOpensIsLearnedFromItsFirstKeys)
{
    ASSERT_TRUE(form.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("3"),
            QStringLiteral("0"), QStringLiteral("email")}));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000));
    ASSERT_TRUE(type(QStringLiteral("first.keys@example.org")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("Bristol")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    EXPECT_TRUE(waitFor([&] { return learned(QStringLiteral("City"), QStringLiteral("Bristol")).has_value(); },
        "the second field learned", kReaction));
    EXPECT_TRUE(waitFor([&] { return learned(emailField, QStringLiteral("first.keys@example.org")).has_value(); },
        "the first field learned", kReaction));
}

TEST_F(SuggestionsAppTest, ControlVOfACopyPromotesItForTheField)
{
    startGtkForm(QStringLiteral("3"));
    copyText(QStringLiteral("grace@example.org"));
    ASSERT_TRUE(
        waitFor([&] { return record(QStringLiteral("grace@example.org")).has_value(); }, "the copy", kReaction));
    toEmptyEmail();
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email=grace@example.org"), kReaction));
    ASSERT_TRUE(waitFor([&] { return learned(emailField, QStringLiteral("grace@example.org")).has_value(); },
        "the pasted address learned", kReaction));
    EXPECT_FALSE(learned(emailField, QStringLiteral("grace@example.org"))->contains(QStringLiteral("typedOnly")));
}

TEST_F(SuggestionsAppTest, ControlVIntoTheQtEmailFieldPromotesInEveryGroupAndANewAddressFieldGetsIt)
{
    LayoutRestorer restore;
    ASSERT_TRUE(setLayout(QStringLiteral("us")));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const unsigned v = XKeysymToKeycode(display, XK_v);
    XCloseDisplay(display);
    startQtForm();
    ASSERT_TRUE(key(QStringLiteral("Tab"))); // on "Email:"
    form.lines.clear();

    // With the Hebrew group first the V key types a Hebrew letter; Control+V still pastes. The second
    // paste of the address makes it the e-mail value to offer any e-mail field.
    const QString address = QStringLiteral("grace@example.org");
    for (const QString& layouts : {QStringLiteral("il,us"), QStringLiteral("us")}) {
        ASSERT_TRUE(setLayout(layouts)) << layouts.toStdString();
        copyAndWait(address);
        if (!form.lines.isEmpty()) { // the field still holds the paste before
            form.lines.clear();
            ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(key(QStringLiteral("BackSpace")));
            ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email="), kReaction));
        }
        form.lines.clear();
        ASSERT_TRUE(pressControlV(v));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email=") + address, kReaction)) << layouts.toStdString();
    }
    ASSERT_TRUE(waitFor(
        [&] {
            const auto entry = learnedUnder(QStringLiteral("email"), address);
            return entry && entry->value(QStringLiteral("count")).toInt() == 2;
        },
        "both pastes learned for the field", kReaction));
    EXPECT_FALSE(learnedUnder(QStringLiteral("email"), address)->contains(QStringLiteral("typedOnly")));

    // A field never seen before, of the same kind, is filled by the magic chord from the role. A person
    // reaches it, sees the island offer the address there and then presses the chord; a chord within
    // half a second of the offer moving to this field pastes nothing (a page could have moved the focus
    // under it). A loaded machine may show the offer late: a person who got nothing presses again.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(key(QStringLiteral("Tab")));
    form.lines.clear();
    QElapsedTimer sinceTab;
    sinceTab.start();
    qint64 nextPress = 1000;
    const QString filled = QStringLiteral("field:address=grace@example.org");
    EXPECT_TRUE(waitFor(
        [&] {
            form.readLines();
            if (form.lines.contains(filled))
                return true;
            if (sinceTab.elapsed() >= nextPress) {
                key(QStringLiteral("super+shift+v"));
                nextPress = sinceTab.elapsed() + 3000;
            }
            return false;
        },
        "the address field filled by the chord", 3 * kReaction))
        << form.lines.join(u' ').toStdString();
}

TEST_F(SuggestionsAppTest, ControlVIntoTheGtk4PasswordEntryLearnsNothing)
{
    startGtkForm(QStringLiteral("4"));
    const QString secret = QStringLiteral("pasted-into-password-Zx9");
    copyAndWait(secret);
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("Tab"))); // the "Password" entry with its visibility off
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:hidden=") + secret, kReaction));

    // A paste into the name field afterwards is learned: the first was passed over, not still pending.
    const QString name = QStringLiteral("Grace Hopper");
    copyAndWait(name);
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:name=") + name, kReaction));
    ASSERT_TRUE(waitFor(
        [&] { return inFile(QStringLiteral("suggestions.json"), name.toUtf8()); }, "the name learned", kReaction));
    EXPECT_FALSE(inFile(QStringLiteral("suggestions.json"), secret.toUtf8()));
    EXPECT_FALSE(inFile(QStringLiteral("roles.json"), secret.toUtf8()));
}

// Super+D over a form: the card of the field's learned value leads the panel. GTK reports its field
// unfocused while the chord's grab holds the keyboard; the field is read again once it is let go.
struct PanelFormCase {
    const char* name;
    bool gtk;
    // Part of the e-mail field's signature.
    const char* field;
};

class SuggestionsPanelOverForm : public SuggestionsAppTest, public testing::WithParamInterface<PanelFormCase> { };

TEST_P(SuggestionsPanelOverForm, PanelShowsTheSuggestionCardFirstAndReturnFillsTheField)
{
    if (GetParam().gtk)
        startGtkForm(QStringLiteral("3"));
    else
        startQtForm();
    const QString field = QString::fromLatin1(GetParam().field);
    const QString address = QStringLiteral("ada@example.org");
    copyAndWait(address);
    ASSERT_TRUE(key(QStringLiteral("Tab"))); // on "Email:"
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email=") + address, kReaction));
    ASSERT_TRUE(
        waitFor([&] { return learnedUnder(field, address).has_value(); }, "the pasted address learned", kReaction));
    // A newer copy, so the suggestion is not simply the first clip.
    copyAndWait(QStringLiteral("the newest clip"));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email="), 3000));
    form.lines.clear();

    ASSERT_TRUE(key(QStringLiteral("super+d")));
    // The panel along the bottom, not the island closing at the top.
    const auto panelFrame = [&]() -> std::optional<QRect> {
        for (const QString& id : visibleWindows(app.process.processId())) {
            QHash<QString, int> values;
            for (const QString& line : gloamer::test::xdotool({"getwindowgeometry", "--shell", id}).split(u'\n')) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1).toInt());
            }
            const QRect frame(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
            if (frame.top() > 0 && frame.height() > 1)
                return frame;
        }
        return std::nullopt;
    };
    std::optional<QRect> panel;
    ASSERT_TRUE(waitFor([&] { return (panel = panelFrame()).has_value(); }, "the panel showing"));
    const auto grab = [&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*panel); };
    QImage shot = grab();
    QElapsedTimer unchanged;
    unchanged.start();
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage now = grab();
            if (now != shot) {
                shot = now;
                unchanged.restart();
            }
            return unchanged.elapsed() > 330;
        },
        "the panel looking the same for a third of a second"));
    // The panel as the user sees it; kept when GLOAMER_SCREENSHOTS names a folder.
    const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder + QStringLiteral("/suggestion-card-%1-xvfb.png").arg(QString::fromLatin1(GetParam().name)));

    // A reader tells the suggestion from the card the address has as a clip, and finds its dismiss
    // button, which it can press.
    AccessibleApp reader(app.process.processId());
    std::vector<AccessibleNode> nodes;
    EXPECT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(QStringLiteral("Gloamer"));
            return bool(findNode(nodes, QStringLiteral("list item"), QStringLiteral("the newest clip"), true));
        },
        "the panel on the reader's bus", kReaction))
        << describeTree(reader.showing()).toStdString();
    EXPECT_EQ(readerFaults(nodes).join(u'\n').toStdString(), std::string()) << describeTree(nodes).toStdString();
    const auto suggested = findNode(nodes, QStringLiteral("list item"), QStringLiteral("Suggested, "), true);
    ASSERT_TRUE(suggested) << describeTree(nodes).toStdString();
    EXPECT_TRUE(suggested->name.contains(address)) << suggested->name.toStdString();
    const auto dismiss = findNode(nodes, QStringLiteral("push button"), QStringLiteral("Dismiss suggestion"));
    ASSERT_TRUE(dismiss) << describeTree(nodes).toStdString();
    EXPECT_EQ(nodes[std::size_t(dismiss->parent)].handle, suggested->handle) << describeTree(nodes).toStdString();
    EXPECT_TRUE(dismiss->actions.contains(QStringLiteral("Press"))) << dismiss->actions.join(u',').toStdString();

    // The card leads the row, before the newest clip that holds the selection: one step left and
    // Return accept the suggestion.
    ASSERT_TRUE(key(QStringLiteral("Left")));
    ASSERT_TRUE(waitFor([&] { return grab() != shot; }, "the suggestion card selected"));
    if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder + QStringLiteral("/suggestion-card-selected-%1-xvfb.png").arg(QString::fromLatin1(GetParam().name)));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:email=") + address, kReaction))
        << form.lines.join(u' ').toStdString();
}

const PanelFormCase panelForms[] = {
    {"qt", false, "email"},
    {"gtk3", true, "ph=name@example.org"},
};

INSTANTIATE_TEST_SUITE_P(Forms, SuggestionsPanelOverForm, testing::ValuesIn(panelForms),
    [](const testing::TestParamInfo<PanelFormCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
