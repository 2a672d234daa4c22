#pragma once

#include "integration/AccessibleTree.h"
#include "integration/CaptureHarness.h"
#include "integration/OpenboxProcess.h"
#include "integration/OrcaReader.h"
#include "integration/PersonInput.h"

#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "capture/Paster.h"
#include "core/DebugLog.h"
#include "fields/FormFiller.h"
#include "fields/FormFillerTypes.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "hotkeys/HotKeyManager.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <X11/keysym.h>

#include <random>
#include <thread>

#include <functional>
#include <iostream>

namespace gloamer::test {

// A browser on its own fresh profile, showing the forms of tests/fixtures/forms served on this machine:
// the forms as http://localhost:PORT/, frames of another site from http://127.0.0.1:PORT/. The page
// reports every value its `input` listener sees to the serving script, which prints it.
class BrowserFormHarness : public CaptureHarness {
protected:
    struct Browser {
        const char* executable; // skipped when it is not on the path (failed under CI)
        const char* script; // under tests/fixtures/forms, given the profile and the address
        const char* windowClass; // its windows' X class, for xdotool
        int startMs; // how long it may take to load the form
        const char* page = "form.html"; // under tests/fixtures/forms
        bool framed = true; // the page holds a frame, which reports "frame:ready"
    };

    // Opens the debug log's verbose gate while it lives: a row that failed can then be told apart by
    // the filler's own account of it.
    struct VerboseFillLog {
        VerboseFillLog()
        {
            DebugLog::shared().setVerboseGate([] { return true; });
        }
        ~VerboseFillLog() { DebugLog::shared().setVerboseGate(&DebugLog::standardGate); }
        static std::string lines()
        {
            QStringList lines;
            for (const DebugLog::Entry& entry : DebugLog::shared().entries())
                if (entry.category == QStringLiteral("fill"))
                    lines << entry.time.toString(QStringLiteral("HH:mm:ss.zzz ")) + entry.message;
            return lines.join(u'\n').toStdString();
        }
    };

    // The keys and the field reading of the program, over the session's accessibility bus.
    void startReading()
    {
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "the session accessibility bus to answer", 3000));
        keys = std::make_unique<LiveKeySender>();
        ASSERT_TRUE(keys->isAvailable());
        accessibility = std::make_unique<LiveAccessibility>();
        chromium = std::make_unique<ChromiumAccessibility>(*accessibility);
        source = std::make_unique<FocusedFieldSource>(*accessibility, *frontmost, trust, *chromium, *scheduler);
    }

    // Starts the server and the browser on `page` and gives the browser's window the keyboard (no window
    // manager hands it out), again until `inFront` agrees when one is given. Skips when the browser is
    // missing (fails under CI); a failed step fails the test.
    void startBrowser(const Browser& kind, const std::function<bool()>& inFront = {},
        const QString& page = QStringLiteral("form.html"))
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS(QString::fromLatin1(kind.executable));
        startReading();
        if (HasFatalFailure())
            return;

        // Debian's own python3 starts at once; another on the path may take seconds.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
        ASSERT_TRUE(server.start(python, {fixturePath(QStringLiteral("forms/serve.py"))}));
        ASSERT_TRUE(server.waitForLine(QStringLiteral("port:"), 10000, true));
        const QString port = server.lines.constFirst().mid(5);

        ASSERT_TRUE(profile.isValid());
        ASSERT_TRUE(browser.start(fixturePath(QStringLiteral("forms/") + QString::fromLatin1(kind.script)),
            {profile.path(), QStringLiteral("http://localhost:%1/%2").arg(port, QString::fromLatin1(kind.page))}));
        ASSERT_TRUE(server.waitForLine(QStringLiteral("page:ready"), kind.startMs))
            << kind.executable << " never loaded " << kind.page;
        if (kind.framed)
            ASSERT_TRUE(server.waitForLine(QStringLiteral("frame:ready"), 30000)) << "the form's frame never loaded";

        ASSERT_TRUE(waitFor(
            [&] {
                const QStringList windows
                    = xdotool({"search", "--onlyvisible", "--class", QString::fromLatin1(kind.windowClass)})
                          .split(u'\n');
                if (windows.value(0).isEmpty())
                    return false;
                xdotool({"windowfocus", windows.constFirst()});
                return !inFront || inFront();
            },
            "the browser's window in front", 30000));
    }

    // Tabs from the form's first field to its end: one focus report each, then the next field's context;
    // the password, the search box and the bare text area are refused. A browser moves its focus between
    // processes, so a read right after the report may still see the field left behind: each is read
    // until it shows what is expected.
    void tabThroughTheForm()
    {
        QSignalSpy reports(source.get(), &FocusedFieldSource::focusChanged);
        source->startFollowing();
        const QStringList expected = {"Last name", "Email address", "Phone", "Town or city", "Postal code", "-",
            "Country", "Delivery notes", "(refused)", "(refused)", "(refused)"};
        const auto describe = [&] {
            const auto field = source->currentField();
            return field
                ? field->context.fieldLabel.value_or(field->context.fieldPlaceholder.value_or(QStringLiteral("-")))
                : QStringLiteral("(refused)");
        };
        for (int i = 0; i < expected.size(); ++i) {
            const int before = reports.count();
            keys->send(SyntheticChord{XK_Tab, {}});
            ASSERT_TRUE(waitFor([&] { return reports.count() > before; }, "a focus report", 10000)) << i;
            QString seen;
            EXPECT_TRUE(waitFor(
                [&] {
                    seen = describe();
                    return seen == expected[i];
                },
                "the next field's context", 10000))
                << i << ": " << seen.toStdString();
        }
        source->stopFollowing();
    }

    // The fields of tests/fixtures/forms/form.html that Fill All lists.
    static constexpr size_t kFormFieldCount = 10;

    // The page's fields as Fill All lists them, once it lists all `fieldCount` of them. A browser still
    // busy after starting, or starved on a loaded machine, can let one read run past the accessibility
    // time-out or the walk past its deadline, and the walk then stops as it must for an application
    // that hangs: such a walk is asked for again, as Fill All does. Before that, the page may be on the
    // bus without its frame's field, or not yet say where a field stands; a listing short of the page's
    // fields is asked for again too, and each different one is printed, to tell the two apart.
    FieldEnumeration enumerateInTime(size_t fieldCount = kFormFieldCount, int timeoutMs = 60000)
    {
        FieldEnumeration fields;
        QStringList partial;
        const auto names = [&] {
            QStringList listed;
            for (const EnumeratedField& field : fields.fields)
                listed << nameOf(field.context);
            return listed.join(u'|');
        };
        const auto limitName = [&] {
            return (fields.limit ? enumerationLimitName(*fields.limit) : QStringLiteral("none")).toStdString();
        };
        EXPECT_TRUE(waitFor(
            [&] {
                fields = source->enumerateFrontmostFields();
                if (fields.limit == EnumerationLimit::AXTimeout || fields.limit == EnumerationLimit::Deadline)
                    return false;
                if (fields.fields.size() == fieldCount)
                    return true;
                const QString seen = names();
                if (!partial.contains(seen)) {
                    partial << seen;
                    std::cout << "listed " << fields.fields.size() << " of " << fieldCount
                              << " fields: " << seen.toStdString() << std::endl;
                }
                return false;
            },
            "a walk of the page that no time limit cut short, listing all its fields", timeoutMs))
            << "limit: " << limitName() << "; listed: " << names().toStdString();
        return fields;
    }

    // Fill All's list of the page, by the fields' names, once it is `expected`, or as it is after a
    // minute: a browser shows the page on the accessibility bus some time after loading it, and for
    // a moment after that may not yet say where its fields stand.
    QStringList listedOnceThePageShows(FieldEnumeration& fields, const QStringList& expected)
    {
        QStringList names;
        waitFor(
            [&] {
                fields = source->enumerateFrontmostFields();
                names.clear();
                for (const EnumeratedField& field : fields.fields)
                    names << nameOf(field.context);
                return names == expected;
            },
            "the page's fields listed", 60000);
        return names;
    }

    // Fills every field Fill All lists with a value of its own, as confirming its preview does: each
    // is filled, and the page's script hears of those values alone, the field named `pageKeys[i]`
    // given `values[i]`, and of nothing reaching any other field.
    void fillTheListedFields(
        const FieldEnumeration& fields, const QStringList& pageKeys, const QStringList& values, int reportMs)
    {
        ASSERT_EQ(fields.fields.size(), size_t(values.size()));
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the user's own copy")));
        ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
        std::vector<FillRow> rows;
        for (size_t i = 0; i < fields.fields.size(); ++i)
            rows.push_back({fields.fields[i].node, values[int(i)]});
        const auto target = source->frontmost();
        ASSERT_TRUE(target);
        server.readLines();
        server.lines.clear();
        Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
        FormFiller filler;
        std::optional<FillReport> report;
        filler.fill(rows, FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler),
            [&](const FillReport& r) { report = r; });
        ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", reportMs));
        EXPECT_EQ(outcomeNames(report->outcomes), QStringList(values.size(), QStringLiteral("filled")));
        EXPECT_EQ(report->abort, std::nullopt);
        expectEachFieldSawItsValueOnly(pageKeys, values);
        for (const QString& line : std::as_const(server.lines)) {
            if (line.startsWith(QStringLiteral("input:")))
                EXPECT_TRUE(pageKeys.contains(line.section(u'=', 0, 0).mid(6))) << line.toStdString();
        }
        EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's own copy"));
    }

    // The newsletter page shows its Email field and hides Phone (off the page), Street (transparent,
    // in a strip a pixel high) and City (clipped to nothing): Fill All lists the Email field alone,
    // and filling what it lists gives the page's script nothing for the hidden ones.
    void fillAllLeavesOutTheHiddenFields(int reportMs)
    {
        FieldEnumeration fields;
        EXPECT_EQ(listedOnceThePageShows(fields, {"Email"}), QStringList{"Email"});
        EXPECT_EQ(fields.limit, std::nullopt);
        fillTheListedFields(fields, {"email"}, {"ada@example.org"}, reportMs);
    }

    // A long application's last field lies thousands of pixels below the fold: Fill All lists it with
    // the others, and it is filled like them.
    void fillAllFillsTheFieldBelowTheFold(int reportMs)
    {
        FieldEnumeration fields;
        const QStringList expected = {"Full name", "Email", "Company"};
        EXPECT_EQ(listedOnceThePageShows(fields, expected), expected);
        ASSERT_EQ(fields.fields.size(), 3u);
        const std::optional<QRect> last = source->extents(fields.fields[2].node);
        ASSERT_TRUE(last);
        EXPECT_GT(last->top(), QGuiApplication::primaryScreen()->geometry().bottom()) << "not below the fold";
        fillTheListedFields(fields, {"name", "email", "company"},
            {"Ada Lovelace", "ada@example.org", "Analytical Engines Ltd"}, reportMs);
    }

    // Until the capture monitor has taken what the clipboard holds now, as it long has when a user
    // starts a fill.
    testing::AssertionResult waitForTheMonitorToSeeTheCopy()
    {
        return waitFor(
            [&] {
                const auto seen = monitor->currentChange();
                return seen && seen->changeCount == pasteboard->changeCount();
            },
            "the monitor to read the copy", 10000);
    }

    // Every field the page reported was given its own value, `values[i]` for `names[i]`, and never
    // another (a paste that came late would bring the next row's value or the user's copy).
    void expectEachFieldSawItsValueOnly(const QStringList& names, const QStringList& values)
    {
        for (int i = 0; i < names.size(); ++i)
            EXPECT_TRUE(server.waitForLine(QStringLiteral("input:%1=%2").arg(names[i], values[i]), 5000));
        server.readLines();
        for (const QString& line : std::as_const(server.lines)) {
            if (!line.startsWith(QStringLiteral("input:")))
                continue;
            const QString name = line.section(u'=', 0, 0).mid(6);
            EXPECT_EQ(line, QStringLiteral("input:%1=%2").arg(name, values.value(names.indexOf(name))));
        }
    }

    // Fill All's list of the form: every kind of label, the text before a field, a placeholder, an
    // identifier; the password, the search box and the bare text area left out; the frame's field last;
    // every one under the top page's host and of `bundleID`.
    // Another program's copy made during a fill stays the user's: on the clipboard and once in the
    // history, where none of the values the filler staged is kept.
    void expectTheCopyKeptAndNoValueInTheHistory(const QString& copied, const QStringList& values)
    {
        EXPECT_EQ(pasteboard->text(), copied);
        EXPECT_TRUE(waitFor(
            [&] {
                return std::count_if(store->items().begin(), store->items().end(),
                           [&](const ClipItem& clip) { return clip.content == copied; })
                    == 1;
            },
            "the copy in the history", 5000));
        for (const ClipItem& clip : store->items())
            EXPECT_FALSE(values.contains(clip.content.toString())) << clip.content.toString().toStdString();
    }

    void expectTheFormListed(const FieldEnumeration& fields, const QString& bundleID)
    {
        QStringList names;
        for (const EnumeratedField& field : fields.fields)
            names << nameOf(field.context);
        EXPECT_EQ(names,
            (QStringList{"First name", "Last name", "Email address", "Phone", "Town or city", "Postal code",
                "company_name", "Country", "Delivery notes", "Name on card"}));
        EXPECT_EQ(fields.limit, std::nullopt);
        for (const EnumeratedField& field : fields.fields) {
            ASSERT_TRUE(field.context);
            EXPECT_EQ(field.context->urlHost, QStringLiteral("localhost")) << nameOf(field.context).toStdString();
            EXPECT_EQ(field.context->appBundleID, bundleID);
        }
        ASSERT_EQ(fields.fields.size(), 10u);
        EXPECT_TRUE(fields.fields[7].context->labelIsHarvested);
        EXPECT_EQ(fields.fields[8].context->fieldRole, AX::textArea);
    }

    // Fills the form's ten listed fields by paste over the user's own copy: each is filled and seen by
    // the page with its value alone, and the user's copy is on the clipboard again afterwards.
    void fillTheTenFieldsOverTheUsersCopy(const FieldEnumeration& fields, int reportMs)
    {
        ASSERT_EQ(fields.fields.size(), 10u);
        fillTheListedFields(fields,
            {"given", "family", "email", "phone", "city", "postal", "company", "country", "notes", "holder"},
            {"Ada", "Lovelace", "ada@example.org", "+44 20 7946 0000", "London", "W1A 1AA", "Analytical Engines Ltd",
                "United Kingdom", "Ring twice", "A. Lovelace"},
            reportMs);
    }

    // Another program (xclip) takes the clipboard while the page is being filled, as the fourth row
    // begins: every row is still filled with its own value, the copy is on the clipboard afterwards
    // instead of the one from before the fill, and the history holds it once and none of the values.
    void fillWhileAnotherProgramCopies(const FieldEnumeration& fields, int reportMs)
    {
        ASSERT_EQ(fields.fields.size(), 10u);
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the copy before the fill")));
        ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
        const QString copied = QStringLiteral("copied while the page was filled");
        const QStringList keysOfPage
            = {"given", "family", "email", "phone", "city", "postal", "company", "country", "notes", "holder"};
        QStringList values;
        std::vector<FillRow> rows;
        for (size_t i = 0; i < fields.fields.size(); ++i) {
            values << QStringLiteral("value %1").arg(i);
            rows.push_back({fields.fields[i].node, values.constLast()});
        }
        const auto target = source->frontmost();
        ASSERT_TRUE(target);
        Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
        FormFiller filler;
        FormFiller::Driver driver = FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler);
        ClientProcess copier;
        bool copiedInTime = false;
        driver.onProgress = [&](int row, int) {
            if (row != 3)
                return;
            const qint64 before = pasteboard->changeCount();
            if (!copier.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet", "-i"}))
                return;
            copier.process.write(copied.toUtf8());
            copier.process.waitForBytesWritten(5000);
            copier.process.closeWriteChannel();
            // The user's copy lands between two rows.
            copiedInTime = bool(waitFor([&] { return pasteboard->changeCount() != before; }, "xclip's copy", 5000));
        };
        std::optional<FillReport> report;
        filler.fill(rows, std::move(driver), [&](const FillReport& r) { report = r; });
        ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", reportMs));
        ASSERT_TRUE(copiedInTime);
        EXPECT_EQ(outcomeNames(report->outcomes), QStringList(10, QStringLiteral("filled")));
        EXPECT_EQ(report->abort, std::nullopt);
        expectEachFieldSawItsValueOnly(keysOfPage, values);
        expectTheCopyKeptAndNoValueInTheHistory(copied, values);
    }

    // Starts the real program on a home of its own that remembers `remembered` (a value for each field
    // context), and waits until it captures copies, which also proves its clipboard module active. The
    // user's copy is on the clipboard and captured when it returns.
    // `byKind`: values remembered for a kind of field, learned on two other sites.
    void startTheProgramRemembering(const std::vector<std::pair<FieldContext, QString>>& remembered,
        const std::vector<std::pair<SemanticRole, QString>>& byKind = {})
    {
        ASSERT_TRUE(programHome.isValid());
        const QString data = programHome.path() + QStringLiteral("/data/Gloamer");
        ASSERT_TRUE(QDir().mkpath(data));
        {
            StoreWriter storeWriter;
            SuggestionStore suggestions(data + QStringLiteral("/suggestions.json"), storeWriter);
            for (const auto& [context, value] : remembered)
                suggestions.record(context, value, LearnSource::Explicit);
            SemanticRoleStore roles(data + QStringLiteral("/roles.json"), storeWriter);
            SemanticRoleStore::Roles kinds;
            for (const auto& [role, value] : byKind)
                kinds[role].push_back(RoleValue{value, 3, QDateTime::currentDateTimeUtc(),
                    {QStringLiteral("shop.example"), QStringLiteral("bank.example")}, {}});
            if (!kinds.empty()) {
                roles.setRoles(kinds);
                roles.save();
            }
            storeWriter.flush();
        }
        const QString runtime = programHome.path() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), programHome.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), programHome.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), programHome.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        program.process.setProcessEnvironment(environment);
        ASSERT_TRUE(program.start(qEnvironmentVariable("GLOAMER_BINARY"), {}));
        const auto captured = [&](const QString& text) {
            QFile history(data + QStringLiteral("/history.json"));
            return history.open(QIODevice::ReadOnly) && history.readAll().contains(text.toUtf8());
        };
        ASSERT_TRUE(waitFor(
            [&] {
                const QString probe = QStringLiteral("probe ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
                pasteboard->write(PasteboardContent::fromText(probe));
                return bool(waitFor([&] { return captured(probe); }, "the probe captured", 1000));
            },
            "the program capturing a copy", 20000));
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the user's own copy")));
        ASSERT_TRUE(waitFor([&] { return captured(QStringLiteral("the user's own copy")); }, "the copy", 10000));
    }

    // The real program, with `value` remembered for the page's focused first field, fills it in when
    // the user holds the magic-paste chord a third of a second, as people do; the page sees that value
    // alone and the user's copy is on the clipboard again afterwards.
    void magicPasteWithTheChordHeld(const QString& value)
    {
        const std::optional<FocusedField> focused = source->currentField();
        ASSERT_TRUE(focused);
        ASSERT_EQ(focused->context.fieldLabel, QStringLiteral("First name"));
        startTheProgramRemembering({{focused->context, value}});
        if (HasFatalFailure())
            return;

        server.readLines();
        server.lines.clear();
        std::thread chord = holdChord({XK_Super_L, XK_Shift_L, XK_v}, 300);
        EXPECT_TRUE(server.waitForLine(QStringLiteral("input:given=") + value, 10000));
        chord.join();
        server.readLines();
        for (const QString& line : std::as_const(server.lines)) {
            if (line.startsWith(QStringLiteral("input:")))
                EXPECT_EQ(line, QStringLiteral("input:given=") + value);
        }
        EXPECT_TRUE(waitFor([&] { return pasteboard->text() == QStringLiteral("the user's own copy"); },
            "the user's copy back", 10000));
        program.stop();
    }

    // tests/fixtures/forms/steering.html shows only its Email field and keeps Phone off the page; the
    // first time the Super key goes down it moves the focus into Phone. The real program remembers the
    // address for Email, and a telephone number as the user's kind of value for any phone field. The
    // user clicks Email, sees the island offer the address and presses the magic chord as a person
    // does, Shift, Super, then V: Phone gets nothing (Email may get the address). The user empties Email
    // if it took it, clicks Email again and presses the chord once more (the page steers no more): Email
    // gets the address, and no field ever gets the number.
    void magicPasteSteeredIntoAHiddenField()
    {
        FieldEnumeration fields;
        ASSERT_EQ(listedOnceThePageShows(fields, {"Email"}), QStringList{"Email"});
        const EnumeratedField email = fields.fields.front();
        // Firefox places a field it has only just laid out nowhere for a moment.
        std::optional<QRect> emailAt;
        ASSERT_TRUE(waitFor(
            [&] {
                emailAt = source->extents(email.node);
                return emailAt && emailAt->width() > 1 && emailAt->height() > 1;
            },
            "Email placed on the screen", 30000));
        const QString address = QStringLiteral("ada@example.org");
        const QString number = QStringLiteral("+442079460000");
        startTheProgramRemembering({{*email.context, address}}, {{SemanticRole::tel, number}});
        if (HasFatalFailure())
            return;
        AccessibleApp reader(program.process.processId());
        ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the accessibility bus", 15000));
        QStringList seen; // what reached the page's fields
        const auto pageInput = [&] {
            server.readLines();
            for (const QString& line : std::as_const(server.lines))
                if (line.startsWith(QStringLiteral("input:")))
                    seen << line;
            server.lines.clear();
        };
        const auto offerInEmailSeen = [&](const char* which) {
            SCOPED_TRACE(which);
            pageInput();
            // Away from the field first, so that coming back to it is a focus change.
            clickAt(QPoint(emailAt->center().x(), emailAt->bottom() + 160));
            clickAt(emailAt->center());
            ASSERT_TRUE(server.waitForLine(QStringLiteral("focus:email"), 10000))
                << "the click at " << emailAt->center().x() << "," << emailAt->center().y() << " missed Email; the page: "
                << server.lines.join(u'|').toStdString();
            ASSERT_TRUE(waitFor(
                [&] {
                    const auto nodes = reader.showingIn(QStringLiteral("Gloamer suggestion"));
                    return findNode(nodes, QString(), address) && !findNode(nodes, QString(), number);
                },
                "the island offering the address", 15000));
            // The person reads the offer and reaches for the keys.
            pauseFor(800);
        };

        offerInEmailSeen("the first chord");
        if (HasFatalFailure())
            return;
        std::thread chord = holdChord({XK_Shift_L, XK_Super_L, XK_v}, 120, 150);
        const bool steered = bool(server.waitForLine(QStringLiteral("steered:phone"), 10000));
        chord.join();
        ASSERT_TRUE(steered) << "the page never moved the focus";
        ASSERT_TRUE(server.waitForLine(QStringLiteral("keyup:Shift"), 10000)) << "the chord never ended";
        // A paste goes out within moments of the chord's end; a late one would still show below.
        EXPECT_FALSE(server.waitForLine(QStringLiteral("input:phone="), 3000, true));

        // The first chord may have given Email the address (its field taken back before the keys). The
        // user empties Email before trying again, so that the second paste is seen whole, wherever the
        // next click leaves the caret.
        pageInput();
        QStringList expected;
        if (seen.contains(QStringLiteral("input:email=") + address)) {
            expected << QStringLiteral("input:email=") + address << QStringLiteral("input:email=");
            clickAt(QPoint(emailAt->center().x(), emailAt->bottom() + 160));
            clickAt(emailAt->center());
            ASSERT_TRUE(server.waitForLine(QStringLiteral("focus:email"), 10000)) << "the click missed Email";
            ASSERT_EQ(keys->send(SyntheticChord::selectAll()), KeySendResult::Sent);
            ASSERT_EQ(keys->send(SyntheticChord{XK_BackSpace, {}}), KeySendResult::Sent);
            ASSERT_TRUE(server.waitForLine(QStringLiteral("input:email="), 10000))
                << "Email not emptied; the page: " << server.lines.join(u'|').toStdString();
        }
        expected << QStringLiteral("input:email=") + address;

        offerInEmailSeen("the second chord");
        if (HasFatalFailure())
            return;
        chord = holdChord({XK_Shift_L, XK_Super_L, XK_v}, 120, 150);
        EXPECT_TRUE(server.waitForLine(QStringLiteral("input:email=") + address, 15000))
            << "the page: " << server.lines.join(u'|').toStdString();
        chord.join();
        EXPECT_TRUE(waitFor([&] { return pasteboard->text() == QStringLiteral("the user's own copy"); },
            "the user's copy back", 10000));
        pageInput();
        EXPECT_EQ(seen.join(u'|').toStdString(), expected.join(u'|').toStdString());
        program.stop();
    }

    // With Orca running, which reads the clipboard as it hears a paste, and the user's own text on the
    // clipboard, the real program's magic paste into the page's e-mail field types the value
    // remembered for it, exactly once and nothing else, and the user's text is on the clipboard
    // afterwards.
    void magicPasteWithOrcaRunning()
    {
        GLOAMER_NEEDS_PROGRAMS(OrcaReader::python, "orca", "speech-dispatcher", OrcaReader::speechModule);
        const FieldEnumeration fields = enumerateInTime();
        ASSERT_EQ(fields.fields.size(), 10u);
        const EnumeratedField& email = fields.fields[2];
        ASSERT_EQ(nameOf(email.context), QStringLiteral("Email address"));
        source->focus(email.node);
        std::optional<FocusedField> focused;
        ASSERT_TRUE(waitFor(
            [&] {
                focused = source->currentField();
                return focused && focused->node == email.node;
            },
            "the e-mail field focused", 30000));
        // Remembered as the program reads the field when the chord comes.
        const QString value = QStringLiteral("ada@example.org");
        startTheProgramRemembering({{focused->context, value}});
        if (HasFatalFailure())
            return;
        OrcaReader orca;
        ASSERT_TRUE(orca.start());
        const QString usersText = QStringLiteral("Meeting notes for Thursday");
        pasteboard->write(PasteboardContent::fromText(usersText));
        ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
        server.readLines();
        server.lines.clear();
        std::thread chord = holdChord({XK_Super_L, XK_Shift_L, XK_v}, 100);
        const bool typed = bool(server.waitForLine(QStringLiteral("input:email=") + value, 15000));
        chord.join();
        // A late paste of the user's text would show as a second input.
        EXPECT_TRUE(waitFor([&] { return pasteboard->text() == usersText; }, "the user's text back", 10000));
        server.readLines();
        EXPECT_TRUE(typed) << server.lines.join(u'|').toStdString();
        for (const QString& line : std::as_const(server.lines)) {
            if (line.startsWith(QStringLiteral("input:")))
                EXPECT_EQ(line, QStringLiteral("input:email=") + value);
        }
        program.stop();
    }

    // The page's ten fields are filled while this process holds the magic-paste chord's grab, as the
    // program does, and answers it with nothing, as the program does while it fills. A fifth of a second
    // into the fill the user presses the chord (V held a tenth of a second): the keys held never join
    // the filler's, none of the chord reaches the page, and every field gets exactly its own value.
    void fillWhileTheMagicChordIsPressed(int reportMs)
    {
        const VerboseFillLog log;
        const FieldEnumeration fields = enumerateInTime();
        ASSERT_EQ(fields.fields.size(), 10u);
        LiveHotKeyRegistrar registrar;
        ASSERT_TRUE(registrar.isAvailable());
        int swallowed = 0;
        const KeyChord magic = HotKeyManager::info(HotKeySlot::magicPaste).defaultChord;
        auto grab = registrar.registerChord(magic.keyCode, magic.modifiers, [&] { ++swallowed; });
        ASSERT_TRUE(grab.has_value());
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the user's own copy")));
        ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
        const QStringList values = {"Ada", "Lovelace", "ada@example.org", "+44 20 7946 0000", "Bristol", "BS1 4DJ",
            "Analytical Engines Ltd", "United Kingdom", "Ring twice", "A. Lovelace"};
        std::vector<FillRow> rows;
        for (size_t i = 0; i < fields.fields.size(); ++i)
            rows.push_back({fields.fields[i].node, values[int(i)]});
        const auto target = source->frontmost();
        ASSERT_TRUE(target);
        server.readLines();
        server.lines.clear();
        Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
        FormFiller filler;
        std::optional<FillReport> report;
        std::thread chord;
        QTimer::singleShot(200, [&] { chord = holdChord({XK_Super_L, XK_Shift_L, XK_v}, 100); });
        filler.fill(rows, FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler),
            [&](const FillReport& r) { report = r; });
        ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", reportMs));
        if (chord.joinable())
            chord.join();
        EXPECT_EQ(swallowed, 1);
        EXPECT_EQ(outcomeNames(report->outcomes).join(u',').toStdString(),
            QStringList(10, QStringLiteral("filled")).join(u',').toStdString())
            << log.lines();
        expectEachFieldSawItsValueOnly(kPageKeys, values);
        EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's own copy"));
    }

    // When, during a row's paste, the user presses the magic chord's first key.
    enum class ChordMoment {
        asTheRowsKeysGo, // after the filler's last look at the keys, before its select-all
        betweenTheRowsKeys, // after its select-all, before its paste
    };

    // As above, with the chord's first key (Super) pressed at `moment` of the fourth row's paste, the
    // others following at a person's pace: no key of the filler's goes while the user's are down, none
    // of the user's reaches the page (the grab swallows the chord once), and every field gets exactly
    // its own value.
    void fillWithTheMagicChordPressedAt(ChordMoment moment, int reportMs)
    {
        const VerboseFillLog log;
        const FieldEnumeration fields = enumerateInTime();
        ASSERT_EQ(fields.fields.size(), 10u);
        LiveHotKeyRegistrar registrar;
        ASSERT_TRUE(registrar.isAvailable());
        int swallowed = 0;
        const KeyChord magic = HotKeyManager::info(HotKeySlot::magicPaste).defaultChord;
        auto grab = registrar.registerChord(magic.keyCode, magic.modifiers, [&] { ++swallowed; });
        ASSERT_TRUE(grab.has_value());
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the user's own copy")));
        ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
        QStringList values;
        std::vector<FillRow> rows;
        for (size_t i = 0; i < fields.fields.size(); ++i) {
            values << QStringLiteral("value %1 of moment %2").arg(i).arg(int(moment));
            rows.push_back({fields.fields[i].node, values.constLast()});
        }
        const auto target = source->frontmost();
        ASSERT_TRUE(target);
        Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
        FormFiller filler;
        FormFiller::Driver driver = FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler);
        int row = -1;
        driver.onProgress = [&](int index, int) { row = index; };
        struct Chord {
            std::thread thread;
            ~Chord()
            {
                if (thread.joinable())
                    thread.join();
            }
        } chord;
        bool pressedInTime = false;
        // The filler's keys wait on this thread while the first key goes down.
        const auto pressOnce = [&] {
            if (row != 3 || chord.thread.joinable())
                return;
            chord.thread = holdChord({XK_Super_L, XK_Shift_L, XK_v}, 100);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!keys->isAnyKeyDown() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pressedInTime = keys->isAnyKeyDown();
        };
        if (moment == ChordMoment::asTheRowsKeysGo) {
            driver.selectAll = [&, selectAll = driver.selectAll](auto... evenIfKeysHeld) {
                pressOnce();
                return selectAll(evenIfKeysHeld...);
            };
        } else {
            driver.paste = [&, paste = driver.paste](auto... evenIfKeysHeld) {
                pressOnce();
                return paste(evenIfKeysHeld...);
            };
        }
        server.readLines();
        server.lines.clear();
        std::optional<FillReport> report;
        filler.fill(rows, std::move(driver), [&](const FillReport& r) { report = r; });
        ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", reportMs));
        if (chord.thread.joinable())
            chord.thread.join();
        EXPECT_TRUE(pressedInTime) << "the chord's first key never went down";
        EXPECT_EQ(swallowed, 1) << "the chord was not pressed as the user pressed it";
        EXPECT_EQ(outcomeNames(report->outcomes).join(u',').toStdString(),
            QStringList(10, QStringLiteral("filled")).join(u',').toStdString())
            << log.lines();
        expectEachFieldSawItsValueOnly(kPageKeys, values);
        EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's own copy"));
    }

    // The real program under openbox, remembering a value for each of the page's ten fields: the user
    // presses the Fill All chord, waits for the preview and confirms it with Return. Every field gets
    // its own value, the page sees no other, and the user's copy is on the clipboard again afterwards.
    void fillAllFromTheChord()
    {
        GLOAMER_NEEDS_PROGRAMS("openbox");
        const FieldEnumeration fields = enumerateInTime();
        ASSERT_EQ(fields.fields.size(), 10u);
        // Spelled as the program shapes them for these fields (no spaces in a phone number or postcode).
        const QStringList values = {"Ada", "Lovelace", "ada@example.org", "+442079460000", "Bristol", "BS14DJ",
            "Analytical Engines Ltd", "United Kingdom", "Ring twice", "A. Lovelace"};
        std::vector<std::pair<FieldContext, QString>> remembered;
        for (size_t i = 0; i < fields.fields.size(); ++i) {
            ASSERT_TRUE(fields.fields[i].context);
            remembered.push_back({*fields.fields[i].context, values[int(i)]});
        }
        const QString browserWindow = xdotool({"getwindowfocus"});
        ASSERT_TRUE(windowManager.start(programHome.path() + QStringLiteral("/wm")));
        xdotool({"windowactivate", "--sync", browserWindow});
        startTheProgramRemembering(remembered);
        if (HasFatalFailure())
            return;
        const auto programHasTheKeyboard = [&] {
            return xdotool({"getwindowpid", xdotool({"getwindowfocus"})}).toLongLong() == program.process.processId();
        };
        ASSERT_TRUE(waitFor([&] { return xdotool({"getwindowfocus"}) == browserWindow; }, "the page in front", 10000));
        server.readLines();
        server.lines.clear();
        holdKey(QStringLiteral("super+shift+d"));
        ASSERT_TRUE(waitFor(programHasTheKeyboard, "the preview holding the keyboard", 30000));
        keepScreenshot(QStringLiteral("fill-all-preview-xvfb.png"));
        holdKey(QStringLiteral("Return"));
        const QHash<QString, QString> seen = lastSeenByThePage(values);
        keepScreenshot(QStringLiteral("fill-all-from-the-chord-xvfb.png"));
        for (int i = 0; i < kPageKeys.size(); ++i)
            EXPECT_EQ(seen.value(kPageKeys[i]), values[i]) << kPageKeys[i].toStdString();
        expectEachFieldSawItsValueOnly(kPageKeys, values);
        EXPECT_TRUE(waitFor([&] { return pasteboard->text() == QStringLiteral("the user's own copy"); },
            "the user's copy back", 10000));
        program.stop();
    }

    // The page's names of the ten fields Fill All lists, in its order.
    inline static const QStringList kPageKeys
        = {"given", "family", "email", "phone", "city", "postal", "company", "country", "notes", "holder"};

    // Starts another program (xclip) that copies `text`, and waits until it owns the clipboard, asking
    // the clipboard itself: this thread's event loop does not turn meanwhile, as it would not for a
    // copy made between two steps of the filler.
    void copyElsewhereNow(ClientProcess& copier, const QString& text)
    {
        const std::optional<quint64> before = pasteboard->owner();
        ASSERT_TRUE(copier.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet", "-i"}));
        copier.process.write(text.toUtf8());
        copier.process.waitForBytesWritten(5000);
        copier.process.closeWriteChannel();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pasteboard->owner() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_NE(pasteboard->owner(), before) << "xclip never took the clipboard";
    }

    // The value the page's input listener saw last in each field, once that is `expected` (a field's
    // report may come a moment after the fill's), or as it is after five seconds.
    QHash<QString, QString> lastSeenByThePage(const QStringList& expected)
    {
        QHash<QString, QString> seen;
        waitFor(
            [&] {
                server.readLines();
                seen.clear();
                for (const QString& line : std::as_const(server.lines)) {
                    if (line.startsWith(QStringLiteral("input:")))
                        seen.insert(line.section(u'=', 0, 0).mid(6), line.section(u'=', 1));
                }
                for (int i = 0; i < kPageKeys.size(); ++i) {
                    if (seen.value(kPageKeys[i]) != expected.value(i))
                        return false;
                }
                return true;
            },
            "the page's last values", 5000);
        return seen;
    }

    // When, during a row's paste, another program copies.
    enum class CopyMoment {
        asTheValueIsStaged, // just after the filler put the row's value on the clipboard
        asThePasteKeysGo, // after the filler's last look at the clipboard, before the page fetches
    };

    // Another program copies while the fourth row is pasted, at `moment`: every row is still filled with
    // its own value and none keeps the copy; the copy is on the clipboard afterwards and captured once.
    void fillWithACopyMadeAt(CopyMoment moment, int reportMs)
    {
        const FieldEnumeration fields = enumerateInTime();
        ASSERT_EQ(fields.fields.size(), 10u);
        pasteboard->write(PasteboardContent::fromText(QStringLiteral("the copy before the fill")));
        ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
        const QString copied = QStringLiteral("copied as a row was pasted");
        QStringList values;
        std::vector<FillRow> rows;
        for (size_t i = 0; i < fields.fields.size(); ++i) {
            values << QStringLiteral("value %1 of moment %2").arg(i).arg(int(moment));
            rows.push_back({fields.fields[i].node, values.constLast()});
        }
        const auto target = source->frontmost();
        ASSERT_TRUE(target);
        Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
        FormFiller filler;
        FormFiller::Driver driver = FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler);
        ClientProcess copier;
        int row = -1;
        bool copiedInTime = false;
        driver.onProgress = [&](int index, int) { row = index; };
        const auto copyOnce = [&] {
            if (row == 3 && !copiedInTime) {
                copiedInTime = true;
                copyElsewhereNow(copier, copied);
            }
        };
        if (moment == CopyMoment::asTheValueIsStaged) {
            driver.stage = [&, stage = driver.stage](const QString& value) {
                stage(value);
                copyOnce();
            };
        } else {
            driver.paste = [&, paste = driver.paste](auto... evenIfKeysHeld) {
                copyOnce();
                return paste(evenIfKeysHeld...);
            };
        }
        server.readLines();
        server.lines.clear();
        std::optional<FillReport> report;
        filler.fill(rows, std::move(driver), [&](const FillReport& r) { report = r; });
        ASSERT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", reportMs));
        ASSERT_TRUE(copiedInTime);
        EXPECT_EQ(outcomeNames(report->outcomes).join(u',').toStdString(), QStringList(10, QStringLiteral("filled")).join(u',').toStdString());
        EXPECT_EQ(report->abort, std::nullopt);
        const QHash<QString, QString> seen = lastSeenByThePage(values);
        for (int i = 0; i < kPageKeys.size(); ++i)
            EXPECT_EQ(seen.value(kPageKeys[i]), values[i]) << kPageKeys[i].toStdString();
        // Seen before the paste went out, the copy never reaches the page at all.
        if (moment == CopyMoment::asTheValueIsStaged)
            expectEachFieldSawItsValueOnly(kPageKeys, values);
        expectTheCopyKeptAndNoValueInTheHistory(copied, values);
    }

    // `fills` fills of the page, during each of which another program copies at a moment between 0.4 and
    // 1.4 s after it began, as a person might: the copy never stays in a field, and each field ends with
    // the value of its row. Answers how many rows were filled, of how many.
    std::pair<int, int> fillsWithCopiesAtRandomMoments(int fills, int reportMs)
    {
        const VerboseFillLog log;
        const FieldEnumeration fields = enumerateInTime();
        EXPECT_EQ(fields.fields.size(), 10u);
        const auto target = source->frontmost();
        EXPECT_TRUE(target);
        if (fields.fields.size() != 10u || !target)
            return {0, 0};
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> moment(400, 1400);
        int filled = 0, attempted = 0;
        for (int fill = 0; fill < fills; ++fill) {
            const QString copied = QStringLiteral("copy %1 of another program").arg(fill);
            QStringList values;
            std::vector<FillRow> rows;
            for (size_t i = 0; i < fields.fields.size(); ++i) {
                values << QStringLiteral("fill %1 value %2").arg(fill).arg(i);
                rows.push_back({fields.fields[i].node, values.constLast()});
            }
            server.readLines();
            server.lines.clear();
            Paster paster(*monitor, *keys, trust, *frontmost, *scheduler);
            FormFiller filler;
            ClientProcess copier;
            std::optional<FillReport> report;
            const int copyAfter = moment(random);
            bool copiedInTime = false;
            QTimer::singleShot(copyAfter, [&] {
                if (report)
                    return;
                copiedInTime = true;
                copyElsewhereNow(copier, copied);
            });
            filler.fill(rows, FormFiller::liveDriver(*source, *target, *monitor, paster, *keys, *scheduler),
                [&](const FillReport& r) { report = r; });
            EXPECT_TRUE(waitFor([&] { return report.has_value(); }, "the fill report", reportMs));
            if (!report)
                return {filled, attempted};
            EXPECT_TRUE(copiedInTime) << "the fill was over before " << copyAfter << " ms";
            EXPECT_EQ(report->abort, std::nullopt);
            EXPECT_EQ(std::count(report->outcomes.begin(), report->outcomes.end(), FillRowOutcome::Filled),
                std::ptrdiff_t(report->outcomes.size()))
                << "fill " << fill << ", copy at " << copyAfter << " ms:\n"
                << log.lines();
            filled += int(std::count(report->outcomes.begin(), report->outcomes.end(), FillRowOutcome::Filled));
            attempted += int(report->outcomes.size());
            EXPECT_TRUE(waitFor([&] { return pasteboard->text() == copied; }, "the copy kept", 5000));
            const QHash<QString, QString> seen = lastSeenByThePage(values);
            for (int i = 0; i < kPageKeys.size(); ++i) {
                EXPECT_NE(seen.value(kPageKeys[i]), copied)
                    << "fill " << fill << ", copy at " << copyAfter << " ms: " << kPageKeys[i].toStdString();
                EXPECT_EQ(seen.value(kPageKeys[i]), values[i])
                    << "fill " << fill << ", copy at " << copyAfter << " ms: " << kPageKeys[i].toStdString();
            }
        }
        return {filled, attempted};
    }

    // tests/fixtures/forms/floating-labels.html: a sign-up form drawn with floating labels, every
    // field's placeholder one space and its visible name in a <label for>.
    static constexpr const char* kFloatingLabelPage = "floating-labels.html";

    // Until the floating-label form's first field is read with the focus, as its page gives it.
    testing::AssertionResult floatingLabelFormFocused(int timeoutMs)
    {
        return waitFor(
            [&] {
                const auto field = source->currentField();
                return field && field->context.fieldLabel == QStringLiteral("Full name");
            },
            "the floating-label form's first field", timeoutMs);
    }

    // The page's three fields as Fill All lists them: each named by its label, none keyed like another.
    FieldEnumeration expectEachFieldKeyedApart()
    {
        const FieldEnumeration fields = enumerateInTime(3);
        QStringList names;
        for (const EnumeratedField& field : fields.fields)
            names << nameOf(field.context);
        EXPECT_EQ(names, (QStringList{"Full name", "Email", "Verification code"}));
        QSet<QString> signatures;
        for (const EnumeratedField& field : fields.fields) {
            const std::optional<QString> signature = field.context ? field.context->signature() : std::nullopt;
            EXPECT_TRUE(signature) << nameOf(field.context).toStdString();
            if (signature)
                signatures.insert(*signature);
        }
        EXPECT_EQ(signatures.size(), fields.fields.size());
        return fields;
    }

    // The real program remembers the name for "Full name" and, learned later, the address for "Email",
    // as a user teaches them. The user pastes with Control+V a one-time code into "Verification code"
    // and a card number into "Email", each seen by the page, and last another address into "Email":
    // that address is learned, the code and the card number are not. With "Email" emptied again, Fill
    // All fills each field with its own value, the address pasted last into "Email", and leaves the
    // code empty.
    void pasteAndFillAllAsAUser(const FieldEnumeration& fields)
    {
        GLOAMER_NEEDS_PROGRAMS("openbox");
        ASSERT_EQ(fields.fields.size(), 3u);
        const QString browserWindow = xdotool({"getwindowfocus"});
        ASSERT_TRUE(windowManager.start(programHome.path() + QStringLiteral("/wm")));
        xdotool({"windowactivate", "--sync", browserWindow});
        startTheProgramRemembering({{*fields.fields[0].context, QStringLiteral("Ada Lovelace")},
            {*fields.fields[1].context, QStringLiteral("ada@example.org")}});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor([&] { return xdotool({"getwindowfocus"}) == browserWindow; }, "the page in front", 10000));

        const QString code = QStringLiteral("482913");
        const QString card = QStringLiteral("4111 1111 1111 1111");
        const QString address = QStringLiteral("grace@example.org");
        pasteWithControlV(fields.fields[2].node, code, QStringLiteral("code"));
        pasteWithControlV(fields.fields[1].node, card, QStringLiteral("email"));
        pasteWithControlV(fields.fields[1].node, address, QStringLiteral("email"));
        const QString remembered = programHome.path() + QStringLiteral("/data/Gloamer/suggestions.json");
        const auto file = [&] {
            QFile f(remembered);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // Each paste is decided in the order the keys came: once the address is learned, so were the others.
        EXPECT_TRUE(waitFor([&] { return file().contains(address); }, "the pasted address learned", 30000));
        EXPECT_FALSE(file().contains(code));
        EXPECT_FALSE(file().contains(card));
        EXPECT_FALSE(file().contains(QStringLiteral("4111111111111111")));

        holdKey(QStringLiteral("ctrl+a"));
        holdKey(QStringLiteral("BackSpace"));
        ASSERT_TRUE(server.waitForLine(QStringLiteral("input:email="), 30000));
        server.readLines();
        server.lines.clear();
        const auto programHasTheKeyboard = [&] {
            return xdotool({"getwindowpid", xdotool({"getwindowfocus"})}).toLongLong() == program.process.processId();
        };
        holdKey(QStringLiteral("super+shift+d"));
        ASSERT_TRUE(waitFor(programHasTheKeyboard, "the preview holding the keyboard", 30000));
        holdKey(QStringLiteral("Return"));
        EXPECT_TRUE(server.waitForLine(QStringLiteral("input:fullname=Ada Lovelace"), 30000));
        EXPECT_TRUE(server.waitForLine(QStringLiteral("input:email=") + address, 30000));
        server.readLines();
        for (const QString& line : std::as_const(server.lines)) {
            if (line.startsWith(QStringLiteral("input:")))
                EXPECT_TRUE(line == QStringLiteral("input:fullname=Ada Lovelace")
                    || line == QStringLiteral("input:email=") + address)
                    << line.toStdString();
        }
        program.stop();
    }

    // tests/fixtures/forms/newsletter.html focuses its e-mail field as it loads. The real program runs
    // beside the page; the user loads the page again and, the moment it shows, types an address
    // into that field at a person's pace and tabs on: the address is learned, however late a busy
    // machine lets the program look at the field the page focused.
    void typeIntoTheFieldThePageFocusesAsItLoads()
    {
        // The page is on the accessibility bus (Chromium builds it only once asked) with its field focused.
        ASSERT_TRUE(waitFor(
            [&] {
                const auto field = source->currentField();
                return field && field->context.fieldLabel == QStringLiteral("Email");
            },
            "the page's e-mail field focused", 60000));
        const QString browserWindow = xdotool({"getwindowfocus"});
        startTheProgramRemembering({});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor([&] { return xdotool({"getwindowfocus"}) == browserWindow; }, "the page in front", 10000));

        const QString address = QStringLiteral("first.keys@example.org");
        server.readLines();
        server.lines.clear();
        ASSERT_EQ(keys->send(SyntheticChord{XK_F5, {}}), KeySendResult::Sent);
        ASSERT_TRUE(server.waitForLine(QStringLiteral("page:ready"), 60000)) << "the page never loaded again";
        // Typed as soon as the caret shows in the field: Chromium may focus it after the load event.
        ASSERT_TRUE(server.waitForLine(QStringLiteral("focus:email"), 30000)) << "the page focused no field";
        xdotool({"type", "--delay", "80", address});
        // Chromium, busy, can drop the first key or two after it says its field has the focus: what
        // the field holds once the last key is in is what the user typed there.
        QString typed;
        ASSERT_TRUE(waitFor(
            [&] {
                server.readLines();
                // Only the value after the last key ends so; the page's reports may come out of order.
                for (const QString& line : std::as_const(server.lines))
                    if (line.startsWith(QStringLiteral("input:email=")) && line.endsWith(QStringLiteral("@example.org")))
                        typed = line.mid(12);
                return !typed.isEmpty();
            },
            "the whole address typed", 30000))
            << server.lines.join(u'|').toStdString();
        if (typed != address)
            std::cout << "the page lost keys: it holds " << typed.toStdString() << std::endl;
        xdotool({"key", "Tab"});
        const QString remembered = programHome.path() + QStringLiteral("/data/Gloamer/suggestions.json");
        EXPECT_TRUE(waitFor(
            [&] {
                QFile file(remembered);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains('"' + typed.toUtf8() + '"');
            },
            "the typed address learned", 30000))
            << typed.toStdString();
        program.stop();
    }

    // The user copies `value`, gives `node` the focus and pastes over what it holds with Control+A and
    // Control+V, as people do; the page's `name` field then holds the value.
    void pasteWithControlV(const FieldNode& node, const QString& value, const QString& name)
    {
        ASSERT_TRUE(waitFor(
            [&] {
                if (pasteboard->text() != value)
                    pasteboard->write(PasteboardContent::fromText(value));
                return pasteboard->text() == value;
            },
            "the copy on the clipboard", 10000));
        ASSERT_TRUE(waitForTheMonitorToSeeTheCopy());
        ASSERT_TRUE(source->focus(node));
        ASSERT_TRUE(waitFor(
            [&] {
                const auto focused = source->currentField();
                return focused && focused->node == node;
            },
            "the field focused", 30000));
        holdKey(QStringLiteral("ctrl+a"));
        holdKey(QStringLiteral("ctrl+v"));
        EXPECT_TRUE(server.waitForLine(QStringLiteral("input:%1=%2").arg(name, value), 30000)) << name.toStdString();
    }

    static QStringList outcomeNames(const std::vector<FillRowOutcome>& outcomes)
    {
        QStringList names;
        for (const FillRowOutcome outcome : outcomes)
            names << fillRowOutcomeName(outcome);
        return names;
    }

    void keepScreenshot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(folder + QLatin1Char('/') + name);
    }

    // What names a listed field: its label, else its placeholder, else its identifier.
    static QString nameOf(const std::optional<FieldContext>& context)
    {
        if (!context)
            return QStringLiteral("(not examined)");
        const FieldContext& c = *context;
        return c.fieldLabel.value_or(c.fieldPlaceholder.value_or(
            c.fieldIdentifier.value_or(c.fieldDOMIdentifier.value_or(QStringLiteral("-")))));
    }

    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveKeySender> keys;
    std::unique_ptr<LiveAccessibility> accessibility;
    std::unique_ptr<ChromiumAccessibility> chromium;
    std::unique_ptr<FocusedFieldSource> source;
    QTemporaryDir profile;
    ClientProcess server;
    ClientProcess browser;
    QTemporaryDir programHome;
    ClientProcess program;
    OpenboxProcess windowManager;
};

} // namespace gloamer::test
