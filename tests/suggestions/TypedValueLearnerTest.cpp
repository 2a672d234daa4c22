#include "suggestions/TypedValueLearner.h"

#include "fields/FieldWorld.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using namespace std::chrono_literals;
using test::FieldWorld;

const QString kSelf = QStringLiteral("com.brackenloft.gloamer");

// The form application, a second application to switch to, and the learner driven the way the
// module drives it: on each debounced focus report, plan, read, tell.
class TypedValueLearnerTest : public testing::Test {
protected:
    FieldWorld world;
    FieldNode email = world.textField(world.window, {{AX::title, QStringLiteral("Email")}});
    FieldNode phone = world.textField(world.window, {{AX::title, QStringLiteral("Phone")}});
    FieldNode password = world.textField(world.window, {{AX::title, QStringLiteral("Password")}});
    FieldNode other;
    FieldNode otherField;
    TypedLearningGates gates{true, false, false, false, false};
    std::optional<QString> clipboard;
    QList<std::pair<QString, FieldContext>> recorded;
    QStringList lines;
    std::unique_ptr<TypedValueLearner> learner;

    void SetUp() override
    {
        other = world.ax.addApplication(QStringLiteral(":1.77"), 4200, QStringLiteral("notes"));
        const FieldNode otherWindow = world.ax.addNode(other, test::attrs({{AX::role, AX::window}}));
        otherField = world.textField(otherWindow, {{AX::title, QStringLiteral("City")}});
        world.frontmost.addWindow(otherApp());

        TypedValueLearner::Driver driver = TypedValueLearner::sourceDriver(
            world.source, world.scheduler, [this](const QString&) { return gates; }, [this] { return clipboard; },
            [this](const QString& value, const FieldContext& context) {
                recorded.append({value, context});
            });
        driver.log = [this](const QString& line) { lines << line; };
        learner = std::make_unique<TypedValueLearner>(kSelf, std::move(driver));
        QObject::connect(&world.source, &FocusedFieldSource::focusChanged, learner.get(), [this] { report(); });
        world.source.startFollowing();
    }

    RunningApplication formApp() const
    {
        return {QStringLiteral("org.example.form"), QStringLiteral("Form"), FieldWorld::formPid, 0x400001};
    }
    RunningApplication otherApp() const
    {
        return {QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 4200, 0x500001};
    }

    void report()
    {
        const auto app = world.source.frontmost();
        const std::optional<QString> bundle = app ? app->bundleID : std::nullopt;
        const FieldReadPlan plan = learner->readPlan(false, bundle);
        std::optional<FocusedField> field;
        if (plan.kind != FieldReadPlan::Kind::noRead)
            field = world.source.currentField(plan.prefilter);
        learner->focusChanged(field, bundle);
    }
    void focus(const FieldNode& node)
    {
        world.ax.focus(node);
        world.scheduler.advance(FocusedFieldSource::debounceInterval);
    }
    void switchTo(const RunningApplication& app, const FieldNode& node)
    {
        world.frontmost.activate(app);
        focus(node);
    }
    void typeAndSettle(const FieldNode& node, const QString& value)
    {
        world.ax.type(node, value);
        world.scheduler.advance(TypedValueLearner::settleDelay);
    }
    QStringList recordedValues() const
    {
        QStringList values;
        for (const auto& [value, context] : recorded)
            values << value;
        return values;
    }
};

TEST_F(TypedValueLearnerTest, TabbingAwayLearnsTheFinalValueAndStartsTheNextField)
{
    focus(email);
    EXPECT_EQ(learner->state(), TypedLearningState::observing);
    world.ax.type(email, QStringLiteral("ada@example"));
    world.ax.type(email, QStringLiteral(" ada@example.org"));
    focus(phone);
    EXPECT_EQ(recordedValues(), QStringList{"ada@example.org"});
    EXPECT_EQ(recorded.first().second.fieldLabel, QStringLiteral("Email"));
    EXPECT_EQ(learner->state(), TypedLearningState::observing);

    // A password field never starts a session, and nothing of it is read.
    world.ax.resetCounts();
    typeAndSettle(phone, QStringLiteral("050 123 4567"));
    focus(password);
    EXPECT_EQ(recordedValues(), (QStringList{"ada@example.org", "050 123 4567"}));
    EXPECT_EQ(learner->state(), TypedLearningState::idle);
    EXPECT_EQ(world.ax.reads(password, AX::value), 0);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u"ada") || line.contains(u"050")) << line.toStdString();
}

// A window opens with the keyboard in its e-mail field and the user types at once, on a machine too
// busy to read the field before they are done: the first key has the focus reported without waiting
// for the burst to end, and what the field holds when the session starts counts as typed.
TEST_F(TypedValueLearnerTest, KeysTypedBeforeTheSessionStartsAreLearned)
{
    world.ax.focus(email);
    world.ax.type(email, QStringLiteral("ada@example.org"));
    world.source.noteTyping();
    world.scheduler.advance(1);
    EXPECT_EQ(learner->state(), TypedLearningState::observing) << "the focus waited out the burst";
    focus(phone);
    EXPECT_EQ(recordedValues(), QStringList{"ada@example.org"});
}

// Keys typed before the focus moved were typed into the field left behind: a text the next field
// already held is still its own, not learned when the user tabs on without typing.
TEST_F(TypedValueLearnerTest, KeysTypedBeforeTheFocusCameDoNotMakeTheFieldsTextTyped)
{
    world.ax.set(phone, AX::value, QStringLiteral("050 123 4567"));
    focus(email);
    world.ax.type(email, QStringLiteral("ada@example.org"));
    world.source.noteTyping();
    focus(phone);
    focus(password);
    EXPECT_EQ(recordedValues(), QStringList{"ada@example.org"});
}

TEST_F(TypedValueLearnerTest, SwitchingAwayPausesAndComingBackResumes)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    switchTo(otherApp(), otherField);
    // The other application's City field started its own session; the form's was discarded for it.
    EXPECT_EQ(learner->state(), TypedLearningState::observing);
    EXPECT_TRUE(lines.contains(QStringLiteral("session discarded: a new session started in another app")));
    EXPECT_TRUE(recorded.isEmpty());

    // Coming back to a field in an application with no learnable field focused: pause, then resume.
    switchTo(formApp(), email);
    typeAndSettle(email, QStringLiteral("grace@example.org"));
    world.frontmost.activate(otherApp());
    world.ax.focus(other); // nothing learnable focused there
    world.scheduler.advance(FocusedFieldSource::debounceInterval);
    EXPECT_EQ(learner->state(), TypedLearningState::paused);
    world.scheduler.advance(60s);
    switchTo(formApp(), email);
    EXPECT_EQ(learner->state(), TypedLearningState::observing);
    focus(phone);
    EXPECT_EQ(recordedValues(), QStringList{"grace@example.org"});
}

TEST_F(TypedValueLearnerTest, APauseOverTenMinutesDropsTheSession)
{
    focus(email);
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    world.frontmost.activate(otherApp());
    world.ax.focus(other);
    world.scheduler.advance(FocusedFieldSource::debounceInterval);
    world.scheduler.advance(601s);
    switchTo(formApp(), email);
    EXPECT_TRUE(lines.contains(QStringLiteral("session discarded: paused too long")));
    focus(phone);
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(TypedValueLearnerTest, APasteInTheSessionTeachesNothing)
{
    focus(email);
    world.ax.type(email, QStringLiteral("ada@example.org"));
    learner->notePaste();
    focus(phone);
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("ended without a read: a paste happened in the session role=email")));
}

TEST_F(TypedValueLearnerTest, AVanishedFieldFallsBackToTheSettledValueOnly)
{
    struct Case {
        const char* name;
        bool settle;
        QStringList expected;
    };
    for (const Case& c : {Case{"settled", true, {"ada@example.org"}}, Case{"still typing", false, {}}}) {
        recorded.clear();
        focus(email);
        if (c.settle)
            typeAndSettle(email, QStringLiteral("ada@example.org"));
        else
            world.ax.type(email, QStringLiteral("ada@example.org"));
        world.ax.setError(email, AX::role, AXError::invalidElement);
        world.ax.setError(email, AX::value, AXError::invalidElement);
        learner->focusChanged(std::nullopt, QStringLiteral("org.example.form"));
        EXPECT_EQ(recordedValues(), c.expected) << c.name;
        world.ax.clearError(email, AX::role);
        world.ax.clearError(email, AX::value);
        world.ax.type(email, QString());
        focus(phone);
    }
}

// The page replaces the focused field's element as it loads and names no focus for the new one: the
// user's typing shows only as changes of the new element. The session goes on there, its baseline kept,
// unless the new element is another field.
TEST_F(TypedValueLearnerTest, AFieldWhoseElementIsReplacedUnderTheFocusIsStillLearned)
{
    struct Case {
        const char* name;
        QString typedBefore; // into the old element, before it goes
        QString newLabel;
        QStringList expected;
    };
    for (const Case& c : {Case{"replaced before any key", {}, QStringLiteral("Email"), {"ada@example.org"}},
             Case{"replaced while typing", QStringLiteral("ada@"), QStringLiteral("Email"), {"ada@example.org"}},
             Case{"another field took its place", {}, QStringLiteral("Backup email"), {}}}) {
        SCOPED_TRACE(c.name);
        recorded.clear();
        lines.clear();
        const FieldNode old = world.textField(world.window, {{AX::title, QStringLiteral("Email")}});
        focus(old);
        ASSERT_EQ(learner->state(), TypedLearningState::observing);
        if (!c.typedBefore.isEmpty())
            world.ax.type(old, c.typedBefore);
        const FieldNode replacement = world.textField(world.window, {{AX::title, c.newLabel}});
        world.ax.set(replacement, AX::value, c.typedBefore);
        world.ax.setError(old, AX::role, AXError::invalidElement);
        world.ax.setError(old, AX::value, AXError::invalidElement);
        world.ax.set(world.app, AX::focusedUIElement, replacement);
        world.ax.set(replacement, AX::focused, true);
        for (const QString& typed : {QStringLiteral("ada@example"), QStringLiteral("ada@example.org")}) {
            world.ax.type(replacement, typed);
            world.scheduler.advance(50ms);
        }
        world.scheduler.advance(2 * FocusedFieldSource::debounceInterval);
        focus(phone);
        EXPECT_EQ(recordedValues(), c.expected) << lines.join(u'\n').toStdString();
        if (!recorded.isEmpty()) {
            EXPECT_EQ(recorded.first().second.fieldLabel, QStringLiteral("Email"));
        }
    }
}

TEST_F(TypedValueLearnerTest, ClosedGatesStopLearningAtEveryStep)
{
    // At the settled read: the session is dropped.
    focus(email);
    gates.clipboardPanelShown = true;
    typeAndSettle(email, QStringLiteral("ada@example.org"));
    EXPECT_EQ(learner->state(), TypedLearningState::idle);
    EXPECT_TRUE(lines.contains(QStringLiteral("session discarded: gates closed before the settled read")));

    // At the start: no session at all.
    gates = {false, false, false, false, false};
    focus(phone);
    EXPECT_EQ(learner->state(), TypedLearningState::idle);

    // Clearing the stage discards a running session.
    gates = {true, false, false, false, false};
    focus(email);
    world.ax.type(email, QStringLiteral("grace@example.org"));
    learner->discard();
    focus(phone);
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(TypedValueLearnerTest, OwnWindowsChangeNothing)
{
    focus(email);
    world.ax.type(email, QStringLiteral("ada@example.org"));
    learner->focusChanged(std::nullopt, kSelf);
    EXPECT_EQ(learner->state(), TypedLearningState::observing);
    EXPECT_EQ(learner->readPlan(false, kSelf).kind, FieldReadPlan::Kind::noRead);
    EXPECT_EQ(learner->readPlan(true, kSelf).kind, FieldReadPlan::Kind::read);
}

TEST_F(TypedValueLearnerTest, EmptinessReadNeverReadsTheValueOfALongField)
{
    struct Case {
        qsizetype length;
        bool valueRead;
    };
    for (const Case c : {Case{512, true}, Case{513, false}}) {
        world.ax.set(phone, AX::value, QString(c.length, u'7'));
        world.ax.set(phone, AX::numberOfCharacters, qint64(c.length));
        world.ax.resetCounts();
        const auto read = TypedValueLearner::liveEmptinessReadCounting(world.source, phone);
        EXPECT_EQ(world.ax.reads(phone, AX::value), c.valueRead ? 1 : 0) << c.length;
        EXPECT_EQ(read.read.text->size(), c.length);
        EXPECT_EQ(read.characterCount.has_value(), !c.valueRead);
    }
    world.ax.setError(phone, AX::numberOfCharacters, AXError::attributeUnsupported);
    world.ax.set(phone, AX::value, std::monostate{});
    world.ax.setError(phone, AX::value, AXError::noValue);
    const auto empty = TypedValueLearner::liveEmptinessReadCounting(world.source, phone);
    EXPECT_TRUE(empty.noValue);
    EXPECT_EQ(empty.read, ValueRead::of(QString()));
}

} // namespace
} // namespace gloamer
