#include "FieldWorld.h"
#include "fields/BrowserPages.h"
#include "fields/FieldLabels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gloamer;
using namespace gloamer::test;
using namespace std::chrono_literals;

namespace {

FieldEnumeration walk(FieldWorld& world, const FieldNode& root, bool browser = false)
{
    FieldContext base;
    base.appBundleID = QStringLiteral("org.example.form");
    FieldWalk walker(FieldTree::over(world.ax), base, [&] { return world.scheduler.uptime(); });
    return walker.run(root, browser);
}

} // namespace

TEST(FieldWalk, ListsEligibleFieldsInTreeOrderUpToTheCap)
{
    struct Case {
        int fields;
        size_t listed;
        std::optional<EnumerationLimit> limit;
    } cases[] = {{45, 40, EnumerationLimit::FieldCap}, {40, 40, std::nullopt}, {3, 3, std::nullopt}};
    for (const Case& c : cases) {
        FieldWorld world;
        const FieldNode group = world.ax.addNode(world.window, attrs({{AX::role, "AXGroup"}}));
        // Left out, and not counted: search, password, markers, bare search names, a bare text area.
        world.textField(group, {{AX::subrole, AX::searchField}});
        world.textField(group, {{AX::subrole, AX::secureTextField}});
        world.textField(group, {{AX::placeholderValue, "Search…"}});
        world.textField(group, {{AX::title, "Reply"}});
        world.textField(group, {{AX::identifier, "q"}, {AX::title, "Go"}});
        world.textField(group, {{AX::role, AX::textArea}});
        std::vector<FieldNode> expected;
        for (int i = 0; i < c.fields; ++i)
            expected.push_back(world.textField(group, {{AX::title, QStringLiteral("Field %1").arg(i)}}));
        const FieldEnumeration result = walk(world, world.window);
        EXPECT_EQ(result.limit, c.limit) << c.fields;
        ASSERT_EQ(result.fields.size(), c.listed) << c.fields;
        for (size_t i = 0; i < c.listed; ++i)
            EXPECT_EQ(result.fields[i].node, expected[i]);
    }
}

TEST(FieldWalk, CollectsContextAndExistingValue)
{
    FieldWorld world;
    const FieldNode both
        = world.textField(world.window, {{AX::identifier, "email"}, {AX::domIdentifier, "mail"}, {AX::value, "a@b.c"}});
    const FieldNode area
        = world.textField(world.window, {{AX::role, AX::textArea}, {AX::placeholderValue, "Notes"}, {AX::value, ""}});
    const FieldEnumeration result = walk(world, world.window);
    ASSERT_EQ(result.fields.size(), 2u);
    EXPECT_EQ(result.fields[0].node, both);
    EXPECT_EQ(result.fields[0].context->fieldIdentifier, QStringLiteral("email"));
    EXPECT_EQ(result.fields[0].context->fieldDOMIdentifier, std::nullopt);
    EXPECT_EQ(result.fields[0].existingValue, QStringLiteral("a@b.c"));
    EXPECT_EQ(result.fields[1].node, area);
    EXPECT_EQ(result.fields[1].existingValue, std::nullopt);
    EXPECT_FALSE(result.fields[1].context->labelIsHarvested);
}

TEST(FieldWalk, DepthAndWebAreaLimits)
{
    auto chain = [](FieldWorld& world, FieldNode from, int levels) {
        for (int i = 0; i < levels; ++i)
            from = world.ax.addNode(from, attrs({{AX::role, "AXGroup"}}));
        return from;
    };
    {
        // The window is depth 0; a group at depth 20 is visited but its children are not.
        FieldWorld world;
        const FieldNode deep = chain(world, world.window, 20);
        world.textField(deep, {{AX::title, "Too deep"}});
        const FieldNode shallow = world.textField(world.window, {{AX::title, "Shallow"}});
        const FieldEnumeration result = walk(world, world.window);
        EXPECT_EQ(result.limit, EnumerationLimit::Depth);
        ASSERT_EQ(result.fields.size(), 1u);
        EXPECT_EQ(result.fields[0].node, shallow);
    }
    {
        // A document 13 levels below a browser window is out of reach.
        FieldWorld world;
        const FieldNode doc = world.ax.addNode(chain(world, world.window, 12), attrs({{AX::role, AX::webArea}}));
        world.textField(doc, {{AX::title, "Name"}});
        FieldWalk walker(FieldTree::over(world.ax), {}, [&] { return world.scheduler.uptime(); });
        const FieldEnumeration result = walker.run(world.window, true);
        EXPECT_TRUE(result.fields.empty());
        EXPECT_EQ(result.limit, EnumerationLimit::Depth);
        EXPECT_EQ(walker.noWebAreaReason(), QStringLiteral("web area deeper than maxAnchorDepth"));
    }
    {
        // A deep toolbar branch searched first still reports the depth cut; the page is walked whole,
        // its own toolbar fields are not.
        FieldWorld world;
        const FieldNode toolbar = world.ax.addNode(world.window, attrs({{AX::role, "AXToolbar"}}));
        world.textField(toolbar, {{AX::title, "Address"}});
        chain(world, toolbar, 14);
        const FieldNode doc = world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}}));
        const FieldNode name = world.textField(doc, {{AX::title, "Name"}});
        const FieldEnumeration result = walk(world, world.window, true);
        EXPECT_EQ(result.limit, EnumerationLimit::Depth);
        ASSERT_EQ(result.fields.size(), 1u);
        EXPECT_EQ(result.fields[0].node, name);
    }
    {
        FieldWorld world;
        world.textField(world.window, {{AX::title, "Chrome only"}});
        FieldWalk walker(FieldTree::over(world.ax), {}, [&] { return world.scheduler.uptime(); });
        const FieldEnumeration result = walker.run(world.window, true);
        EXPECT_TRUE(result.fields.empty());
        EXPECT_EQ(result.limit, std::nullopt);
        EXPECT_EQ(walker.noWebAreaReason(), QStringLiteral("tree asleep or chrome-only"));
    }
}

namespace {

// A node of a page, at `place` on screen and showing there or not.
FieldNode placed(FieldWorld& world, const FieldNode& node, const QRect& place, bool showing = true)
{
    world.ax.set(node, AX::frame, place);
    world.ax.set(node, AX::showing, showing);
    return node;
}

FieldNode box(FieldWorld& world, const FieldNode& parent, const QRect& place, bool showing = true)
{
    return placed(world, world.ax.addNode(parent, attrs({{AX::role, "AXGroup"}})), place, showing);
}

} // namespace

// A newsletter page shows its Email field and hides Phone, Street and City from the user; its long
// form's last field and a cross-origin frame's field lie below the fold. The hidden ones are neither
// listed nor counted against the cap; the others are, in the page's order.
TEST(FieldWalk, LeavesOutFieldsThePageKeepsOutOfSight)
{
    FieldWorld world(QStringLiteral("firefox-esr"));
    const FieldNode page
        = placed(world, world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}})), QRect(0, 85, 1280, 798));
    const FieldNode form = box(world, page, QRect(16, 101, 1248, 3176));
    const FieldNode email = placed(world, world.textField(form, {{AX::title, "Email"}}), QRect(62, 101, 191, 23));
    const FieldNode offPage = box(world, form, QRect(-9999, 130, 242, 23), false);
    placed(world, world.textField(offPage, {{AX::title, "Phone"}}), QRect(-9948, 130, 191, 23), false);
    const FieldNode strip = box(world, form, QRect(16, 130, 1248, 1));
    placed(world, world.textField(strip, {{AX::title, "Street"}}), QRect(66, 130, 191, 23));
    const FieldNode clipped = box(world, form, QRect(-1, -1, -1, -1), false);
    placed(world, world.textField(clipped, {{AX::title, "City"}}), QRect(16, 150, 191, 23), false);
    const FieldNode below
        = placed(world, world.textField(form, {{AX::title, "Dune"}}), QRect(66, 3254, 191, 23), false);
    const FieldNode frame = box(world, page, QRect(16, 3300, 520, 110), false);
    const FieldNode framePage
        = placed(world, world.ax.addNode(frame, attrs({{AX::role, AX::webArea}})), QRect(16, 3300, 520, 110), false);
    const FieldNode card
        = placed(world, world.textField(framePage, {{AX::title, "Name on card"}}), QRect(30, 3320, 191, 23), false);
    // Past the cap's worth of hidden fields, the form's own still fit.
    for (int i = 0; i < FieldWalk::fieldCap; ++i)
        placed(world, world.textField(offPage, {{AX::title, QStringLiteral("Hidden %1").arg(i)}}),
            QRect(-9948, 160 + 30 * i, 191, 23), false);

    const FieldEnumeration result = walk(world, world.window, true);
    EXPECT_EQ(result.limit, std::nullopt);
    std::vector<FieldNode> listed;
    for (const EnumeratedField& field : result.fields)
        listed.push_back(field.node);
    EXPECT_EQ(listed, (std::vector<FieldNode>{email, below, card}));
    // A box holding several fields is placed once.
    EXPECT_EQ(world.ax.reads(form, AX::frame), 1);
}

// A page's walk lists the fields of its own origin only, in its frames too: a frame of another site is
// passed over whole, and a walk started in that frame lists that frame's fields alone.
TEST(FieldWalk, ListsOnlyTheFieldsOfTheSiteItStartsFrom)
{
    FieldWorld world(QStringLiteral("firefox-esr"));
    const FieldNode page
        = world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}, {AX::url, "http://localhost:8000/checkout"}}));
    const FieldNode email = world.textField(page, {{AX::title, "Email"}});
    const FieldNode foreign
        = world.ax.addNode(page, attrs({{AX::role, AX::webArea}, {AX::url, "http://127.0.0.1:8000/overlay"}}));
    const FieldNode foreignEmail = world.textField(foreign, {{AX::title, "Email"}});
    const FieldNode written = world.ax.addNode(foreign, attrs({{AX::role, AX::webArea}, {AX::url, "about:srcdoc"}}));
    const FieldNode foreignNote = world.textField(written, {{AX::title, "Note"}});
    const FieldNode otherPort
        = world.ax.addNode(page, attrs({{AX::role, AX::webArea}, {AX::url, "http://localhost:9000/ads"}}));
    world.textField(otherPort, {{AX::title, "Name"}});
    const FieldNode own
        = world.ax.addNode(page, attrs({{AX::role, AX::webArea}, {AX::url, "http://LOCALHOST:8000/pay"}}));
    const FieldNode holder = world.textField(own, {{AX::title, "Name on card"}});
    const FieldNode blank = world.ax.addNode(page, attrs({{AX::role, AX::webArea}, {AX::url, "about:blank"}}));
    const FieldNode phone = world.textField(blank, {{AX::title, "Phone"}});

    const auto listed = [&](std::optional<QString> origin) {
        FieldWalk walker(FieldTree::over(world.ax), FieldContext(), [&] { return world.scheduler.uptime(); });
        if (origin)
            walker.keepToOrigin(origin);
        std::vector<FieldNode> nodes;
        for (const EnumeratedField& field : walker.run(world.window, true).fields)
            nodes.push_back(field.node);
        return nodes;
    };
    EXPECT_EQ(listed(std::nullopt), (std::vector<FieldNode>{email, holder, phone}));
    EXPECT_EQ(listed(QStringLiteral("http://localhost:80")), std::vector<FieldNode>{});
    EXPECT_EQ(listed(BrowserPages::originOf(QUrl(QStringLiteral("http://127.0.0.1:8000/x")))),
        (std::vector<FieldNode>{foreignEmail, foreignNote}));
}

// A toolkit's field scrolled out of its scrolling box is listed, as a page's is, also beside a page in
// the same window; one its window folds away is not.
TEST(FieldWalk, ListsAToolkitsFieldsScrolledAwayButNotFoldedAway)
{
    FieldWorld world;
    const FieldNode group = box(world, world.window, QRect(0, 0, 800, 600));
    const FieldNode expander = world.ax.addNode(group, attrs({{AX::role, "AXButton"}}));
    placed(world, world.textField(expander, {{AX::title, "Folded away"}}), QRect(-1, -1, -1, -1), false);
    const FieldNode scrolling
        = placed(world, world.ax.addNode(group, attrs({{AX::role, AX::scrollArea}})), QRect(0, 0, 800, 300));
    const FieldNode scrolled
        = placed(world, world.textField(scrolling, {{AX::title, "Scrolled away"}}), QRect(10, 2000, 200, 30), false);
    const FieldNode near = placed(world, world.textField(group, {{AX::title, "Near"}}), QRect(10, 310, 200, 30));
    const FieldNode page
        = placed(world, world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}})), QRect(0, 600, 800, 400));
    const FieldNode shown = placed(world, world.textField(page, {{AX::title, "Shown"}}), QRect(10, 610, 200, 30));
    placed(world, world.textField(page, {{AX::title, "Tiny"}}), QRect(10, 650, 1, 1));

    const FieldEnumeration result = walk(world, world.window);
    std::vector<FieldNode> listed;
    for (const EnumeratedField& field : result.fields)
        listed.push_back(field.node);
    EXPECT_EQ(listed, (std::vector<FieldNode>{scrolled, near, shown}));
    // A toolkit's field that shows is not asked where it stands.
    EXPECT_EQ(world.ax.reads(near, AX::frame), 0);
}

// What GTK 3, GTK 4 and Qt say of the fields their windows keep from view, and of those merely
// scrolled out of it: a hidden widget is not visible; a notebook page not on show leaves its fields
// not showing, as scrolling them out of a box does, with the same place (GTK gives both no position),
// and only the page tab that is not selected tells them apart; GTK 4 calls no field showing at all.
TEST(FieldWalk, LeavesOutFieldsTheirWindowKeepsFromView)
{
    constexpr int nowhere = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        // Builds the field under `window`, answering whether it must be listed.
        std::function<FieldNode(FieldWorld&)> build;
        bool listed;
    };
    const auto field = [](FieldWorld& world, const FieldNode& parent, const QRect& place, bool showing,
                           std::optional<bool> visible = std::nullopt) {
        const FieldNode node = placed(world, world.textField(parent, {{AX::title, "Name"}}), place, showing);
        if (visible)
            world.ax.set(node, AX::visible, *visible);
        return node;
    };
    const auto notebookPage = [](FieldWorld& world, const FieldNode& parent, bool selected) {
        const FieldNode tabs = box(world, parent, QRect(0, 34, 200, 73));
        const FieldNode tab = world.ax.addNode(tabs, attrs({{AX::role, AX::tabPage}}));
        world.ax.set(tab, AX::selected, selected);
        return tab;
    };
    const auto scrolling = [](FieldWorld& world, const FieldNode& parent) {
        return placed(world, world.ax.addNode(parent, attrs({{AX::role, AX::scrollArea}})), QRect(0, 158, 200, 60));
    };
    const QRect unplaced(nowhere, nowhere, 198, 34);
    const Case cases[] = {
        {"showing", [&](FieldWorld& w) { return field(w, w.window, QRect(0, 0, 200, 34), true, true); }, true},
        {"hidden widget (GTK)", [&](FieldWorld& w) { return field(w, w.window, unplaced, false, false); }, false},
        {"hidden stack page (Qt)",
            [&](FieldWorld& w) { return field(w, box(w, w.window, QRect(11, 39, 178, 22)), QRect(), false, false); },
            false},
        {"notebook page on show",
            [&](FieldWorld& w) { return field(w, notebookPage(w, w.window, true), QRect(1, 72, 198, 34), true); },
            true},
        {"notebook page not on show",
            [&](FieldWorld& w) { return field(w, notebookPage(w, w.window, false), unplaced, false, true); }, false},
        {"folded expander", [&](FieldWorld& w) { return field(w, w.window, QRect(nowhere, nowhere, 1, 1), false); },
            false},
        {"scrolled out of view",
            [&](FieldWorld& w) {
                const FieldNode inner = box(w, scrolling(w, w.window), QRect(0, 158, 200, 552));
                return field(w, box(w, inner, unplaced, false), unplaced, false, true);
            },
            true},
        {"scrolled out of view, straight in the scrolling box",
            [&](FieldWorld& w) {
                return field(w, box(w, scrolling(w, w.window), unplaced, false), unplaced, false, true);
            },
            true},
        // GTK 3 keeps a stack's other page, a folded expander's and a closed revealer's child from view
        // without hiding it, with the place of one scrolled away: a scrolling box around them does not
        // make them the user's to scroll to.
        {"stack page not on show in a scrolling box",
            [&](FieldWorld& w) {
                const FieldNode stack = box(w, scrolling(w, w.window), QRect(0, 158, 200, 34));
                return field(w, box(w, stack, unplaced, false), unplaced, false, true);
            },
            false},
        {"expander folded after it was opened, in a scrolling box",
            [&](FieldWorld& w) {
                const FieldNode content = box(w, scrolling(w, w.window), QRect(0, 158, 200, 51));
                const FieldNode expander = box(w, content, QRect(0, 192, 200, 17));
                return field(w, box(w, expander, unplaced, false), unplaced, false, true);
            },
            false},
        {"closed revealer in the tall content of a scrolling box",
            [&](FieldWorld& w) {
                const FieldNode content = box(w, scrolling(w, w.window), QRect(0, 158, 200, 552));
                const FieldNode revealer = box(w, content, QRect(0, 192, 200, 1));
                return field(w, box(w, revealer, unplaced, false), unplaced, false, true);
            },
            false},
        {"hidden box in a scrolling one",
            [&](FieldWorld& w) {
                const FieldNode hidden = box(w, scrolling(w, w.window), unplaced, false);
                w.ax.set(hidden, AX::visible, false);
                return field(w, hidden, unplaced, false, true);
            },
            false},
        {"notebook page not on show in a scrolling box",
            [&](FieldWorld& w) { return field(w, notebookPage(w, scrolling(w, w.window), false), unplaced, false); },
            false},
        {"scrolling box scrolled out of another",
            [&](FieldWorld& w) {
                const FieldNode inner = scrolling(w, scrolling(w, w.window));
                w.ax.set(inner, AX::showing, false);
                return field(w, inner, unplaced, false);
            },
            true},
        {"GTK 4, which calls nothing below its window showing",
            [&](FieldWorld& w) {
                const FieldNode content = box(w, w.window, QRect(0, 0, 237, 114), false);
                w.ax.set(content, AX::visible, true);
                return field(w, content, QRect(78, 1, 150, 32), false, true);
            },
            true},
        {"GTK 4's hidden widget",
            [&](FieldWorld& w) {
                const FieldNode content = box(w, w.window, QRect(0, 0, 237, 114), false);
                return field(w, content, QRect(78, 81, 150, 32), false, false);
            },
            false},
        {"window that says nothing shows",
            [&](FieldWorld& w) {
                w.ax.set(w.window, AX::showing, false);
                return field(w, w.window, unplaced, false, true);
            },
            true},
    };
    for (const Case& c : cases) {
        FieldWorld world;
        const FieldNode built = c.build(world);
        const FieldEnumeration result = walk(world, world.window);
        EXPECT_EQ(result.limit, std::nullopt) << c.name;
        EXPECT_EQ(result.fields.size(), c.listed ? 1u : 0u) << c.name;
        if (!result.fields.empty()) {
            EXPECT_EQ(result.fields.front().node, built) << c.name;
        }
    }
}

TEST(FieldWalk, NodeBudgetDeadlineAndTimeOutStopTheWalk)
{
    {
        FieldWorld world;
        const FieldNode field = world.textField(world.window, {{AX::title, "First"}});
        for (int i = 0; i < 3000; ++i)
            world.ax.addNode(world.window);
        const FieldNode late = world.textField(world.window, {{AX::title, "Late"}});
        const FieldEnumeration result = walk(world, world.window);
        EXPECT_EQ(result.limit, EnumerationLimit::NodeBudget);
        ASSERT_EQ(result.fields.size(), 1u);
        EXPECT_EQ(result.fields[0].node, field);
        EXPECT_EQ(world.ax.reads(late, AX::role), 0);
    }
    {
        // Every read takes 30 ms: the 2 s deadline ends the walk with what it found.
        FieldWorld world;
        for (int i = 0; i < 40; ++i)
            world.textField(world.window, {{AX::title, QStringLiteral("F%1").arg(i)}});
        world.ax.setLatency(FieldWorld::formBus, 30ms);
        const FieldEnumeration result = walk(world, world.window);
        EXPECT_EQ(result.limit, EnumerationLimit::Deadline);
        EXPECT_GT(result.fields.size(), 0u);
        EXPECT_LT(result.fields.size(), 40u);
    }
    {
        // An application that stops answering ends the walk at its first timed-out read; a field
        // whose label was being read is listed as not examined.
        FieldWorld world;
        const FieldNode first = world.textField(world.window, {{AX::title, "First"}});
        const FieldNode second = world.textField(world.window, {{AX::placeholderValue, "Second"}});
        world.textField(world.window, {{AX::title, "Third"}});
        world.ax.setError(second, AX::titleUIElement, AXError::cannotComplete);
        // The error alone is not slow: only a read that took the whole time-out counts.
        world.ax.setLatency(FieldWorld::formBus, 0ms);
        EXPECT_EQ(walk(world, world.window).limit, std::nullopt);

        world.ax.clearError(second, AX::titleUIElement);
        world.ax.setLatency(FieldWorld::formBus, 1ms);
        int reads = 0;
        world.ax.setClock([&](std::chrono::milliseconds d) {
            world.scheduler.advance(d);
            if (++reads == 15) // the next read is the second field's title element
                world.ax.setHung(FieldWorld::formBus, true);
        });
        const FieldEnumeration result = walk(world, world.window);
        EXPECT_EQ(result.limit, EnumerationLimit::AXTimeout);
        ASSERT_EQ(result.fields.size(), 2u);
        EXPECT_EQ(result.fields[0].node, first);
        EXPECT_TRUE(result.fields[0].context);
        EXPECT_EQ(result.fields[1].node, second);
        EXPECT_FALSE(result.fields[1].context);
    }
}

TEST(FieldLabels, NeighbourHarvestOverTheTree)
{
    struct Case {
        const char* name;
        std::function<void(FieldWorld&, const FieldNode& parent)> before;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {"first child", [](FieldWorld&, const FieldNode&) {}, std::nullopt},
        {"two texts",
            [](FieldWorld& w, const FieldNode& p) {
                w.staticText(p, "Card");
                w.staticText(p, "number *");
            },
            "Card number"},
        {"check box just before",
            [](FieldWorld& w, const FieldNode& p) {
                w.staticText(p, "Name");
                w.ax.addNode(p, attrs({{AX::role, "AXCheckBox"}}));
            },
            std::nullopt},
        {"group holding a field",
            [](FieldWorld& w, const FieldNode& p) {
                w.staticText(p, "Far");
                const FieldNode group = w.ax.addNode(p, attrs({{AX::role, "AXGroup"}}));
                w.staticText(group, "Near");
                w.textField(group);
            },
            std::nullopt},
        {"nested text",
            [](FieldWorld& w, const FieldNode& p) {
                const FieldNode group = w.ax.addNode(p, attrs({{AX::role, "AXGroup"}}));
                w.staticText(w.ax.addNode(group), "City:");
            },
            "City"},
        // Chromium: a label's own text, and again as the text leaf below it.
        {"label over its own text leaf",
            [](FieldWorld& w, const FieldNode& p) { w.staticText(w.staticText(p, "Country"), "Country"); }, "Country"},
        {"label over two text leaves",
            [](FieldWorld& w, const FieldNode& p) {
                const FieldNode label = w.staticText(p, "Postal code");
                w.staticText(label, "Postal");
                w.staticText(label, "code");
            },
            "Postal code"},
        {"label wrapping a field before this one",
            [](FieldWorld& w, const FieldNode& p) {
                const FieldNode label = w.staticText(p, "Name");
                w.staticText(label, "Name");
                w.textField(label);
            },
            std::nullopt},
    };
    for (const Case& c : cases) {
        FieldWorld world;
        const FieldNode parent = world.ax.addNode(world.window, attrs({{AX::role, "AXGroup"}}));
        c.before(world, parent);
        const FieldNode field = world.textField(parent);
        EXPECT_EQ(FieldLabels::neighbourLabel(field, FieldTree::over(world.ax)), c.label) << c.name;
    }
}

TEST(BrowserPages, AddressOfTheOutermostDocumentOfTheFieldsSite)
{
    FieldWorld world(QStringLiteral("firefox-esr"));
    const FieldTree tree = FieldTree::over(world.ax);
    const FieldNode page
        = world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}, {AX::url, "https://Localhost:8080/form"}}));
    const FieldNode ownFrame
        = world.ax.addNode(page, attrs({{AX::role, AX::webArea}, {AX::url, "https://localhost:8080/inner"}}));
    const FieldNode inOwnFrame = world.textField(ownFrame);
    const FieldNode blank = world.ax.addNode(page, attrs({{AX::role, AX::webArea}, {AX::url, "about:blank"}}));
    const FieldNode inBlank = world.textField(blank);
    const FieldNode frame
        = world.ax.addNode(page, attrs({{AX::role, AX::webArea}, {AX::url, "http://127.0.0.1/inner"}}));
    const FieldNode inFrame = world.textField(frame);
    const FieldNode toolbar = world.textField(world.window);
    EXPECT_EQ(BrowserPages::hostOf(BrowserPages::pageURL(inOwnFrame, tree)), QStringLiteral("localhost"));
    EXPECT_EQ(BrowserPages::pageURL(inOwnFrame, tree), QUrl(QStringLiteral("https://Localhost:8080/form")));
    EXPECT_EQ(BrowserPages::hostOf(BrowserPages::pageURL(inBlank, tree)), QStringLiteral("localhost"));
    // Another site's frame is that site's, wherever it is laid.
    EXPECT_EQ(BrowserPages::hostOf(BrowserPages::pageURL(inFrame, tree)), QStringLiteral("127.0.0.1"));
    // Nothing above the toolbar: the focused window's document answers.
    EXPECT_EQ(BrowserPages::hostOf(BrowserPages::currentURL("firefox-esr", toolbar, world.window, tree)),
        QStringLiteral("localhost"));
    EXPECT_EQ(BrowserPages::currentURL("org.gnome.gedit", inFrame, world.window, tree), std::nullopt);
    // The same host on another port or scheme is another origin.
    world.ax.set(ownFrame, AX::url, QStringLiteral("http://localhost:8080/inner"));
    EXPECT_EQ(BrowserPages::pageURL(inOwnFrame, tree), QUrl(QStringLiteral("http://localhost:8080/inner")));
    world.ax.set(page, AX::url, QStringLiteral("about:blank"));
    EXPECT_EQ(BrowserPages::hostOf(BrowserPages::pageURL(inBlank, tree)), std::nullopt);
    EXPECT_EQ(BrowserPages::hostOf(BrowserPages::pageURL(inFrame, tree)), QStringLiteral("127.0.0.1"));
}

// A hung application answers each read only at the time-out: the harvest and the walk up to the page
// give up at the first one instead of spending it on every further read.
TEST(FieldLabels, HarvestAndPageWalkStopAtTheFirstTimedOutRead)
{
    FieldWorld world(QStringLiteral("firefox"));
    const FieldNode doc
        = world.ax.addNode(world.window, attrs({{AX::role, AX::webArea}, {AX::url, "https://a.example/"}}));
    const FieldNode group = world.ax.addNode(doc, attrs({{AX::role, "AXGroup"}}));
    for (const char* word : {"Delivery", "address", "line", "one"})
        world.staticText(group, word);
    const FieldNode field = world.textField(group);
    const FieldTree tree = FieldTree::over(world.ax);
    ASSERT_TRUE(FieldLabels::neighbourLabel(field, tree));
    ASSERT_TRUE(BrowserPages::pageURL(field, tree));

    world.ax.setHung(FieldWorld::formBus, true);
    world.ax.resetCounts();
    EXPECT_FALSE(FieldLabels::neighbourLabel(field, tree));
    EXPECT_EQ(world.ax.totalReads(), 1);
    world.ax.resetCounts();
    EXPECT_FALSE(BrowserPages::pageURL(field, tree));
    EXPECT_EQ(world.ax.totalReads(), 1);
    world.ax.resetCounts();
    EXPECT_FALSE(FieldLabels::fieldLabel(field, tree));
    EXPECT_EQ(world.ax.totalReads(), 1);
}

// A value learned while a field had the focus is looked up under the signature the window walk gives
// the same field, so the two must describe every field alike, whatever names it.
TEST(FieldWalk, DescribesEachFieldAsTheFocusedReadDoes)
{
    using Attrs = std::initializer_list<std::pair<QString, QString>>;
    struct Case {
        const char* name;
        Attrs field;
        const char* before; // a static text just before the field, or null
        bool listed;
    } cases[] = {
        {"text before only", {}, "City:", true},
        {"nothing names it", {}, nullptr, true},
        {"own title beats the text before", {{AX::title, "Town"}}, "City:", true},
        {"placeholder beats the text before", {{AX::placeholderValue, "Postcode"}}, "Zip:", true},
        {"worthy identifier, no harvest", {{AX::identifier, "company_name"}}, "Firm", true},
        {"unworthy identifier, harvested", {{AX::domIdentifier, "f7"}}, "Street", true},
        {"text area is never harvested", {{AX::role, AX::textArea}, {AX::placeholderValue, "Notes"}}, "Notes:", true},
        {"search words before the field", {}, "Search:", false},
        {"marker identifier beside a text", {{AX::identifier, "chat_input"}}, "Name", false},
    };
    for (const Case& c : cases) {
        FieldWorld world;
        const FieldNode row = world.ax.addNode(world.window, attrs({{AX::role, "AXGroup"}}));
        if (c.before)
            world.staticText(row, c.before);
        const FieldNode field = world.textField(row, c.field);
        world.ax.focus(field);
        const auto focused = world.source.currentField();
        const FieldEnumeration walked = world.source.enumerateFrontmostFields();
        ASSERT_EQ(focused.has_value(), c.listed) << c.name;
        ASSERT_EQ(walked.fields.size(), c.listed ? 1u : 0u) << c.name;
        if (!c.listed)
            continue;
        EXPECT_EQ(walked.fields[0].node, field) << c.name;
        EXPECT_EQ(walked.fields[0].context, focused->context) << c.name;
        EXPECT_EQ(walked.fields[0].context->signature(), focused->context.signature()) << c.name;
    }
}

TEST(FieldWalk, AHarvestCutOffLeavesTheFieldNotExamined)
{
    FieldWorld world;
    const FieldNode row = world.ax.addNode(world.window, attrs({{AX::role, "AXGroup"}}));
    world.staticText(row, "City:");
    const FieldNode field = world.textField(row);
    FieldContext base;
    base.appBundleID = QStringLiteral("org.example.form");
    // Only the harvest asks for the field's parent: the deadline passes right after that read.
    FieldWalk walker(FieldTree::over(world.ax), base,
        [&] { return world.ax.reads(field, AX::parent) > 0 ? FieldWalk::deadline + 1ms : 0ms; });
    const FieldEnumeration result = walker.run(world.window, false);
    ASSERT_EQ(result.fields.size(), 1u);
    EXPECT_EQ(result.fields[0].node, field);
    EXPECT_EQ(result.fields[0].context, std::nullopt);
    EXPECT_EQ(result.limit, EnumerationLimit::Deadline);
}

// A slow window is walked in short stretches: the main thread's other work never waits longer than a
// stretch and the read under way, however long the whole walk takes.
TEST(FieldWalk, HandsTheMainThreadBackBetweenShortStretches)
{
    FieldWorld world;
    world.ax.setClock([&](std::chrono::milliseconds spent) { world.scheduler.advance(spent); });
    const auto latency = 7ms;
    world.ax.setLatency(FieldWorld::formBus, latency);
    for (int i = 0; i < 30; ++i)
        world.textField(world.window, {{AX::title, QStringLiteral("Field %1").arg(i)}});
    FieldContext base;
    base.appBundleID = QStringLiteral("org.example.form");
    const auto start = world.scheduler.uptime();
    std::vector<std::chrono::milliseconds> served{start};
    FieldWalk walker(
        FieldTree::over(world.ax), base, [&] { return world.scheduler.uptime(); },
        [&] { served.push_back(world.scheduler.uptime()); });
    const FieldEnumeration result = walker.run(world.window, false);
    served.push_back(world.scheduler.uptime());
    EXPECT_EQ(result.fields.size(), 30u);
    EXPECT_EQ(result.limit, std::nullopt);
    EXPECT_GT(served.back() - start, 10 * FieldWalk::workStretch); // a walk long enough to matter
    std::chrono::milliseconds longest{0};
    for (size_t i = 1; i < served.size(); ++i)
        longest = std::max(longest, served[i] - served[i - 1]);
    EXPECT_LE(longest, FieldWalk::workStretch + latency);
    EXPECT_LE(longest, 50ms);
}
