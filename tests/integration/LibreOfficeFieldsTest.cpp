// LibreOffice Writer on its GTK 3 face: Tools > Options > LibreOffice > User Data builds the address
// rows of every locale's layout and shows the one of the user's locale, so the window holds far more
// fields than it shows. Fill All, asked from a field of that dialog, walks the dialog (not the Writer
// window behind it), lists the fields on screen alone and fills no other.
#include "AccessibleTree.h"
#include "CaptureHarness.h"
#include "PersonInput.h"
#include "SessionSwitches.h"

#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "stores/StoreWriter.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace gloamer::test {
namespace {

const QString kWriterTitle = QStringLiteral("LibreOffice Writer");
const QString kUserDataTitle = QStringLiteral("Options - LibreOffice - User Data");

// The fields User Data shows in the address layout of the locale the program runs in (en-US), as Fill
// All names them, in the order the dialog lists them.
const QStringList kShownFields = {"Company:", "Country/region:", "Street:", "email address",
    "Fax/email:", "Work telephone number", "Telephone (home/work):", "Position", "Title/position:", "Zip code", "State",
    "City/state/zip:", "Initials", "Last name", "First/last name/initials:"};

// One LibreOffice for the whole suite, on a throwaway profile: it takes many seconds to start.
struct RunningWriter {
    QTemporaryDir profile;
    ClientProcess launcher; // soffice's start script, and the splash process it becomes
    qint64 pid = 0; // the office process itself, as the accessibility bus names it

    ~RunningWriter()
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGKILL);
            waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, "LibreOffice to end", 5000);
        }
        launcher.stop();
    }
};
std::unique_ptr<RunningWriter> s_writer;

class LibreOfficeUserData : public ProgramFixture {
protected:
    static void TearDownTestSuite() { s_writer.reset(); }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("soffice", "xdotool", "xclip");
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "the session accessibility bus to answer", 10000));
        scheduler = std::make_unique<LiveScheduler>();
        frontmost = std::make_unique<LiveFrontmostApplication>(*scheduler);
        accessibility = std::make_unique<LiveAccessibility>();
        chromium = std::make_unique<ChromiumAccessibility>(*accessibility);
        source = std::make_unique<FocusedFieldSource>(*accessibility, *frontmost, trust, *chromium, *scheduler);
        // As the program does: the windows the events name are known when Fill All is asked for.
        source->startFollowing();
        if (!s_writer)
            startWriter();
        if (HasFatalFailure())
            return;
        openUserDataAtCompany();
    }

    void TearDown() override
    {
        ProgramFixture::TearDown();
        if (source)
            source->stopFollowing();
        // Cancelled, the dialog keeps nothing typed into it for the next test; one that will not close
        // takes the office with it, and the next test starts another.
        if (s_writer && !closeUserData())
            s_writer.reset();
    }

    void startWriter()
    {
        auto writer = std::make_unique<RunningWriter>();
        ASSERT_TRUE(writer->profile.isValid());
        // No tip of the day over the document on a first start.
        const QString user = writer->profile.path() + QStringLiteral("/user");
        ASSERT_TRUE(QDir().mkpath(user));
        QFile settings(user + QStringLiteral("/registrymodifications.xcu"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)");
        settings.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
        // The address layout User Data shows follows the locale.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.remove(QStringLiteral("LANGUAGE"));
        writer->launcher.process.setProcessEnvironment(environment);
        ASSERT_TRUE(writer->launcher.start(QStringLiteral("soffice"),
            {QStringLiteral("--writer"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(writer->profile.path()).toString()}));
        std::optional<AccessibleApplication> office;
        ASSERT_TRUE(waitFor(
            [&] {
                office = writerOnTheBus();
                return office.has_value();
            },
            "LibreOffice's Writer window on the accessibility bus", 120000))
            << "LibreOffice never showed a window titled \"... - " << kWriterTitle.toStdString()
            << "\" on the accessibility bus: is libreoffice-gtk3 installed, and GTK's accessibility on? On the bus: "
            << onTheBus().toStdString() << "; soffice said: "
            << QString::fromLocal8Bit(writer->launcher.process.readAllStandardError()).toStdString();
        writer->pid = office->pid;
        s_writer = std::move(writer);
    }

    // Every application on the accessibility bus with the titles of its windows, for a failure's message.
    QString onTheBus()
    {
        QStringList apps;
        for (const AccessibleApplication& app : accessibility->applications()) {
            QStringList titles;
            for (const FieldNode& window :
                accessibility->read(app.node, AX::children).elements().value_or(std::vector<FieldNode>()))
                titles << accessibility->read(window, AX::title).string().value_or(QStringLiteral("?"));
            apps << QStringLiteral("%1 (%2): %3").arg(app.name).arg(app.pid).arg(titles.join(u','));
        }
        return apps.join(QStringLiteral("; "));
    }

    // The office's application on the accessibility bus, once its Writer window is there.
    std::optional<AccessibleApplication> writerOnTheBus()
    {
        for (const AccessibleApplication& app : accessibility->applications()) {
            if (windowTitled(app, [](const QString& title) { return title.endsWith(kWriterTitle); }))
                return app;
        }
        return std::nullopt;
    }

    std::optional<FieldNode> windowTitled(
        const AccessibleApplication& app, const std::function<bool(const QString&)>& test)
    {
        for (const FieldNode& window :
            accessibility->read(app.node, AX::children).elements().value_or(std::vector<FieldNode>())) {
            if (test(accessibility->read(window, AX::title).string().value_or(QString())))
                return window;
        }
        return std::nullopt;
    }

    std::optional<FieldNode> userDataDialog()
    {
        const auto office = officeApp();
        return office ? windowTitled(*office, [](const QString& title) { return title == kUserDataTitle; })
                      : std::nullopt;
    }

    std::optional<AccessibleApplication> officeApp()
    {
        for (const AccessibleApplication& app : accessibility->applications())
            if (s_writer && app.pid == s_writer->pid)
                return app;
        return std::nullopt;
    }

    // The office's first window on the display whose title holds `title`; empty when none is.
    QString officeWindow(const QString& title)
    {
        return xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(s_writer->pid), "--name", title})
            .section(u'\n', 0, 0);
    }

    // The user gives Writer the keyboard, opens Tools > Options with Alt+F12 (on User Data, where a new
    // profile opens it) and clicks into Company. On a loaded machine the office can take many seconds
    // to build the dialog and to put it and its fields on the accessibility bus: each step waits for
    // what the next one needs to be there, within a bound meant for a starved machine, and says which
    // never came.
    void openUserDataAtCompany()
    {
        const QString writerWindow = officeWindow(QStringLiteral(" - ") + kWriterTitle);
        ASSERT_FALSE(writerWindow.isEmpty()) << "Writer's window is not on the display";
        xdotool({"windowfocus", "--sync", writerWindow});
        // Writer may lose a first key while it still lays out its document. A read of the bus can time
        // out as well as say no: the dialog is the one a read found.
        ASSERT_TRUE(waitFor(
            [&] {
                if ((dialog = userDataDialog()))
                    return true;
                key(QStringLiteral("alt+F12"));
                return bool(waitFor([&] { return (dialog = userDataDialog()).has_value(); }, "Options on User Data",
                    5000));
            },
            "Tools > Options open on User Data", 120000))
            << "On the bus: " << onTheBus().toStdString();
        // No window manager hands the new window the keyboard.
        ASSERT_TRUE(waitFor(
            [&] {
                dialogWindow = officeWindow(kUserDataTitle);
                return !dialogWindow.isEmpty();
            },
            "the dialog on the display", 30000));
        xdotool({"windowfocus", "--sync", dialogWindow});
        // Company stands first, once the dialog has laid out its page and says where it is.
        std::optional<FieldNode> company;
        std::optional<QRect> at;
        ASSERT_TRUE(waitFor(
            [&] {
                if (const auto shown = userDataDialog())
                    dialog = shown;
                textFields = find(*dialog, AX::textField);
                company.reset();
                for (const FieldNode& field : textFields)
                    if (!company && showing(field))
                        company = field;
                at = company ? source->extents(*company) : std::nullopt;
                return at.has_value();
            },
            "User Data showing its fields", 120000))
            << textFields.size() << " text fields in the dialog, none showing with a place on screen";
        // The dialog may still be settling when the first click comes.
        ASSERT_TRUE(waitFor(
            [&] {
                clickAt(at->center());
                return bool(waitFor(
                    [&] {
                        companyField = source->currentField();
                        return companyField && companyField->node == *company;
                    },
                    "Company focused after the click", 3000));
            },
            "Company focused", 60000))
            << "clicked at " << at->center().x() << "," << at->center().y() << ", where the focus is not";
        ASSERT_EQ(companyField->context.fieldLabel, QStringLiteral("Company:"));
    }

    bool closeUserData()
    {
        if (!userDataDialog())
            return true;
        if (const QString window = officeWindow(kUserDataTitle); !window.isEmpty())
            xdotool({"windowfocus", "--sync", window});
        key(QStringLiteral("Escape"));
        return bool(waitFor([&] { return !userDataDialog(); }, "Options closed", 10000));
    }

    // Every node below `node` of `role`, in tree order.
    std::vector<FieldNode> find(const FieldNode& node, const QString& role, int depth = 0)
    {
        std::vector<FieldNode> found;
        if (depth > 20)
            return found;
        for (const FieldNode& child :
            accessibility->read(node, AX::children).elements().value_or(std::vector<FieldNode>())) {
            if (accessibility->read(child, AX::role).string() == role)
                found.push_back(child);
            const auto below = find(child, role, depth + 1);
            found.insert(found.end(), below.begin(), below.end());
        }
        return found;
    }

    // Fill All's list, asked for again while a slow answer cut the walk short.
    FieldEnumeration enumerateInTime()
    {
        FieldEnumeration fields;
        EXPECT_TRUE(waitFor(
            [&] {
                fields = source->enumerateFrontmostFields();
                return fields.limit != EnumerationLimit::AXTimeout && fields.limit != EnumerationLimit::Deadline;
            },
            "a walk that no time limit cut short", 30000));
        return fields;
    }

    static QString nameOf(const EnumeratedField& field)
    {
        if (!field.context)
            return QStringLiteral("(not examined)");
        return field.context->fieldLabel.value_or(field.context->fieldPlaceholder.value_or(QStringLiteral("-")));
    }

    QString valueOf(const FieldNode& field) { return source->readValue(field).read.text.value_or(QStringLiteral("?")); }
    bool showing(const FieldNode& field)
    {
        return accessibility->read(field, AX::showing).value == AccessibilityValue(true);
    }

    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveScheduler> scheduler;
    std::unique_ptr<LiveFrontmostApplication> frontmost;
    std::unique_ptr<LiveAccessibility> accessibility;
    std::unique_ptr<ChromiumAccessibility> chromium;
    std::unique_ptr<FocusedFieldSource> source;
    std::optional<FieldNode> dialog;
    std::optional<FocusedField> companyField; // Company, as read once the user's click focused it
    std::vector<FieldNode> textFields; // every one the dialog holds, shown or not
    QString dialogWindow; // its X window
};

TEST_F(LibreOfficeUserData, FillAllListsTheFieldsTheDialogShowsAndNoneOfWritersWindow)
{
    ASSERT_GT(textFields.size(), size_t(kShownFields.size())) << "User Data no longer holds fields it does not show";
    const FieldEnumeration fields = enumerateInTime();
    QStringList names;
    for (const EnumeratedField& field : fields.fields)
        names << nameOf(field);
    EXPECT_EQ(names.join(u'|').toStdString(), kShownFields.join(u'|').toStdString());
    EXPECT_EQ(fields.limit, std::nullopt);
    for (const EnumeratedField& field : fields.fields)
        EXPECT_NE(std::find(textFields.begin(), textFields.end(), field.node), textFields.end())
            << nameOf(field).toStdString() << " is not the dialog's";
}

// The real program remembers a company for Company, and knows a city and an e-mail address as the
// user's, learned on two sites. In Company the user presses the Fill All chord and goes down the
// preview's rows: they are the fields on screen, top to bottom, and none other. Return writes what the
// preview ticked into the dialog's shown fields, leaves every row of the other layouts empty (their
// "City" among them, whose name says what a known city is for), and gives the dialog the keyboard back.
TEST_F(LibreOfficeUserData, FillAllFromTheChordWritesTheShownFieldsAlone)
{
    const QString company = QStringLiteral("Analytical Engines Ltd");
    const QString email = QStringLiteral("ada@example.org");
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    {
        StoreWriter storeWriter;
        SuggestionStore suggestions(dataDir() + QStringLiteral("/suggestions.json"), storeWriter);
        suggestions.record(companyField->context, company, LearnSource::Explicit);
        SemanticRoleStore roles(dataDir() + QStringLiteral("/roles.json"), storeWriter);
        SemanticRoleStore::Roles kinds;
        for (const auto& [role, value] :
            {std::pair{SemanticRole::city, QStringLiteral("Bristol")}, std::pair{SemanticRole::email, email}})
            kinds[role].push_back(RoleValue{value, 3, QDateTime::currentDateTimeUtc(),
                {QStringLiteral("shop.example"), QStringLiteral("bank.example")}, {}});
        roles.setRoles(kinds);
        roles.save();
        storeWriter.flush();
    }
    launch(home.path() + QStringLiteral("/run"));
    if (HasFatalFailure())
        return;
    // The readiness probes went through xclip; the dialog keeps the keyboard.
    ASSERT_EQ(xdotool({"getwindowfocus"}), dialogWindow);
    AccessibleApp reader(app.process.processId());
    ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the accessibility bus", 15000));

    ASSERT_TRUE(key(QStringLiteral("super+shift+d")));
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"getwindowpid", xdotool({"getwindowfocus"})}).toLongLong() == app.process.processId();
        },
        "the preview holding the keyboard", 30000));
    // The row the keys are on, as a screen reader is told of it.
    std::optional<AccessibleNode> row;
    const auto selectedRow = [&] {
        row.reset();
        for (const AccessibleNode& node : reader.showingIn(QStringLiteral("Fill All")))
            if (node.role == QLatin1String("check box") && node.has(QStringLiteral("selected")))
                row = node;
        return row.has_value();
    };
    ASSERT_TRUE(waitFor(selectedRow, "a row of the preview selected", 30000))
        << describeTree(reader.showing()).toStdString();
    QStringList listed, ticked;
    for (int rows = 0; row && rows <= 2 * kShownFields.size(); ++rows) {
        // "Label, value": the label ends the dialog's own names with a colon or with none.
        listed << row->name.section(QStringLiteral(", "), 0, 0);
        if (row->has(QStringLiteral("checked")))
            ticked << row->name;
        const int at = row->indexInParent;
        ASSERT_TRUE(key(QStringLiteral("Down")));
        // The last row keeps the selection.
        if (!waitFor([&] { return selectedRow() && row->indexInParent != at; }, "the next row", 5000))
            row.reset();
    }
    EXPECT_EQ(listed.join(u'|').toStdString(),
        QStringList({"Company:", "First/last name/initials:", "Last name", "Initials", "Street:", "City/state/zip:",
                        "State", "Zip code", "Country/region:", "Title/position:", "Position",
                        "Telephone (home/work):", "Work telephone number", "Fax/email:", "email address"})
            .join(u'|')
            .toStdString());
    EXPECT_TRUE(ticked.contains(QStringLiteral("Company:, ") + company)) << ticked.join(u'|').toStdString();
    EXPECT_TRUE(ticked.contains(QStringLiteral("email address, ") + email)) << ticked.join(u'|').toStdString();

    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(
        waitFor([&] { return valueOf(companyField->node) == company; }, "the company written into Company", 30000));
    EXPECT_TRUE(waitFor(
        [&] { return reader.showingIn(QStringLiteral("Fill All")).empty(); }, "the result closing by itself", 15000));
    EXPECT_EQ(xdotool({"getwindowfocus"}), dialogWindow);
    int hidden = 0;
    for (const FieldNode& field : textFields) {
        const QString name = accessibility->read(field, AX::title).string().value_or(QStringLiteral("-"));
        const QString value = valueOf(field);
        if (name == QLatin1String("email address"))
            EXPECT_EQ(value, email);
        if (showing(field))
            continue;
        ++hidden;
        EXPECT_EQ(value, QString()) << "the hidden field " << name.toStdString() << " was written";
    }
    EXPECT_GT(hidden, 0);
}

} // namespace
} // namespace gloamer::test
