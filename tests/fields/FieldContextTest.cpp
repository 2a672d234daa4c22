#include "fields/FieldContext.h"
#include "fields/FieldSignatureDisplay.h"
#include "fields/FieldSuggestion.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

FieldContext field(std::optional<QString> id, std::optional<QString> placeholder, std::optional<QString> label,
    std::optional<QString> domId = std::nullopt, std::optional<QString> role = QStringLiteral("AXTextField"))
{
    FieldContext context;
    context.appBundleID = QStringLiteral("org.example.app");
    context.fieldRole = role;
    context.fieldIdentifier = id;
    context.fieldPlaceholder = placeholder;
    context.fieldLabel = label;
    context.fieldDOMIdentifier = domId;
    return context;
}

} // namespace

TEST(FieldContext, SignatureTakesTheFirstStableKey)
{
    const QString longId(41, u'a');
    struct Case {
        const char* name;
        FieldContext context;
        std::optional<QString> signature;
    } cases[] = {
        {"worthy id beats placeholder", field("firstName", "Jane", "First"),
            "org.example.app||id=firstName|role=AXTextField"},
        {"41-character id", field(longId, "Jane", std::nullopt), "org.example.app||ph=Jane|role=AXTextField"},
        {"id with colon", field("name:1", std::nullopt, "Name"), "org.example.app||lb=Name|role=AXTextField"},
        {"id under half letters", field("a1b2c3d4", "P", std::nullopt), "org.example.app||ph=P|role=AXTextField"},
        {"letters never run to three", field("ab-cd-ef", std::nullopt, std::nullopt, "emailAddress"),
            "org.example.app||id=emailAddress|role=AXTextField"},
        {"empty placeholder passed over", field(std::nullopt, "", "Label"),
            "org.example.app||lb=Label|role=AXTextField"},
        // Floating-label forms write a blank placeholder on every field: the label, else the web
        // identifier, names the field instead. A no-break space is white space like any other.
        {"space placeholder passed over", field(std::nullopt, " ", "Label"),
            "org.example.app||lb=Label|role=AXTextField"},
        {"tab placeholder passed over", field(std::nullopt, "\t", "Label"),
            "org.example.app||lb=Label|role=AXTextField"},
        {"no-break space placeholder passed over", field(std::nullopt, QStringLiteral("\u00a0"), "Label"),
            "org.example.app||lb=Label|role=AXTextField"},
        {"blank placeholder and label give the web id",
            field(std::nullopt, QStringLiteral(" \u00a0\n"), "  ", "fullName"),
            "org.example.app||id=fullName|role=AXTextField"},
        {"blank placeholder alone names nothing", field(std::nullopt, " ", std::nullopt), std::nullopt},
        {"spaces around a placeholder kept", field(std::nullopt, " Email ", "Label"),
            "org.example.app||ph= Email |role=AXTextField"},
        {"nothing stable", field("x1", "", std::nullopt, "a:b"), std::nullopt},
        {"absent role", field("email", std::nullopt, std::nullopt, std::nullopt, std::nullopt),
            "org.example.app||id=email|role="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.context.signature(), c.signature) << c.name;
}

TEST(FieldContext, SignatureCarriesThePageHost)
{
    FieldContext context = field(std::nullopt, "Email", std::nullopt);
    context.urlHost = QStringLiteral("shop.example");
    EXPECT_EQ(context.signature(), QStringLiteral("org.example.app|shop.example|ph=Email|role=AXTextField"));
}

TEST(FieldContext, ParseSignatureSplitsFromBothEnds)
{
    struct Case {
        QString signature;
        SignatureParts parts;
    } cases[] = {
        {"", {}},
        {"firefox", {"firefox", "", "", ""}},
        {"firefox|host", {"firefox", "host", "", ""}},
        {"firefox|host|lb=Name", {"firefox", "host", "lb=Name", ""}},
        {"firefox|host|lb=A|B|role=AXTextField", {"firefox", "host", "lb=A|B", "AXTextField"}},
        {"app||role=AXTextArea", {"app", "", "", "AXTextArea"}},
        {"app||id=x|role=", {"app", "", "id=x", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldContext::parseSignature(c.signature), c.parts) << c.signature.toStdString();
}

TEST(FieldContext, EqualityUsesCanonicalEquivalenceAndAbsence)
{
    FieldContext precomposed = field(std::nullopt, QString::fromUtf8("Caf\u00e9"), std::nullopt);
    FieldContext decomposed = field(std::nullopt, QString::fromUtf8("Cafe\u0301"), std::nullopt);
    EXPECT_EQ(precomposed, decomposed);
    FieldContext emptyLabel = precomposed;
    emptyLabel.fieldLabel = QString();
    EXPECT_NE(precomposed, emptyLabel);
    FieldContext harvested = precomposed;
    harvested.labelIsHarvested = true;
    EXPECT_NE(precomposed, harvested);
}

TEST(FieldContext, DisplayNamePrefersTheTrimmedLabel)
{
    EXPECT_EQ(field(std::nullopt, "Ph", " Label \n").displayName(), QStringLiteral("Label"));
    EXPECT_EQ(field(std::nullopt, " Ph ", "  ").displayName(), QStringLiteral("Ph"));
    EXPECT_EQ(field(std::nullopt, " ", std::nullopt).displayName(), std::nullopt);
}

TEST(FieldSuggestion, AbsentTypedOnlyIsNotFalse)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const FieldSuggestion absent{"v", 1, when, std::nullopt};
    const FieldSuggestion explicitFalse{"v", 1, when, false};
    EXPECT_FALSE(absent.isTypedOnly());
    EXPECT_NE(absent, explicitFalse);
    EXPECT_TRUE((FieldSuggestion{"v", 1, when, true}).isTypedOnly());
}

TEST(FieldSignatureDisplay, DescribesWhatAndWhere)
{
    const auto names = [](const QString& bundle) -> std::optional<QString> {
        if (bundle == u"firefox")
            return QStringLiteral("Firefox");
        return std::nullopt;
    };
    struct Case {
        QString signature;
        FieldDescription description;
        QString oneLine;
    } cases[] = {
        {"firefox|shop.example|lb=Email|role=AXTextField", {"Email", "Firefox \u00b7 shop.example"},
            "Email \u00b7 Firefox \u00b7 shop.example"},
        {"org.gnome.gedit||ph=Name|role=AXTextField", {"Name", "org.gnome.gedit"}, "Name \u00b7 org.gnome.gedit"},
        {"firefox|shop.example", {"shop.example", "Firefox"}, "shop.example \u00b7 Firefox"},
        {"firefox||role=AXTextField", {"Firefox", ""}, "Firefox"},
        {"", {"", ""}, ""},
        {"firefox||xx=raw|role=", {"xx=raw", "Firefox"}, "xx=raw \u00b7 Firefox"},
        // Kept from when a blank placeholder keyed a field: the place names it instead.
        {"firefox|shop.example|ph= |role=AXTextField", {"shop.example", "Firefox"}, "shop.example \u00b7 Firefox"},
    };
    for (const Case& c : cases) {
        const FieldDescription description = FieldSignatureDisplay::describe(c.signature, names);
        EXPECT_EQ(description, c.description) << c.signature.toStdString();
        EXPECT_EQ(description.oneLine(), c.oneLine) << c.signature.toStdString();
    }
}
