#include "platform/AccessibilityNames.h"
#include "platform/sim/SimulatedAccessibility.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace std::chrono_literals;

TEST(SimulatedAccessibility, AnswersWithValuesAndErrorCodes)
{
    SimulatedAccessibility ax;
    const FieldNode app = ax.addApplication(":1.7", 4242, "form");
    const FieldNode field = ax.addNode(app, {{AX::role, QString("AXTextField")}, {AX::value, QString("")}});
    ax.setError(field, AX::title, AXError::attributeUnsupported);

    struct Case {
        FieldNode node;
        QString attribute;
        int error;
        bool hasString;
    } cases[] = {
        {field, AX::role, AXError::success, true},
        {field, AX::value, AXError::success, false}, // the empty text reads as no text
        {field, AX::placeholderValue, AXError::noValue, false},
        {field, AX::title, AXError::attributeUnsupported, false},
        {FieldNode{":1.99", "/root"}, AX::role, AXError::invalidElement, false},
    };
    for (const Case& c : cases) {
        const AccessibilityRead read = ax.read(c.node, c.attribute);
        EXPECT_EQ(read.error, c.error) << c.attribute.toStdString();
        EXPECT_EQ(read.string().has_value(), c.hasString) << c.attribute.toStdString();
    }
    EXPECT_EQ(ax.read(field, AX::parent).element(), app);
    EXPECT_EQ(ax.read(app, AX::children).elements(), std::vector<FieldNode>{field});
    EXPECT_EQ(ax.reads(field, AX::role), 1);
    EXPECT_EQ(ax.readsOfApplication(":1.7"), 6);
}

TEST(SimulatedAccessibility, HungApplicationsTimeOutAndSpendTheTimeOut)
{
    SimulatedAccessibility ax;
    const FieldNode app = ax.addApplication(":1.7", 1);
    std::chrono::milliseconds spent{0};
    ax.setClock([&](std::chrono::milliseconds d) { spent += d; });
    ax.setLatency(":1.7", 3ms);
    ax.read(app, AX::role);
    ax.setHung(":1.7", true);
    EXPECT_TRUE(ax.read(app, AX::role).timedOut());
    EXPECT_EQ(spent, 253ms);
}

TEST(SimulatedAccessibility, EventsOnlyWhileListeningOrWatched)
{
    SimulatedAccessibility ax;
    const FieldNode app = ax.addApplication(":1.7", 1);
    const FieldNode a = ax.addNode(app);
    const FieldNode b = ax.addNode(app);
    QSignalSpy gained(&ax, &Accessibility::focusGained);
    QSignalSpy lost(&ax, &Accessibility::focusLost);
    QSignalSpy changed(&ax, &Accessibility::valueChanged);

    ax.focus(a);
    EXPECT_EQ(gained.count(), 0);
    ax.startListening();
    ax.focus(b);
    ASSERT_EQ(gained.count(), 1);
    EXPECT_EQ(gained.at(0).at(0).value<FieldNode>(), b);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(ax.read(app, AX::focusedUIElement).element(), b);

    ax.type(b, "x");
    EXPECT_EQ(changed.count(), 0);
    ax.watchValueChanges(":1.7");
    ax.type(b, "xy");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ax.read(b, AX::numberOfCharacters).number(), 2);
}
