#include "fields/FocusContextReader.h"
#include "fields/ValueRead.h"

#include <gtest/gtest.h>

using namespace gloamer;

namespace {
std::optional<QString> none = std::nullopt;
}

TEST(FieldEligibility, RolesAndSubroles)
{
    struct Case {
        std::optional<QString> role;
        std::optional<QString> subrole;
        bool eligible;
    } cases[] = {
        {"AXTextField", none, true},
        {"AXComboBox", none, true},
        {"AXTextArea", none, true},
        {"AXTextField", "AXSearchField", false},
        {"AXTextField", "AXSecureTextField", false},
        {"AXButton", none, false},
        {"AXStaticText", none, false},
        {none, none, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldEligibility::hasEligibleRole(c.role, c.subrole), c.eligible)
            << c.role.value_or("nil").toStdString();
}

TEST(FieldEligibility, WholeContextRule)
{
    struct Case {
        const char* name;
        QString role;
        std::optional<QString> id, domId, placeholder, label;
        bool harvested;
        bool eligible;
    } cases[] = {
        {"plain labelled field", "AXTextField", none, none, none, "Name", false, true},
        {"bare text area", "AXTextArea", none, none, none, none, false, false},
        {"text area with worthy id", "AXTextArea", "notes", none, none, none, false, true},
        {"text area with only a harvested label", "AXTextArea", none, none, none, "Notes", true, false},
        {"text area with placeholder", "AXTextArea", none, none, "Notes", none, false, true},
        {"own label Message", "AXTextField", none, none, none, "Message", false, false},
        {"harvested label with marker", "AXTextField", none, none, none, "Search", true, false},
        {"marker id beside harvested label", "AXTextField", "siteSearchBox2", none, none, "Site", true, false},
        {"marker id beside own label", "AXTextField", "siteSearchBox2", none, none, "Site", false, true},
        {"bare search dom id", "AXTextField", none, "q", "Anything", none, false, false},
        {"placeholder with marker", "AXComboBox", none, none, "Search products", none, false, false},
    };
    for (const Case& c : cases) {
        FieldContext context;
        context.appBundleID = QStringLiteral("app");
        context.fieldRole = c.role;
        context.fieldIdentifier = c.id;
        context.fieldDOMIdentifier = c.domId;
        context.fieldPlaceholder = c.placeholder;
        context.fieldLabel = c.label;
        context.labelIsHarvested = c.harvested;
        EXPECT_EQ(FieldEligibility::isEligible(context, none), c.eligible) << c.name;
    }
}

TEST(ValueRead, ReadFromAccessibilityValue)
{
    struct Case {
        const char* name;
        std::optional<QVariant> raw;
        bool success, noValue;
        ValueReadWithFlag expected;
    } cases[] = {
        {"string", QVariant(QStringLiteral("abc")), true, false, {ValueRead::of("abc"), false}},
        {"other type", QVariant(42), true, false, {ValueRead::failed(), false}},
        {"absent after success", std::nullopt, true, false, {ValueRead::of(""), false}},
        {"absent with no value", std::nullopt, false, true, {ValueRead::of(""), true}},
        {"absent after failure", std::nullopt, false, false, {ValueRead::failed(), false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFromAX(c.raw, c.success, c.noValue), c.expected) << c.name;
    EXPECT_NE(ValueRead::of(""), ValueRead::failed());
}
