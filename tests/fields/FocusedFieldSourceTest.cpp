#include "FieldWorld.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;
using namespace std::chrono_literals;

namespace {
const std::optional<QString> none;
}

TEST(FocusedFieldSource, ReadsOrRefusesTheFocusedField)
{
    using Attrs = std::initializer_list<std::pair<QString, QString>>;
    struct Case {
        const char* name;
        Attrs field;
        const char* neighbour; // a static text before the field, or null
        std::optional<FieldContext> expected; // appBundleID filled in below
    };
    auto context = [](std::optional<QString> role, std::optional<QString> id, std::optional<QString> domId,
                       std::optional<QString> ph, std::optional<QString> label, bool harvested) {
        FieldContext c;
        c.appBundleID = QStringLiteral("org.example.form");
        c.fieldRole = role;
        c.fieldIdentifier = id;
        c.fieldDOMIdentifier = domId;
        c.fieldPlaceholder = ph;
        c.fieldLabel = label;
        c.labelIsHarvested = harvested;
        return c;
    };
    const QString tf = AX::textField;
    Case cases[] = {
        {"labelled text field", {{AX::title, "Email"}}, nullptr, context(tf, none, none, none, "Email", false)},
        {"password subrole", {{AX::subrole, AX::secureTextField}, {AX::title, "Password"}}, nullptr, std::nullopt},
        {"password role", {{AX::role, AX::secureTextField}}, nullptr, std::nullopt},
        {"search subrole", {{AX::subrole, AX::searchField}}, nullptr, std::nullopt},
        {"button", {{AX::role, "AXButton"}, {AX::title, "OK"}}, nullptr, std::nullopt},
        {"combo box", {{AX::role, AX::comboBox}, {AX::title, "Country"}}, nullptr,
            context(AX::comboBox, none, none, none, "Country", false)},
        {"identifier q", {{AX::identifier, "q"}, {AX::title, "Go"}}, nullptr, std::nullopt},
        {"identifier searchInput", {{AX::identifier, "searchInput"}}, nullptr, std::nullopt},
        {"search placeholder", {{AX::placeholderValue, "Search products"}}, nullptr, std::nullopt},
        {"own label Message", {{AX::title, "Message"}}, nullptr, std::nullopt},
        {"both identifiers keep the first", {{AX::identifier, "emailField"}, {AX::domIdentifier, "email"}}, nullptr,
            context(tf, "emailField", none, none, none, false)},
        {"web identifier only", {{AX::domIdentifier, "shipping-city"}}, nullptr,
            context(tf, none, "shipping-city", none, none, false)},
        {"bare text area", {{AX::role, AX::textArea}}, "Notes", std::nullopt},
        {"harvested neighbour", {}, "Card number:", context(tf, none, none, none, "Card number", true)},
        {"nothing to harvest", {}, nullptr, context(tf, none, none, none, none, true)},
        {"title element label", {}, nullptr, std::nullopt}, // replaced below
    };
    for (Case& c : cases) {
        FieldWorld world;
        const FieldNode form = world.ax.addNode(world.window, attrs({{AX::role, "AXGroup"}}));
        if (c.neighbour)
            world.staticText(form, c.neighbour);
        const FieldNode field = world.textField(form, c.field);
        if (QByteArray(c.name) == "title element label") {
            const FieldNode label = world.staticText(form, "");
            world.ax.set(label, AX::title, QStringLiteral("Name"));
            world.ax.set(field, AX::titleUIElement, label);
            c.expected = context(tf, none, none, none, "Name", false);
        }
        world.ax.focus(field);
        const auto read = world.source.currentField();
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->node, field) << c.name;
            EXPECT_EQ(read->context, *c.expected) << c.name;
        }
        // Nothing of a refused field's text is ever asked for.
        EXPECT_EQ(world.ax.reads(field, AX::value), 0) << c.name;
        EXPECT_EQ(world.ax.reads(field, AX::numberOfCharacters), 0) << c.name;
    }
}

TEST(FocusedFieldSource, PasswordIsRefusedBeforeItsIdentifiersAreRead)
{
    FieldWorld world;
    const FieldNode field = world.textField(world.window, {{AX::subrole, AX::secureTextField}});
    world.ax.focus(field);
    EXPECT_FALSE(world.source.currentField());
    EXPECT_EQ(world.ax.reads(field, AX::identifier), 0);
    EXPECT_EQ(world.ax.reads(field, AX::titleUIElement), 0);
}

TEST(FocusedFieldSource, PrefilterRefusesByRoleFirstAndSeesNoHost)
{
    FieldWorld world(QStringLiteral("firefox"));
    const FieldNode doc
        = world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}, {AX::url, "https://Shop.Example/a"}}));
    const FieldNode area = world.textField(doc, {{AX::role, AX::textArea}, {AX::placeholderValue, "Notes"}});
    const FieldNode email = world.textField(doc, {{AX::placeholderValue, "Email"}});

    FieldPrefilter noAreas;
    noAreas.roleTest = [](const auto& role, const auto&) { return role != AX::textArea; };
    std::optional<FieldContext> seen;
    noAreas.fieldTest = [&](const FieldContext& context, const auto&) {
        seen = context;
        return true;
    };
    world.ax.focus(area);
    EXPECT_FALSE(world.source.currentField(noAreas));
    EXPECT_EQ(world.ax.reads(area, AX::identifier), 0);

    world.ax.focus(email);
    const auto read = world.source.currentField(noAreas);
    ASSERT_TRUE(read);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->urlHost, std::nullopt);
    EXPECT_EQ(read->context.urlHost, QStringLiteral("shop.example"));
}

// A page whose address read timed out is not a page without an address: the field is not read, so its
// values are neither offered on nor learned for every site. A page that truly has none still reads.
TEST(FocusedFieldSource, AFieldWhosePageAddressTimedOutIsNotRead)
{
    FieldWorld world(QStringLiteral("firefox"));
    const FieldNode doc
        = world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}, {AX::url, "http://localhost:8000/form"}}));
    const FieldNode email = world.textField(doc, {{AX::placeholderValue, "Email"}});
    world.ax.focus(email);

    world.ax.setError(doc, AX::url, AXError::cannotComplete);
    EXPECT_FALSE(world.source.currentField());
    // Listed, it is cut short by time like any slow listing, and listed again.
    const FieldEnumeration listed = world.source.enumerateFrontmostFields();
    EXPECT_EQ(listed.limit, EnumerationLimit::AXTimeout);

    world.ax.clearError(doc, AX::url);
    const auto read = world.source.currentField();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->context.urlHost, QStringLiteral("localhost"));

    world.ax.setError(doc, AX::url, AXError::noValue);
    const auto blank = world.source.currentField();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->context.urlHost, std::nullopt);
}

// The fields Fill All lists in the frontmost application, in order.
std::vector<FieldNode> frontmostFieldNodes(FieldWorld& world)
{
    std::vector<FieldNode> nodes;
    for (const EnumeratedField& field : world.source.enumerateFrontmostFields().fields)
        nodes.push_back(field.node);
    return nodes;
}

// The field's parent is asked once, and that question times out.
void stallTheFirstParentRead(FieldWorld& world, const FieldNode& field)
{
    world.ax.setError(field, AX::parent, AXError::cannotComplete);
    world.ax.setLatency(FieldWorld::formBus, 1ms);
    world.ax.setClock([&world, field, stalled = false](std::chrono::milliseconds spent) mutable {
        const bool stalls = !stalled && world.ax.reads(field, AX::parent) == 1;
        stalled = stalled || stalls;
        world.scheduler.advance(stalls ? 1s : spent);
    });
}

// A dialog over its application's main window, whose activation went unannounced while the main
// window's was heard last: Fill All lists the dialog the user is typing in, not the main window's
// toolbar boxes. Without a focused element, the active window is walked as before.
TEST(FocusedFieldSource, ListsTheWindowHoldingTheFocus)
{
    FieldWorld world;
    world.source.startFollowing();
    const FieldNode fontName = world.textField(world.window, {{AX::title, "Font Name"}});
    const FieldNode dialog
        = world.ax.addNode(world.app, attrs({{AX::role, AX::window}, {AX::title, QStringLiteral("Options")}}));
    const FieldNode page = world.ax.addNode(dialog, attrs({{AX::role, "AXGroup"}}));
    const FieldNode city = world.textField(page, {{AX::title, "City"}});
    const FieldNode street = world.textField(page, {{AX::title, "Street"}});
    const auto listed = [&] { return frontmostFieldNodes(world); };
    EXPECT_EQ(listed(), std::vector<FieldNode>{fontName});

    world.ax.focus(street);
    world.ax.activateWindow(world.window);
    world.scheduler.advance(FocusedFieldSource::debounceInterval);
    world.ax.resetCounts();
    EXPECT_EQ(listed(), (std::vector<FieldNode>{city, street}));
    // The climb to the window is part of the walk: what it asked is kept for the walk, not asked again.
    EXPECT_GT(world.ax.reads(street, AX::parent), 0);
    EXPECT_EQ(world.ax.heldReads(street, AX::parent), world.ax.reads(street, AX::parent));
    EXPECT_EQ(world.ax.heldReads(world.app, AX::focusedUIElement), world.ax.reads(world.app, AX::focusedUIElement));
}

// A key grab (the Fill All chord's own) takes the keyboard from a dialog for a moment: GTK then calls
// none of the application's windows active and none of its fields focused, while the main window's
// activation was heard last. The X server still names the window the keyboard is on: the one of its
// title is listed; a title two windows share names neither, and the main window is walked as before.
TEST(FocusedFieldSource, WithNothingFocusedListsTheWindowTitledAsTheOneWithTheKeyboard)
{
    FieldWorld world;
    world.source.startFollowing();
    const FieldNode fontName = world.textField(world.window, {{AX::title, "Font Name"}});
    const FieldNode dialog
        = world.ax.addNode(world.app, attrs({{AX::role, AX::window}, {AX::title, QStringLiteral("Options")}}));
    const FieldNode street = world.textField(dialog, {{AX::title, "Street"}});
    world.ax.activateWindow(world.window);
    world.scheduler.advance(FocusedFieldSource::debounceInterval);
    const auto listed = [&] { return frontmostFieldNodes(world); };
    const auto app = world.source.frontmost();
    ASSERT_TRUE(app);
    world.frontmost.setWindowFacts(app->nativeWindow, WindowFacts{QStringLiteral("Options"), QRect()});
    EXPECT_EQ(listed(), std::vector<FieldNode>{street});

    world.ax.addNode(world.app, attrs({{AX::role, AX::window}, {AX::title, QStringLiteral("Options")}}));
    EXPECT_EQ(listed(), std::vector<FieldNode>{fontName});
}

// An application of one window has no other to hold the focus: nothing is climbed to find it.
TEST(FocusedFieldSource, AnApplicationOfOneWindowIsWalkedWithoutAClimb)
{
    FieldWorld world;
    world.source.startFollowing();
    const FieldNode page = world.ax.addNode(world.window, attrs({{AX::role, "AXGroup"}}));
    const FieldNode name = world.textField(page, {{AX::title, "Name"}});
    world.ax.focus(name);
    world.scheduler.advance(FocusedFieldSource::debounceInterval);
    const auto app = world.source.frontmost();
    ASSERT_TRUE(app);
    world.ax.resetCounts();
    const FieldEnumeration fields = world.source.enumerateFields(app);
    ASSERT_EQ(fields.fields.size(), 1u);
    EXPECT_EQ(fields.fields[0].node, name);
    EXPECT_EQ(world.ax.reads(world.app, AX::focusedUIElement), 0);
    EXPECT_EQ(world.ax.reads(world.app, AX::childCount), 1);
}

// A climb to the focused window that the application leaves unanswered ends that climb only: the
// active window is still walked, in full time of its own.
TEST(FocusedFieldSource, AClimbCutShortStillListsTheActiveWindow)
{
    FieldWorld world;
    world.source.startFollowing();
    const FieldNode fontName = world.textField(world.window, {{AX::title, "Font Name"}});
    const FieldNode dialog
        = world.ax.addNode(world.app, attrs({{AX::role, AX::window}, {AX::title, QStringLiteral("Options")}}));
    const FieldNode street = world.textField(dialog, {{AX::title, "Street"}});
    world.ax.focus(street);
    world.ax.activateWindow(world.window);
    world.scheduler.advance(FocusedFieldSource::debounceInterval);
    const auto app = world.source.frontmost();
    ASSERT_TRUE(app);
    stallTheFirstParentRead(world, street);
    const FieldEnumeration fields = world.source.enumerateFields(app);
    EXPECT_EQ(world.ax.reads(street, AX::parent), 1);
    EXPECT_EQ(fields.limit, std::nullopt);
    ASSERT_EQ(fields.fields.size(), 1u);
    EXPECT_EQ(fields.fields[0].node, fontName);
}

// A climb cut short spends its walk; the window the keyboard is with, found by its title, is still
// walked in full.
TEST(FocusedFieldSource, AClimbCutShortStillListsTheWindowTitledAsTheOneWithTheKeyboard)
{
    FieldWorld world;
    world.source.startFollowing();
    world.textField(world.window, {{AX::title, "Font Name"}});
    const FieldNode dialog
        = world.ax.addNode(world.app, attrs({{AX::role, AX::window}, {AX::title, QStringLiteral("Options")}}));
    const FieldNode street = world.textField(dialog, {{AX::title, "Street"}});
    world.ax.focus(street);
    world.ax.activateWindow(world.window);
    world.scheduler.advance(FocusedFieldSource::debounceInterval);
    const auto app = world.source.frontmost();
    ASSERT_TRUE(app);
    world.frontmost.setWindowFacts(app->nativeWindow, WindowFacts{QStringLiteral("Options"), QRect()});
    stallTheFirstParentRead(world, street);
    const FieldEnumeration fields = world.source.enumerateFields(app);
    EXPECT_EQ(fields.limit, std::nullopt);
    ASSERT_EQ(fields.fields.size(), 1u);
    EXPECT_EQ(fields.fields[0].node, street);
}

// Fill All asked of an application the source has heard nothing of yet (the program started after
// its window took the focus): an application too busy to say which window it has, or how many, was
// listed too slowly, to be asked again, neither found showing no fields nor listed from the main
// window behind its dialog; one that answers it has no window shows no fields.
TEST(FocusedFieldSource, AWindowNotToldInTimeCutsTheListingShort)
{
    struct Case {
        const char* name;
        bool hung; // every question times out
        int focusedWindowError; // what the question for the active window answers
        bool dialog; // a dialog over the main window holds the focus, its windows not counted in time
        std::optional<EnumerationLimit> limit;
    };
    for (const Case& c : {Case{"busy", true, AXError::success, false, EnumerationLimit::AXTimeout},
             Case{"window unanswered", false, AXError::cannotComplete, false, EnumerationLimit::AXTimeout},
             Case{"windows not counted", false, AXError::success, true, EnumerationLimit::AXTimeout},
             Case{"no window", false, AXError::noValue, false, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        FieldWorld world;
        world.textField(world.window, {{AX::title, "Font Name"}});
        if (c.dialog) {
            const FieldNode dialog
                = world.ax.addNode(world.app, attrs({{AX::role, AX::window}, {AX::title, QStringLiteral("Options")}}));
            world.ax.focus(world.textField(dialog, {{AX::title, "Street"}}));
            world.ax.setError(world.app, AX::childCount, AXError::cannotComplete);
        }
        const auto app = world.source.frontmost();
        ASSERT_TRUE(app);
        world.ax.setHung(FieldWorld::formBus, c.hung);
        if (c.focusedWindowError != AXError::success)
            world.ax.setError(world.app, AX::focusedWindow, c.focusedWindowError);
        const FieldEnumeration fields = world.source.enumerateFields(app);
        EXPECT_TRUE(fields.fields.empty());
        EXPECT_EQ(fields.limit, c.limit);
    }
}

TEST(FocusedFieldSource, ChromiumWithoutAFocusedElementIsAskedAgain)
{
    FieldWorld world(QStringLiteral("chromium"));
    world.ax.setError(world.app, AX::focusedUIElement, AXError::noValue);
    world.chromium.markConfirmed(FieldWorld::formPid);
    EXPECT_FALSE(world.source.currentField());
    EXPECT_TRUE(world.chromium.shouldRequest(FieldWorld::formPid));

    const QString request = QStringLiteral("AXManualAccessibility");
    world.ax.clearError(world.app, AX::focusedUIElement);
    world.ax.focus(world.textField(world.window, {{AX::title, "Name"}}));
    ASSERT_TRUE(world.source.currentField());
    EXPECT_TRUE(std::holds_alternative<bool>(world.ax.read(world.app, request).value));
    EXPECT_FALSE(world.chromium.shouldRequest(FieldWorld::formPid));

    // A browser without an accessible application refuses for good.
    ChromiumAccessibility chromium(world.ax);
    world.ax.setError(world.app, request, AXError::attributeUnsupported);
    chromium.enableIfNeeded(QStringLiteral("chromium"), 77, world.app);
    EXPECT_FALSE(chromium.shouldRequest(77));
    chromium.enableIfNeeded(QStringLiteral("firefox"), 78, world.app);
    EXPECT_TRUE(chromium.shouldRequest(78));
    chromium.forget(77);
    EXPECT_TRUE(chromium.shouldRequest(77));
}

TEST(FocusedFieldSource, ChromiumsPageIsLookedForFromTheEventLoopOnce)
{
    // The browser builds its page only after the request, a few polls later. The read that asked
    // answers at once with what is there; the page is looked for between other work, and once it is
    // there a read finds its field.
    struct Case {
        const char* name;
        const char* bundleID;
        bool enumerate;
        int buildsAfter; // polls until the page is there; -1: never
        bool foundAtOnce;
        bool reported;
    };
    const int bound = int(FocusedFieldSource::chromiumTreeWait / FocusedFieldSource::chromiumTreePoll);
    const Case cases[] = {
        {"focused field", "chromium", false, 3, false, true},
        {"listed fields", "chromium", true, 3, false, true},
        {"already built", "chromium", false, 0, true, false},
        {"built at the last poll", "chromium", false, bound, false, true},
        {"never built", "chromium", false, -1, false, false},
        {"never built, listed", "chromium", true, -1, false, false},
        {"not a Chromium", "firefox", false, -1, false, false},
    };
    for (const Case& c : cases) {
        FieldWorld world(QString::fromLatin1(c.bundleID));
        // Before its tree is built the browser focuses its empty document.
        const FieldNode page = world.ax.addNode(
            world.window, attrs({{AX::role, AX::webArea}, {AX::url, "http://localhost:8000/form.html"}}));
        world.ax.focus(page);
        const auto build = [&] { world.ax.focus(world.textField(page, {{AX::title, "First name"}})); };
        if (c.buildsAfter == 0)
            build();
        const auto found = [&] {
            if (c.enumerate)
                return world.source.enumerateFrontmostFields().fields.size() == 1;
            const auto read = world.source.currentField();
            if (read) {
                EXPECT_EQ(read->context.fieldLabel, QStringLiteral("First name")) << c.name;
                EXPECT_EQ(read->context.urlHost, QStringLiteral("localhost")) << c.name;
            }
            return read.has_value();
        };
        QSignalSpy built(&world.source, &FocusedFieldSource::pageTreeBuilt);
        EXPECT_EQ(found(), c.foundAtOnce) << c.name;
        for (int poll = 1; poll <= bound; ++poll) {
            if (poll == c.buildsAfter)
                build();
            world.scheduler.advance(FocusedFieldSource::chromiumTreePoll);
            EXPECT_EQ(built.size(), c.reported && poll >= c.buildsAfter ? 1 : 0) << c.name << " poll " << poll;
        }
        if (c.reported)
            EXPECT_TRUE(found()) << c.name;
        // The looking has stopped, and a page that never comes is not looked for again.
        world.ax.resetCounts();
        world.scheduler.advance(FocusedFieldSource::chromiumTreeWait);
        EXPECT_EQ(world.ax.totalReads(), 0) << c.name;
        found();
        world.ax.resetCounts();
        world.scheduler.advance(FocusedFieldSource::chromiumTreeWait);
        EXPECT_EQ(world.ax.totalReads(), 0) << c.name;
        EXPECT_EQ(built.size(), c.reported ? 1 : 0) << c.name;
    }

    // While following, the built page counts as a focus change: its field is reported without any
    // focus event from the browser.
    FieldWorld world(QStringLiteral("chromium"));
    const FieldNode page = world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}}));
    world.ax.focus(page);
    world.source.startFollowing();
    EXPECT_FALSE(world.source.currentField());
    QSignalSpy reported(&world.source, &FocusedFieldSource::focusChanged);
    world.ax.stopListening(); // the browser's events stay away
    const FieldNode field = world.textField(page, {{AX::title, "First name"}});
    world.ax.focus(field);
    world.scheduler.advance(FocusedFieldSource::chromiumTreePoll + FocusedFieldSource::debounceInterval);
    EXPECT_EQ(reported.size(), 1);
    ASSERT_TRUE(world.source.currentField());
    EXPECT_EQ(world.source.currentField()->node, field);
}

TEST(FocusedFieldSource, ReadsNothingUntrustedOrOfItsOwnProcess)
{
    FieldWorld world;
    world.ax.focus(world.textField(world.window, {{AX::title, "Name"}}));
    world.trust.setTrusted(false);
    world.ax.resetCounts();
    EXPECT_FALSE(world.source.currentField());
    EXPECT_EQ(world.ax.totalReads(), 0);

    world.trust.setTrusted(true);
    world.frontmost.setOwnPid(FieldWorld::formPid);
    EXPECT_FALSE(world.source.currentField());
    EXPECT_EQ(world.ax.readsOfApplication(FieldWorld::formBus), 0);
}

TEST(FocusedFieldSource, MatchesASandboxedWindowByTitleAndFrame)
{
    FieldWorld world;
    world.source.startFollowing();
    // The bus knows the application under another pid than the X window (a Flatpak sandbox).
    const FieldNode root = world.ax.addApplication(":1.77", 12, "sandboxed");
    const FieldNode window = world.ax.addNode(root, attrs({{AX::role, AX::window}, {AX::title, "Notes — Sandboxed"}}));
    world.ax.set(window, AX::frame, QRect(10, 20, 640, 480));
    const FieldNode field = world.textField(window, {{AX::title, "Title"}});
    world.ax.activateWindow(window);
    world.ax.focus(field);

    const RunningApplication active{QStringLiteral("org.example.Sandboxed"), "Sandboxed", 9999, 0x500001};
    world.frontmost.activate(active);
    EXPECT_FALSE(world.source.frontmost()); // nothing tells the window apart yet

    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(10, 20, 640, 480)});
    const auto app = world.source.frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->accessible.busName, QStringLiteral(":1.77"));
    EXPECT_EQ(app->bundleID, QStringLiteral("org.example.Sandboxed"));
    const auto read = world.source.currentField();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->node, field);

    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(0, 0, 10, 10)});
    EXPECT_FALSE(world.source.frontmost());
    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(700, 20, 640, 480)});
    EXPECT_FALSE(world.source.frontmost()) << "another window of the same title elsewhere";

    // The same window seen with a window manager's title bar, or a toolkit's shadow around it.
    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(10, 50, 640, 450)});
    EXPECT_TRUE(world.source.frontmost()) << "the X window under a title bar the toolkit counts in";
    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(-16, -6, 692, 526)});
    EXPECT_TRUE(world.source.frontmost()) << "the X window with the toolkit's shadow margins";

    // The title alone, with no place to compare, may be another program's window's.
    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect()});
    EXPECT_FALSE(world.source.frontmost());
    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(10, 20, 640, 480)});
    world.ax.set(window, AX::frame, AccessibilityValue());
    EXPECT_FALSE(world.source.frontmost());
    world.ax.set(window, AX::frame, QRect(10, 20, 640, 480));

    // GTK 4 answers the origin for its window's place: its size still tells it from another window.
    world.ax.set(window, AX::frame, QRect(0, 0, 640, 480));
    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(900, 400, 640, 480)});
    EXPECT_TRUE(world.source.frontmost()) << "a GTK 4 window away from the screen's corner";
    world.frontmost.setWindowFacts(active.window, {QStringLiteral("Notes — Sandboxed"), QRect(900, 400, 1280, 960)});
    EXPECT_FALSE(world.source.frontmost()) << "a window of the same title and another size";
    world.ax.set(window, AX::frame, QRect(10, 20, 640, 480));

    // Titles that say nothing tell no window apart, whatever the frame.
    world.ax.set(window, AX::title, QString());
    world.frontmost.setWindowFacts(active.window, {QString(), QRect()});
    EXPECT_FALSE(world.source.frontmost());
}

TEST(FocusedFieldSource, FrontmostCheckAsksOnlyTheWindowSystem)
{
    FieldWorld world;
    const auto target = world.source.frontmost();
    ASSERT_TRUE(target);
    world.ax.resetCounts();
    EXPECT_TRUE(world.source.isFrontmost(*target));

    // Another window of the same process: keys would reach it, not the form.
    world.frontmost.activate(RunningApplication{target->bundleID, "Form", FieldWorld::formPid, 0x400002});
    EXPECT_FALSE(world.source.isFrontmost(*target));
    world.frontmost.activate(RunningApplication{QStringLiteral("org.example.other"), "Other", 4200, 0x600001});
    EXPECT_FALSE(world.source.isFrontmost(*target));
    world.frontmost.activate(std::nullopt);
    EXPECT_FALSE(world.source.isFrontmost(*target));

    // No window known on either side: the process decides.
    FieldApplication windowless = *target;
    windowless.nativeWindow = 0;
    world.frontmost.activate(RunningApplication{target->bundleID, "Form", FieldWorld::formPid, 0x400003});
    EXPECT_TRUE(world.source.isFrontmost(windowless));
    EXPECT_EQ(world.ax.totalReads(), 0);
}

TEST(FocusedFieldSource, GivesUpAtTheFirstTimedOutRead)
{
    FieldWorld world;
    const FieldNode form = world.ax.addNode(world.window, attrs({{AX::role, "AXGroup"}}));
    for (int i = 0; i < 5; ++i)
        world.staticText(form, QStringLiteral("text %1").arg(i));
    const FieldNode field = world.textField(form);
    world.ax.focus(field);
    // The application answers the focus read, then hangs.
    world.ax.setHung(FieldWorld::formBus, false);
    world.ax.resetCounts();
    const auto start = world.scheduler.uptime();
    world.ax.setError(field, AX::role, AXError::cannotComplete);
    EXPECT_FALSE(world.source.currentField());
    EXPECT_EQ(world.ax.reads(field, AX::subrole), 0);

    world.ax.setHung(FieldWorld::formBus, true);
    world.ax.resetCounts();
    EXPECT_FALSE(world.source.currentField());
    EXPECT_EQ(world.ax.readsOfApplication(FieldWorld::formBus), 1);
    EXPECT_LE(world.scheduler.uptime() - start, 300ms);
}

TEST(FocusedFieldSource, ValueRoleCountAndExtentReads)
{
    FieldWorld world;
    const FieldNode field = world.textField(world.window, {{AX::value, "hello"}, {AX::subrole, "AXPlain"}});
    world.ax.set(field, AX::frame, QRect(1, 2, 3, 4));
    EXPECT_EQ(world.source.readValue(field), (ValueReadWithFlag{ValueRead::of("hello"), false}));
    EXPECT_EQ(world.source.characterCount(field), 5);
    EXPECT_EQ(world.source.extents(field), QRect(1, 2, 3, 4));
    EXPECT_EQ(world.source.readRoleAndSubrole(field), (RoleAndSubrole{AX::textField, QStringLiteral("AXPlain")}));

    const FieldNode empty = world.textField(world.window);
    EXPECT_EQ(world.source.readValue(empty), (ValueReadWithFlag{ValueRead::of(""), true}));
    EXPECT_EQ(world.source.readRoleAndSubrole(empty), (RoleAndSubrole{AX::textField, std::nullopt}));

    const FieldNode gone{FieldWorld::formBus, QStringLiteral("/gone")};
    EXPECT_EQ(world.source.readValue(gone), (ValueReadWithFlag{ValueRead::failed(), false}));
    EXPECT_EQ(world.source.readRoleAndSubrole(gone), std::nullopt);
    world.ax.setHung(FieldWorld::formBus, true);
    EXPECT_EQ(world.source.readValue(field), (ValueReadWithFlag{ValueRead::failed(), false}));
}
