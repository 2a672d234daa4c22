#include "design/Palette.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingDemoView.h"
#include "onboarding/OnboardingGeometry.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingTexts.h"
#include "onboarding/OnboardingView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace gloamer {
namespace {

struct PageCase {
    const char* name;
    OnboardingPhase phase;
    bool held;
    const char* primary; // "" for none
    const char* status; // "" for none
    const char* secondary;
};

const PageCase pageCases[] = {
    {"explain", OnboardingPhase::explain(), false, "Allow Accessibility...", "Waiting for permission", "Not Now"},
    {"explainHeld", OnboardingPhase::explain(), true, "Done", "Allowed", "Open Accessibility Settings..."},
    {"waitingPrompted", OnboardingPhase::waiting(true), false, "", "Waiting for permission", "Not Now"},
    {"move", OnboardingPhase::move(), false, "Move to Applications", "", "Not Now"},
    {"allSet", OnboardingPhase::allSet(), true, "Done", "Allowed - restart browsers that were open",
        "Open Accessibility Settings..."},
};

class OnboardingPages : public testing::TestWithParam<PageCase> { };

TEST_P(OnboardingPages, TextsAndTheSlotOfEachPage)
{
    const PageCase& c = GetParam();
    OnboardingState state;
    state.reset(c.held, c.phase, {true, false});
    OnboardingView view(state, {QStringLiteral("Ctrl"), QStringLiteral("V")}, {});
    EXPECT_EQ(view.actionSlot()->height(), int(OnboardingGeometry::slotHeight(c.phase)));
    QAbstractButton* primary = view.primaryButton();
    EXPECT_EQ(primary ? primary->text() : QString(), QString::fromUtf8(c.primary));
    EXPECT_EQ(view.statusRow() ? view.statusRow()->label()->text() : QString(), QString::fromUtf8(c.status));
    EXPECT_EQ(view.secondaryButton()->text(), QString::fromUtf8(c.secondary));
    EXPECT_EQ(view.titleLabel()->text(),
        c.phase.kind == OnboardingPhase::Kind::allSet ? QStringLiteral("You're all set")
                                                      : QStringLiteral("One keystroke fills the form"));
}

INSTANTIATE_TEST_SUITE_P(Pages, OnboardingPages, testing::ValuesIn(pageCases),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(OnboardingView, TheContentGrowsByExactlyWhatTheWindowAddsForIt)
{
    OnboardingState state;
    state.reset(false, OnboardingPhase::explain(), {true, false});
    OnboardingView view(state, {}, {});
    const auto measure = [&] {
        view.layout()->activate();
        return view.heightForWidth(560);
    };
    const int base = measure();
    EXPECT_GT(base, 200);
    struct Change {
        std::function<void()> apply;
    };
    const Change changes[] = {
        {[&] { state.setPhase(OnboardingPhase::waiting(false)); }},
        {[&] { state.setTrustExpanded(true); }},
        {[&] { state.setOpenSettingsFailed(true); }},
        {[&] { state.setPhase(OnboardingPhase::move(MoveFailure::otherCopyRunning)); }},
        {[&] { state.setPhase(OnboardingPhase::allSet()); }},
    };
    for (const Change& change : changes) {
        change.apply();
        EXPECT_EQ(measure() - base,
            OnboardingGeometry::pinnedGrowth(state.phase(), state.trustExpanded(), state.openSettingsFailed()))
            << state.phase().text().toStdString();
    }
}

TEST(OnboardingView, TheWaitingPageNamesTheCommandOrTheMissingService)
{
    OnboardingState state;
    state.reset(false, OnboardingPhase::waiting(true), {true, false});
    int openPane = 0;
    OnboardingActions actions;
    actions.onOpenPane = [&] { ++openPane; };
    OnboardingView view(state, {}, actions);
    EXPECT_EQ(view.openSettingsLink()->text(), QStringLiteral("Didn't work? Show how..."));
    EXPECT_TRUE(view.fallbackLine()->isHidden());
    EXPECT_FALSE(view.triggerPrimary());
    view.openSettingsLink()->click();
    EXPECT_EQ(openPane, 1);

    state.setPhase(OnboardingPhase::waiting(false));
    state.setOpenSettingsFailed(true);
    EXPECT_EQ(view.openSettingsLink()->text(), QStringLiteral("Show how..."));
    EXPECT_FALSE(view.fallbackLine()->isHidden());
    EXPECT_EQ(view.fallbackLine()->text(),
        QStringLiteral("In a terminal: gsettings set org.gnome.desktop.interface toolkit-accessibility true"));
    state.setServiceMissing(true);
    EXPECT_EQ(view.fallbackLine()->text(),
        QStringLiteral("The accessibility service (at-spi2-core) is not running. Install it, then log in again."));
}

TEST(OnboardingView, ButtonsCallTheirActionsAndReturnPressesThePrimary)
{
    OnboardingState state;
    state.reset(false, OnboardingPhase::explain(), {true, false});
    QStringList calls;
    OnboardingView view(state, {},
        {.onAllow = [&] { calls << QStringLiteral("allow"); },
            .onOpenPane = [&] { calls << QStringLiteral("openPane"); },
            .onToggleTrustDetail = [&] { calls << QStringLiteral("toggle"); },
            .onDismiss = [&] { calls << QStringLiteral("dismiss"); }});
    EXPECT_TRUE(view.triggerPrimary());
    view.secondaryButton()->click();
    state.setPermissionHeld(true);
    view.triggerPrimary();
    view.secondaryButton()->click();
    EXPECT_EQ(calls,
        (QStringList{QStringLiteral("allow"), QStringLiteral("dismiss"), QStringLiteral("dismiss"),
            QStringLiteral("openPane")}));
}

// Allow pressed from the keyboard on a desktop without a settings page to offer: the pages change
// under the keyboard, which must only ever stop on a named, shown control and end on the new page's.
TEST(OnboardingView, TheKeyboardFollowsThePagesWithoutStoppingOnANamelessButton)
{
    OnboardingState state;
    state.reset(false, OnboardingPhase::explain(), {true, false});
    state.setCanOpenSettings(false);
    OnboardingView view(state, {QStringLiteral("Ctrl"), QStringLiteral("V")}, {});
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.primaryButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view.primaryButton()->hasFocus());
    QStringList faults;
    const auto check = [&](const char* when) {
        QWidget* focus = QApplication::focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(focus))
            if (button->text().isEmpty() && button->accessibleName().isEmpty())
                faults << QStringLiteral("a nameless button %1").arg(QLatin1String(when));
    };
    QObject::connect(qApp, &QApplication::focusChanged, &view, [&] { check("took the keyboard"); });
    QObject::connect(&state, &OnboardingState::changed, &view, [&] { check("held the keyboard"); });
    state.setPhase(OnboardingPhase::waiting(true));
    state.setPermissionHeld(true);
    state.setGranted(true);
    state.setPhase(OnboardingPhase::allSet());
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget(), view.primaryButton())
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->accessibleName().toStdString();
}

TEST(OnboardingView, ReducedMotionStillsTheDemoAndTheDotAndReducedTransparencyIsOpaque)
{
    OnboardingState state;
    state.reset(false, OnboardingPhase::explain(), {false, false});
    OnboardingView view(state, {}, {});
    view.show();
    EXPECT_TRUE(view.demo()->isAnimating());
    EXPECT_TRUE(view.statusRow()->isPulsing());
    EXPECT_EQ(view.glass(), (GlassPanel{0.86, true}));
    state.setDisplay({true, true});
    EXPECT_FALSE(view.demo()->isAnimating());
    EXPECT_EQ(view.demo()->currentFrame(), OnboardingDemoFrame::still());
    EXPECT_FALSE(view.statusRow()->isPulsing());
    EXPECT_EQ(view.statusRow()->glyphOpacity(), 1);
    EXPECT_EQ(view.glass(), (GlassPanel{1.0, false}));
}

TEST(OnboardingView, OnlyTheShownPagesDotBreathes)
{
    OnboardingState state;
    state.reset(false, OnboardingPhase::explain(), {false, false});
    OnboardingView view(state, {}, {});
    const auto pulsing = [&] {
        QList<OnboardingStatusRow*> rows;
        for (QWidget* widget : view.findChildren<QWidget*>())
            if (auto* row = dynamic_cast<OnboardingStatusRow*>(widget); row && row->isPulsing())
                rows << row;
        return rows;
    };
    EXPECT_TRUE(pulsing().isEmpty());
    view.show();
    EXPECT_EQ(pulsing(), QList<OnboardingStatusRow*>{view.statusRow()});
    state.setPhase(OnboardingPhase::waiting(true));
    EXPECT_EQ(pulsing(), QList<OnboardingStatusRow*>{view.statusRow()});
    view.hide();
    EXPECT_TRUE(pulsing().isEmpty());
    view.show();
    state.setPermissionHeld(true);
    EXPECT_TRUE(pulsing().isEmpty());
}

TEST(OnboardingView, RememberedTextSizesAreTheLabelsOwnAndFollowTheText)
{
    const QFont font = onboardingFont(nullptr, 13.5, FontWeight::regular);
    // One label whose text and interaction change, against a label made afresh for each case (Qt's
    // own label keeps its size hint across a change of interaction flags).
    std::unique_ptr<QLabel> remembered(onboardingText(QString(), font, Palette::textSecondary, Qt::AlignHCenter));
    const QString texts[] = {OnboardingTexts::subtitle(), QStringLiteral("Short"), OnboardingTexts::subtitle()};
    for (bool selectable : {false, true}) {
        for (const QString& text : texts) {
            const auto flags = selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
            remembered->setText(text);
            remembered->setTextInteractionFlags(flags);
            QLabel plain(text);
            plain.setFont(font);
            plain.setWordWrap(true);
            plain.setAlignment(Qt::AlignHCenter);
            plain.setTextInteractionFlags(flags);
            SCOPED_TRACE(text.left(10).toStdString() + (selectable ? " selectable" : ""));
            EXPECT_EQ(remembered->sizeHint(), plain.sizeHint());
            EXPECT_EQ(remembered->minimumSizeHint(), plain.minimumSizeHint());
            for (int width : {120, 410, 600})
                EXPECT_EQ(remembered->heightForWidth(width), plain.heightForWidth(width));
        }
    }
}

TEST(OnboardingView, ASecondViewOfTheSameStateMeasuresNoTextAgain)
{
    OnboardingState state;
    state.reset(false, OnboardingPhase::explain(), {true, false});
    const auto fittingHeight = [](OnboardingView& view) {
        view.layout()->activate();
        return view.heightForWidth(int(OnboardingGeometry::windowWidth));
    };
    OnboardingView first(state, {}, {});
    const int height = fittingHeight(first);
    const int measured = OnboardingText::measuredCount();
    OnboardingView second(state, {}, {});
    EXPECT_EQ(fittingHeight(second), height);
    EXPECT_EQ(OnboardingText::measuredCount(), measured);
}

} // namespace
} // namespace gloamer
