#include "BrowserFormHarness.h"

#include "integration/AccessibleTree.h"

#include <atspi/atspi.h>

#include <X11/keysym.h>

namespace gloamer::test {
namespace {

// Presses the first push button named `name` on show in the application of process `pid`. Only what
// shows is searched: Thunderbird keeps thousands of menu items and hidden panes.
bool pressShowingButton(qint64 pid, const char* name)
{
    const auto unref = [](gpointer object) {
        if (object)
            g_object_unref(object);
    };
    const std::function<bool(AtspiAccessible*, int)> search = [&](AtspiAccessible* node, int depth) {
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        unref(states);
        if (!showing || depth > 40)
            return false;
        if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PUSH_BUTTON) {
            gchar* named = atspi_accessible_get_name(node, nullptr);
            const bool match = named && qstrcmp(named, name) == 0;
            g_free(named);
            if (match) {
                AtspiAction* action = atspi_accessible_get_action_iface(node);
                const bool pressed = action && atspi_action_do_action(action, 0, nullptr);
                unref(action);
                return pressed;
            }
        }
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            const bool pressed = child && search(child, depth + 1);
            unref(child);
            if (pressed)
                return true;
        }
        return false;
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    bool pressed = false;
    const gint count = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (gint i = 0; i < count && !pressed; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        // The bus knows the process: asking it never calls into an application (this one included).
        if (app && atspi_accessible_get_process_id(app, nullptr) == guint(pid))
            pressed = search(app, 0);
        unref(app);
    }
    unref(desktop);
    return pressed;
}

// Thunderbird on a fresh profile, its address book open on a new contact, under openbox as a desktop
// runs it. Its forms are Gecko's, like Firefox's pages, but in the application's own windows.
class ThunderbirdContact : public BrowserFormHarness {
protected:
    void SetUp() override
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("thunderbird", "openbox");
        startReading();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(profile.isValid());
        ASSERT_TRUE(windowManager.start(programHome.path() + QStringLiteral("/wm")));
        ASSERT_TRUE(browser.start(
            fixturePath(QStringLiteral("forms/thunderbird.sh")), {profile.path(), QStringLiteral("-addressbook")}));
        ASSERT_TRUE(waitFor(
            [&] {
                // Its main window alone bears its name; it keeps hidden helper windows of its class.
                window = xdotool({"search", "--onlyvisible", "--name", "Mozilla Thunderbird$"}).split(u'\n').value(0);
                if (window.isEmpty())
                    return false;
                xdotool({"windowactivate", window});
                return xdotool({"getwindowfocus"}) == window;
            },
            "Thunderbird's window in front", 120000));
        // A press while Thunderbird still builds its address book can go nowhere: pressed again until
        // the new contact's form is listed.
        ASSERT_TRUE(waitFor(
            [&] {
                if (!pressShowingButton(browser.process.processId(), "New Contact"))
                    return false;
                return bool(waitFor([&] { return emailListed().has_value(); }, "the new contact's form", 10000));
            },
            "the address book's New Contact form open", 120000))
            << "Thunderbird never showed its new contact's form on the accessibility bus";
    }

    void TearDown() override
    {
        program.stop();
        browser.stop();
        CaptureHarness::TearDown();
    }

    // The new contact's e-mail field, as Fill All lists it now.
    std::optional<EnumeratedField> emailListed()
    {
        for (const EnumeratedField& field : source->enumerateFrontmostFields().fields)
            if (nameOf(field.context) == QStringLiteral("Email address"))
                return field;
        return std::nullopt;
    }

    QString valueOf(const FieldNode& node) const
    {
        const ValueReadWithFlag read = source->readValue(node);
        return read.read.isFailed() ? QStringLiteral("(unread)") : read.read.text.value_or(QString());
    }

    bool programHasTheKeyboard() const
    {
        return xdotool({"getwindowpid", xdotool({"getwindowfocus"})}).toLongLong() == program.process.processId();
    }

    QString window;
};

// The real program remembers an address for the new contact's e-mail field. The user presses the Fill
// All chord and confirms the preview with Return: the field holds the address, and the user's copy is
// on the clipboard again. The user clicks back into the field, empties it and presses the magic-paste
// chord as a person does once the island offers the address, a few times over: each time the field
// holds the address again, the user's copy comes back, and the focus is still read in the field.
TEST_F(ThunderbirdContact, FillAllAndMagicPasteFillTheEmailField)
{
    const std::optional<EnumeratedField> email = emailListed();
    ASSERT_TRUE(email && email->context);
    const QString address = QStringLiteral("ada@example.org");
    startTheProgramRemembering({{*email->context, address}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return xdotool({"getwindowfocus"}) == window; }, "the address book in front", 10000));

    holdKey(QStringLiteral("super+shift+d"));
    ASSERT_TRUE(waitFor([&] { return programHasTheKeyboard(); }, "the preview holding the keyboard", 30000));
    holdKey(QStringLiteral("Return"));
    QString seen;
    EXPECT_TRUE(waitFor(
        [&] {
            seen = valueOf(email->node);
            return seen == address;
        },
        "Fill All's address in the field", 15000))
        << "the field holds \"" << seen.toStdString() << '"';
    EXPECT_TRUE(waitFor([&] { return pasteboard->text() == QStringLiteral("the user's own copy"); },
        "the user's copy back after Fill All", 10000));

    // The user clicks elsewhere in the form, back into the field, and empties it. The focus is followed
    // here too, by its events, as the program follows it.
    source->startFollowing();
    ASSERT_TRUE(waitFor([&] { return xdotool({"getwindowfocus"}) == window; }, "the address book in front", 10000));
    const std::optional<QRect> at = source->extents(email->node);
    ASSERT_TRUE(at);
    clickAt(QPoint(at->center().x(), at->bottom() + 200));
    pauseFor(500);
    clickAt(at->center());
    ASSERT_TRUE(waitFor(
        [&] {
            const auto focused = source->currentField();
            return focused && focused->node == email->node;
        },
        "the e-mail field focused", 30000));
    AccessibleApp reader(program.process.processId());
    // Thunderbird tells of the focus coming back after each chord in an order of its own: the user
    // pastes a few times over.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(testing::Message() << "magic paste " << round);
        holdKey(QStringLiteral("ctrl+a"));
        holdKey(QStringLiteral("BackSpace"));
        ASSERT_TRUE(waitFor([&] { return valueOf(email->node).isEmpty(); }, "the field emptied", 10000));
        ASSERT_TRUE(waitFor(
            [&] {
                return findNode(reader.showingIn(QStringLiteral("Gloamer suggestion")), QString(), address).has_value();
            },
            "the island offering the address", 30000));
        // The person reads the island's offer and reaches for the keys.
        pauseFor(800);
        std::thread chord = holdChord({XK_Super_L, XK_Shift_L, XK_v}, 300);
        EXPECT_TRUE(waitFor(
            [&] {
                seen = valueOf(email->node);
                return seen == address;
            },
            "the magic paste's address in the field", 15000))
            << "the field holds \"" << seen.toStdString() << '"';
        chord.join();
        EXPECT_TRUE(waitFor([&] { return pasteboard->text() == QStringLiteral("the user's own copy"); },
            "the user's copy back after the magic paste", 10000));
        pauseFor(500);
        EXPECT_EQ(valueOf(email->node), address);
        // The window got the keyboard back from the chord's grab: the focus, read as the program reads
        // it, is in the field still, where the next keys go.
        const auto focused = source->currentField();
        ASSERT_TRUE(focused && focused->node == email->node) << "the focus is read elsewhere after the chord";
    }
}

} // namespace
} // namespace gloamer::test
