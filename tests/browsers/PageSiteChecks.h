#pragma once

#include "BrowserFormHarness.h"

namespace gloamer::test {

// Pages that lay another site's frame over their own fields, or keep fields where their user can never
// see them: what Fill All lists and fills there, and what magic paste gives such a frame.
class PageSiteChecks : public BrowserFormHarness {
protected:
    // The text fields of the browser's documents whose address starts with `address`, each document's
    // own (not those of frames within it), read straight from the tree as the browser gives it.
    std::vector<FieldNode> fieldsOfDocuments(const QString& address)
    {
        // A read of the focused field asks Chromium for its page's tree, which it builds only then.
        source->currentField();
        const auto front = source->frontmost();
        if (!front)
            return {};
        const FieldTree tree = FieldTree::over(*accessibility);
        std::vector<FieldNode> found;
        const std::function<void(const FieldNode&, bool, int)> visit
            = [&](const FieldNode& node, bool inside, int depth) {
                  if (depth > 40)
                      return;
                  const std::optional<QString> role = tree.string(node, AX::role);
                  if (role == AX::webArea)
                      inside = tree.string(node, AX::url).value_or(QString()).startsWith(address);
                  else if (inside && (role == AX::textField || role == AX::comboBox)) {
                      found.push_back(node);
                      return;
                  }
                  for (const FieldNode& child : tree.children(node))
                      visit(child, inside, depth + 1);
              };
        visit(front->accessible.node, false, 0);
        return found;
    }

    // Both fields of the page's and of the frame's document, once the browser shows them all placed.
    struct SiteFields {
        std::vector<FieldNode> page; // Email, Phone
        std::vector<FieldNode> frame; // Email, Phone
    };
    SiteFields waitForThePageAndItsFrame()
    {
        SiteFields fields;
        EXPECT_TRUE(waitFor(
            [&] {
                fields.page = fieldsOfDocuments(QStringLiteral("http://localhost:"));
                fields.frame = fieldsOfDocuments(QStringLiteral("http://127.0.0.1:"));
                if (fields.page.size() != 2 || fields.frame.size() != 2)
                    return false;
                const std::optional<QRect> email = source->extents(fields.page.front());
                return email && email->width() > 1 && email->height() > 1;
            },
            "the page's and the frame's fields on the bus", 60000))
            << "page " << fields.page.size() << ", frame " << fields.frame.size();
        return fields;
    }

    std::vector<FieldNode> nodesOf(const FieldEnumeration& fields)
    {
        std::vector<FieldNode> nodes;
        for (const EnumeratedField& field : fields.fields)
            nodes.push_back(field.node);
        return nodes;
    }

    // tests/fixtures/forms/overlaid-frame.html lays a transparent frame of another site (127.0.0.1),
    // holding an Email and a Phone field of its own, over the page's Email field; the page's Phone has
    // the focus. Fill All started there lists the page's two fields alone, keyed by the page's site,
    // and filling them gives the frame nothing. The user then clicks the Email they see, which is the
    // frame's: a fill started there is that site's, and lists and offers only what it would on its own.
    void fillAllKeepsToTheSiteItStartsIn(int reportMs)
    {
        const SiteFields fields = waitForThePageAndItsFrame();
        if (HasFailure())
            return;
        ASSERT_TRUE(source->focus(fields.page[1]));
        ASSERT_TRUE(waitFor(
            [&] {
                const auto focused = source->currentField();
                return focused && focused->node == fields.page[1];
            },
            "the page's Phone focused", 10000));
        FieldEnumeration listed;
        EXPECT_TRUE(waitFor(
            [&] {
                listed = source->enumerateFrontmostFields();
                return !listed.limit && nodesOf(listed).size() >= 2;
            },
            "the page listed", 30000));
        EXPECT_EQ(nodesOf(listed), fields.page) << "listed " << listed.fields.size() << " fields";
        for (const EnumeratedField& field : listed.fields)
            EXPECT_EQ(field.context->urlHost, QStringLiteral("localhost"));
        if (nodesOf(listed) == fields.page)
            fillTheListedFields(listed, {"email", "phone"}, {"ada@example.org", "+44 20 7946 0000"}, reportMs);

        // The click meant for the page's Email lands in the frame laid over it.
        server.readLines();
        server.lines.clear();
        // Firefox may place a field nowhere for a moment while the page answers its input.
        std::optional<QRect> email;
        ASSERT_TRUE(waitFor(
            [&] {
                email = source->extents(fields.page[0]);
                return email && email->width() > 1;
            },
            "the page's Email placed", 10000));
        clickAt(email->center());
        ASSERT_TRUE(server.waitForLine(QStringLiteral("focus:frame-email"), 10000))
            << "the click did not reach the frame; the page: " << server.lines.join(u'|').toStdString();
        std::optional<FocusedField> focused;
        ASSERT_TRUE(waitFor(
            [&] {
                focused = source->currentField();
                return focused && focused->node == fields.frame[0];
            },
            "the frame's Email read as focused", 10000));
        EXPECT_EQ(focused->context.urlHost, QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(waitFor(
            [&] {
                listed = source->enumerateFrontmostFields();
                return !listed.limit && nodesOf(listed).size() >= 2;
            },
            "the frame listed", 30000));
        EXPECT_EQ(nodesOf(listed), fields.frame) << "listed " << listed.fields.size() << " fields";
        for (const EnumeratedField& field : listed.fields)
            EXPECT_EQ(field.context->urlHost, QStringLiteral("127.0.0.1"));
    }

    // The real program remembers the user's address for the page's Email and their number for its
    // Phone. The user clicks the Email they see, which is the transparent frame's, and presses the
    // magic chord: the frame gets nothing (its site was never given the address). Then the user clicks
    // the page's Phone and presses it again: the page gets the number.
    void magicPasteGivesAFrameOfAnotherSiteNothing()
    {
        const SiteFields fields = waitForThePageAndItsFrame();
        if (HasFailure())
            return;
        std::vector<std::pair<FieldContext, QString>> remembered;
        for (const FieldNode& node : fields.page) {
            ASSERT_TRUE(source->focus(node));
            std::optional<FocusedField> focused;
            ASSERT_TRUE(waitFor(
                [&] {
                    focused = source->currentField();
                    return focused && focused->node == node;
                },
                "a page field focused", 10000));
            remembered.push_back({focused->context,
                remembered.empty() ? QStringLiteral("ada@example.org") : QStringLiteral("+442079460000")});
        }
        std::optional<QRect> email;
        std::optional<QRect> phone;
        ASSERT_TRUE(waitFor(
            [&] {
                email = source->extents(fields.page[0]);
                phone = source->extents(fields.page[1]);
                return email && phone && email->width() > 1 && phone->width() > 1;
            },
            "the page's fields placed", 10000));
        startTheProgramRemembering(remembered);
        if (HasFatalFailure())
            return;

        server.readLines();
        server.lines.clear();
        clickAt(email->center());
        ASSERT_TRUE(server.waitForLine(QStringLiteral("focus:frame-email"), 10000))
            << "the click did not reach the frame; the page: " << server.lines.join(u'|').toStdString();
        pauseFor(800); // the person reaches for the keys
        std::thread chord = holdChord({XK_Shift_L, XK_Super_L, XK_v}, 120, 150);
        // A paste goes out within moments of the chord's end; a late one would still show here. (What
        // the frame may see of the chord's own keys is no value of the user's.)
        const auto givenAValue = [&] {
            server.readLines();
            for (const QString& line : std::as_const(server.lines))
                if (line.startsWith(QStringLiteral("input:frame-"))
                    && (line.contains(QStringLiteral("ada@example.org")) || line.contains(QStringLiteral("79460000"))))
                    return true;
            return false;
        };
        EXPECT_FALSE(waitFor(givenAValue, "a remembered value in the frame", 4000))
            << "the frame was given " << server.lines.join(u'|').toStdString();
        chord.join();

        clickAt(phone->center());
        ASSERT_TRUE(server.waitForLine(QStringLiteral("focus:phone"), 10000)) << "the click missed Phone";
        pauseFor(800);
        chord = holdChord({XK_Shift_L, XK_Super_L, XK_v}, 120, 150);
        EXPECT_TRUE(server.waitForLine(QStringLiteral("input:phone=+442079460000"), 15000))
            << "the page: " << server.lines.join(u'|').toStdString();
        chord.join();
        EXPECT_FALSE(givenAValue()) << server.lines.join(u'|').toStdString();
        EXPECT_TRUE(waitFor([&] { return pasteboard->text() == QStringLiteral("the user's own copy"); },
            "the user's copy back", 10000));
        program.stop();
    }

    // Fill All's list of the page, by the fields' names, once the browser shows all `onThePage` of its
    // fields placed on the screen: before then it may still be laying some out.
    QStringList listedWithAllPlaced(FieldEnumeration& fields, size_t onThePage)
    {
        std::vector<FieldNode> all;
        EXPECT_TRUE(waitFor(
            [&] {
                all = fieldsOfDocuments(QStringLiteral("http://localhost:"));
                if (all.size() != onThePage)
                    return false;
                for (const FieldNode& node : all) {
                    const std::optional<QRect> at = source->extents(node);
                    if (!at || at->width() < 2 || at->height() < 2)
                        return false;
                }
                return true;
            },
            "the page's fields placed", 60000))
            << all.size() << " of " << onThePage << " on the bus";
        EXPECT_TRUE(waitFor(
            [&] {
                fields = source->enumerateFrontmostFields();
                return !fields.limit && !fields.fields.empty();
            },
            "the page listed", 30000));
        QStringList names;
        for (const EnumeratedField& field : fields.fields)
            names << nameOf(field.context);
        return names;
    }

    // tests/fixtures/forms/unscrollable.html cannot be scrolled and shows its Email field alone; Phone
    // stands right of the page and City far below it. Fill All lists Email alone, and filling it gives
    // the page nothing for the others. A browser that cannot tell a page that does not scroll from one
    // whose window-high wrapper its form overflows (`downToo`) lists City too, as it must list the
    // wrapper's fields; Phone, right of the page, it leaves out all the same.
    void fillAllLeavesOutFieldsNobodyCanScrollTo(int reportMs, bool downToo = false)
    {
        FieldEnumeration fields;
        const QStringList expected = downToo ? QStringList{"Email", "City"} : QStringList{"Email"};
        EXPECT_EQ(listedWithAllPlaced(fields, 3), expected);
        if (!downToo && fields.fields.size() == 1)
            fillTheListedFields(fields, {"email"}, {"ada@example.org"}, reportMs);
    }

    // tests/fixtures/forms/wide-hidden.html scrolls down but not sideways: Postal code far below the
    // fold is listed and filled, Home phone right of the page is not.
    void fillAllLeavesOutAFieldBesideAPageThatScrollsOnlyDown(int reportMs)
    {
        FieldEnumeration fields;
        const QStringList expected = {"Email", "Postal code"};
        EXPECT_EQ(listedWithAllPlaced(fields, 3), expected);
        if (fields.fields.size() == 2)
            fillTheListedFields(fields, {"email", "postal"}, {"ada@example.org", "W1A 1AA"}, reportMs);
    }

    // tests/fixtures/forms/full-height-app.html holds its form in a wrapper as high as the window, which
    // the form overflows in sight while the page scrolls: City and Postal code below the fold are listed
    // and filled with Email.
    void fillAllListsWhatOverflowsAWindowHighWrapper(int reportMs)
    {
        FieldEnumeration fields;
        const QStringList expected = {"Email", "City", "Postal code"};
        EXPECT_EQ(listedWithAllPlaced(fields, 3), expected);
        if (fields.fields.size() == 3)
            fillTheListedFields(
                fields, {"email", "city", "postal"}, {"ada@example.org", "London", "W1A 1AA"}, reportMs);
    }
};

} // namespace gloamer::test
