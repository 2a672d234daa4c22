// A painted widget's parts are read however early the widget was named: Qt builds a widget's
// interface as soon as it is named, with a reader listening or not, and a program builds windows
// before its accessibility bridge is up (the island's, a moment after launch).
#include "design/AccessibleParts.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

TEST(AccessiblePartsTest, AWidgetNamedBeforeItsPartsAreDescribedReadsWithThem)
{
    // As here, the bridge is not up yet when the widget is built.
    ASSERT_FALSE(QAccessible::isActive());

    QWidget painted;
    painted.setAccessibleName(QStringLiteral("Suggested value"));
    AccessibleParts::install(painted, QAccessible::Grouping, [] {
        return std::vector<AccessiblePart>{{.id = QStringLiteral("value"),
            .role = QAccessible::StaticText,
            .name = QStringLiteral("Johnson"),
            .description = QStringLiteral("Value 1 of 2"),
            .rect = QRect(0, 0, 10, 10),
            .selected = {},
            .checked = {},
            .focused = false,
            .press = {}}};
    });
    QAccessibleInterface* parts = QAccessible::queryAccessibleInterface(&painted);
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->role(), QAccessible::Grouping);
    EXPECT_EQ(parts->text(QAccessible::Name), QStringLiteral("Suggested value"));
    ASSERT_EQ(parts->childCount(), 1);
    EXPECT_EQ(parts->child(0)->text(QAccessible::Name), QStringLiteral("Johnson"));
}

} // namespace
