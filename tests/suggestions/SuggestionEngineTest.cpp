#include "suggestions/SuggestionEngine.h"

#include "LearnedValuesWorld.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "stores/SettingsStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using test::fieldNamed;
using R = SemanticRole;

// Scores 40: stored values like it are still offered, but never newly learned.
const QString kSuspect = QStringLiteral("password=foo");
// Scores 95: never offered.
const QString kToken = QStringLiteral("ghp_abcdefghijklmnopqrstuvwxyz0123456789");

class SuggestionEngineTest : public testing::Test {
protected:
    test::LearnedValuesWorld world;
    InMemoryDefaultsDomain defaults;
    SettingsStore settings{defaults, [](const QString&) { return false; }};
    SuggestionStore suggestions{world.path("suggestions.json"), world.writer, world.clock()};
    SemanticRoleStore roles{world.path("roles.json"), world.writer, world.clock()};
    QList<ClipItem> clips;
    int clipReads = 0;
    QSet<QString> masked;
    SuggestionEngine engine{settings, suggestions, roles,
        [this] {
            ++clipReads;
            return clips;
        },
        [this](const QString& value) { return masked.contains(value); }};

    FieldContext emailField = fieldNamed(QStringLiteral("workEmail"), QStringLiteral("Email"));

    static QStringList values(const QList<FieldSuggestion>& list)
    {
        QStringList out;
        for (const auto& s : list)
            out << s.value;
        return out;
    }
    void addClip(const QString& content, const QString& label)
    {
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.content = content;
        clip.customLabel = label;
        clip.date = world.now;
        clips.prepend(clip);
        engine.invalidatePreparedClips();
    }
    // A stored value the engine itself would refuse to learn.
    void storeDirectly(const FieldContext& field, const QString& value)
    {
        suggestions.record(field, value, LearnSource::Explicit);
    }
};

TEST_F(SuggestionEngineTest, FieldValuesComeFirstThenPromotedRoleValuesOnce)
{
    const FieldContext other = fieldNamed(QStringLiteral("contactEmail"), QStringLiteral("E-mail"));
    engine.recordLearned(QStringLiteral("shared@x.org"), other, LearnSource::Explicit);
    engine.recordLearned(QStringLiteral("shared@x.org"), other, LearnSource::Explicit);
    engine.recordLearned(QStringLiteral("role@x.org"), other, LearnSource::Explicit);
    engine.recordLearned(QStringLiteral("role@x.org"), other, LearnSource::Explicit);
    engine.recordLearned(QStringLiteral("mine@x.org"), emailField, LearnSource::Explicit);
    engine.recordLearned(QStringLiteral("shared@x.org"), emailField, LearnSource::Explicit);
    storeDirectly(emailField, QStringLiteral("Shared@x.org ")); // not an address: a value of its own

    EXPECT_EQ(values(engine.resolveCandidates(emailField)),
        (QStringList{"mine@x.org", "shared@x.org", "Shared@x.org ", "role@x.org"}));
    EXPECT_EQ(values(engine.resolveCandidates(std::nullopt)), QStringList());
}

TEST_F(SuggestionEngineTest, SecretsAreNeverLearnedAndOfferedOnlyBelowSixty)
{
    engine.recordLearned(kSuspect, emailField, LearnSource::Explicit);
    engine.recordLearned(kToken, emailField, LearnSource::Explicit);
    engine.recordLearned(QString(65537, u'a'), emailField, LearnSource::Explicit);
    masked.insert(QStringLiteral("masked"));
    engine.recordLearned(QStringLiteral("masked"), emailField, LearnSource::Explicit);
    EXPECT_TRUE(suggestions.entries().isEmpty());
    EXPECT_TRUE(roles.roles().isEmpty());

    storeDirectly(emailField, kSuspect);
    storeDirectly(emailField, kToken);
    storeDirectly(emailField, QStringLiteral("masked"));
    EXPECT_EQ(values(engine.resolveCandidates(emailField)), QStringList{kSuspect});
}

TEST_F(SuggestionEngineTest, DismissedFieldAndIgnoredAppGetAndTeachNothing)
{
    addClip(QStringLiteral("guess@x.org"), QStringLiteral("Email"));
    suggestions.block(*emailField.signature());
    engine.recordLearned(QStringLiteral("a@x.org"), emailField, LearnSource::Explicit);
    EXPECT_TRUE(engine.resolveCandidates(emailField).isEmpty());
    EXPECT_TRUE(roles.roles().isEmpty());

    FieldContext ignored = fieldNamed(QStringLiteral("mail"), QStringLiteral("Email"));
    ignored.appBundleID = QStringLiteral("org.keepassxc.KeePassXC");
    settings.setIgnoredApps({{ignored.appBundleID, QStringLiteral("KeePassXC")}});
    engine.recordLearned(QStringLiteral("a@x.org"), ignored, LearnSource::Explicit);
    EXPECT_TRUE(suggestions.entries().isEmpty());
    EXPECT_TRUE(engine.resolveCandidates(ignored).isEmpty());
}

TEST_F(SuggestionEngineTest, SmartFillOnlyWhenNothingElseIsLeftAndOnlyWhenSwitchedOn)
{
    addClip(QStringLiteral("P1234567"), QStringLiteral("Passport number"));
    const FieldContext passport = fieldNamed(QStringLiteral("pp"), QStringLiteral("Passport No."));
    const QList<FieldSuggestion> guess = engine.resolveCandidates(passport);
    ASSERT_EQ(values(guess), QStringList{"P1234567"});
    EXPECT_EQ(guess.first().count, 0);

    // Prepared once, kept until the history changes.
    engine.resolveCandidates(passport);
    EXPECT_EQ(clipReads, 1);
    addClip(QStringLiteral("P7654321"), QStringLiteral("Passport"));
    EXPECT_EQ(values(engine.resolveCandidates(passport)), QStringList{"P7654321"});
    EXPECT_EQ(clipReads, 2);

    // Every stored value filtered out as a secret: Smart Fill is asked.
    storeDirectly(passport, kToken);
    EXPECT_EQ(values(engine.resolveCandidates(passport)), QStringList{"P7654321"});

    settings.setSmartFillEnabled(false);
    EXPECT_TRUE(engine.resolveCandidates(passport).isEmpty());
}

TEST_F(SuggestionEngineTest, EitherOrFieldReinforcesTheOneRoleThatKnowsTheValue)
{
    const FieldContext mail = fieldNamed(QStringLiteral("m"), QStringLiteral("Email"));
    const FieldContext phone = fieldNamed(QStringLiteral("p"), QStringLiteral("Phone"));
    const FieldContext either = fieldNamed(QStringLiteral("login"), QStringLiteral("Email or phone"));
    for (int i = 0; i < 2; ++i) {
        engine.recordLearned(QStringLiteral("ada@x.org"), mail, LearnSource::Explicit);
        engine.recordLearned(QStringLiteral("0501234567"), phone, LearnSource::Explicit);
    }
    EXPECT_EQ(values(engine.resolveCandidates(either)), (QStringList{"ada@x.org", "0501234567"}));

    engine.recordLearned(QStringLiteral("Ada@X.org"), either, LearnSource::Explicit);
    EXPECT_EQ(roles.roles().value(R::email).first().count, 3);
    engine.recordLearned(QStringLiteral("unknown"), either, LearnSource::Explicit);
    EXPECT_EQ(roles.roles().value(R::tel).size(), 1);
    EXPECT_EQ(roles.roles().value(R::email).size(), 1);
}

TEST_F(SuggestionEngineTest, TwoSpellingsOfOneTextAreOfferedOnceAndReinforceItsRole)
{
    const QString typed = QStringLiteral("Jos\u00E9 Ruiz");
    const QString pasted = QStringLiteral("Jose\u0301 Ruiz");
    const FieldContext name = fieldNamed(QStringLiteral("applicantName"), QStringLiteral("Full name"));
    const FieldContext contact = fieldNamed(QStringLiteral("contactName"), QStringLiteral("Full name"));
    const FieldContext either = fieldNamed(QStringLiteral("payee"), QStringLiteral("Full name or company"));
    engine.recordLearned(typed, name, LearnSource::Explicit);
    engine.recordLearned(typed, name, LearnSource::Explicit);
    storeDirectly(contact, pasted);
    // The field's own spelling, once: the role's promoted spelling is the same text.
    EXPECT_EQ(values(engine.resolveCandidates(contact)), QStringList{pasted});

    engine.recordLearned(pasted, either, LearnSource::Explicit);
    ASSERT_EQ(roles.roles().value(R::fullName).size(), 1);
    EXPECT_EQ(roles.roles().value(R::fullName).first().value, typed);
    EXPECT_EQ(roles.roles().value(R::fullName).first().count, 3);
    EXPECT_FALSE(roles.roles().contains(R::organization));
}

TEST_F(SuggestionEngineTest, FieldWithoutSignatureStillGetsRoleValuesButStoresNothing)
{
    const FieldContext mail = fieldNamed(QStringLiteral("m"), QStringLiteral("Email"));
    engine.recordLearned(QStringLiteral("ada@x.org"), mail, LearnSource::Explicit);
    engine.recordLearned(QStringLiteral("ada@x.org"), mail, LearnSource::Explicit);
    FieldContext unnamed;
    unnamed.appBundleID = QStringLiteral("org.example.form");
    unnamed.fieldIdentifier = QStringLiteral("email:12"); // a generated id: no key
    ASSERT_FALSE(unnamed.signature());
    EXPECT_EQ(values(engine.resolveCandidates(unnamed)), QStringList{"ada@x.org"});
    engine.recordLearned(QStringLiteral("new@x.org"), unnamed, LearnSource::Explicit);
    EXPECT_EQ(suggestions.entries().size(), 1);
    EXPECT_EQ(roles.roles().value(R::email).size(), 1);
}

TEST_F(SuggestionEngineTest, AcceptedAndFilledValuesAreNotRecordedWhileCaptureIsPaused)
{
    settings.setMonitoringPaused(true);
    engine.recordAccepted(QStringLiteral("a@x.org"), emailField);
    const auto outcomes
        = engine.recordFillOutcomes({FillRowOutcome::Filled}, {{0, QStringLiteral("a@x.org")}}, {emailField});
    EXPECT_EQ(outcomes.value(0), FillRowOutcome::Filled);
    EXPECT_TRUE(suggestions.entries().isEmpty());
}

TEST_F(SuggestionEngineTest, FillOutcomesRecordOnlyFilledRowsOfKnownFields)
{
    const FieldContext city = fieldNamed(QStringLiteral("city"), QStringLiteral("City"));
    const auto outcomes
        = engine.recordFillOutcomes({FillRowOutcome::Filled, FillRowOutcome::AlreadyCorrect, FillRowOutcome::Filled},
            {{2, QStringLiteral("Haifa")}, {0, QStringLiteral("a@x.org")}}, {emailField, std::nullopt, city});
    EXPECT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes.value(0), FillRowOutcome::AlreadyCorrect);
    EXPECT_EQ(values(suggestions.candidates(city)), QStringList{"Haifa"});
    EXPECT_TRUE(suggestions.candidates(emailField).isEmpty());
}

TEST_F(SuggestionEngineTest, FillAllRowsNameTheirTier)
{
    addClip(QStringLiteral("P1234567"), QStringLiteral("Passport"));
    engine.recordLearned(QStringLiteral("a@x.org"), emailField, LearnSource::Explicit);
    const auto prepared = engine.preparedClips();
    FieldContext blank;
    blank.appBundleID = QStringLiteral("org.example.form");
    blank.fieldIdentifier = QStringLiteral("x7f3:12");

    const FillAllRow remembered = engine.fillAllRow(0, emailField, QStringLiteral("old"), prepared);
    EXPECT_EQ(remembered.tier, FillAllRow::Tier::Remembered);
    EXPECT_EQ(remembered.label, QStringLiteral("Email"));
    EXPECT_TRUE(remembered.alreadyFilled);
    const FillAllRow guess
        = engine.fillAllRow(1, fieldNamed(QStringLiteral("p"), QStringLiteral("Passport")), std::nullopt, prepared);
    EXPECT_EQ(guess.tier, FillAllRow::Tier::TitleGuess);
    EXPECT_EQ(guess.candidates, QStringList{"P1234567"});
    const FillAllRow nothing = engine.fillAllRow(2, blank, QString(), prepared);
    EXPECT_EQ(nothing.tier, FillAllRow::Tier::NoValue);
    EXPECT_EQ(nothing.label, QStringLiteral("Field 3"));
    EXPECT_FALSE(nothing.alreadyFilled);
    EXPECT_EQ(engine.fillAllRow(3, std::nullopt, std::nullopt, prepared).tier, FillAllRow::Tier::NotExamined);
}

TEST_F(SuggestionEngineTest, ResetCountReachesTheFieldAndItsRoles)
{
    for (int i = 0; i < 3; ++i)
        engine.recordLearned(QStringLiteral("ada@x.org"), emailField, LearnSource::Explicit);
    engine.resetCount(QStringLiteral("ADA@x.org"), emailField);
    EXPECT_EQ(suggestions.candidates(emailField).first().count, 0);
    EXPECT_EQ(roles.roles().value(R::email).first().count, 2);
    EXPECT_EQ(engine.promotedSummary(), QStringLiteral("email:1"));
}

} // namespace
} // namespace gloamer
