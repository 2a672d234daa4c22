#include <gtest/gtest.h>

#include <QKeyEvent>

#include "design/AppFont.h"
#include "notch/FillAllController.h"
#include "notch/FillAllPanel.h"
#include "notch/FillAllState.h"
#include "notch/FillAllView.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedGlobalKeyMonitor.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedWindowPresenter.h"
#include "support/MarkContrast.h"

#include <map>
#include <tuple>

using namespace gloamer;

namespace {

FillAllRow row(int id, QString label, QStringList candidates, bool enabled = true)
{
    FillAllRow r;
    r.id = id;
    r.label = std::move(label);
    r.candidates = std::move(candidates);
    r.tier = r.candidates.isEmpty() ? FillAllRow::Tier::NoValue : FillAllRow::Tier::Remembered;
    r.enabled = enabled && !r.candidates.isEmpty();
    return r;
}

FillAllModel twoRows()
{
    return FillAllModel::make({row(0, "Name", {"Jolene", "Jo"}), row(1, "Email", {"jo@example.com"})}, false);
}

TEST(FillAllTextsTest, Messages)
{
    using O = FillAllOutcome;
    EXPECT_EQ(FillAllTexts::message(O::nothingRemembered(3, 2)),
        QStringLiteral("Found 5 fields. Nothing is remembered for the 3 Gloamer read, and 2 were not examined."));
    EXPECT_EQ(FillAllTexts::message(O::nothingRemembered(1, 1)),
        QStringLiteral("Found 2 fields. Nothing is remembered for the 1 Gloamer read, and 1 was not examined."));
    EXPECT_EQ(FillAllTexts::message(O::nothingRemembered(1, 0)),
        QStringLiteral("Found 1 field, but nothing is remembered for them yet."));
    EXPECT_EQ(FillAllTexts::message(O::nothingExamined(4)),
        QStringLiteral("Found 4 fields, but ran out of time before reading any of them. Try again."));
    EXPECT_EQ(FillAllTexts::message(O::ignoredApp("KeePassXC")),
        QStringLiteral("Gloamer stays out of KeePassXC - you can change that in Settings > Privacy."));
    EXPECT_FALSE(FillAllTexts::message(O::rows()));
}

TEST(FillAllTextsTest, ProgressSummaryHintAndDetail)
{
    FillAllState state;
    state.model = FillAllModel::make({row(0, "Email", {"a"})}, false);
    EXPECT_EQ(FillAllTexts::filling(state), QStringLiteral("Filling field"));
    state.fillingRowID = 0;
    state.remaining = 3;
    EXPECT_EQ(FillAllTexts::filling(state), QStringLiteral("Filling Email - 3 to go"));

    state.filled = 4;
    state.skipped = 1;
    state.notAttempted = 2;
    state.abort = FillAbort::AppSwitched;
    EXPECT_EQ(FillAllTexts::resultSummary(state),
        QStringLiteral("Filled 4, skipped 1. 2 not reached. Stopped when you switched app."));
    // Stopped partway to keep a copy made during the fill, which could not be saved.
    state.abort = FillAbort::ClipboardNotPreservable;
    EXPECT_EQ(FillAllTexts::resultSummary(state),
        QStringLiteral("Filled 4, skipped 1. 2 not reached. Stopped to keep what you copied."));
    state.filled = 0;
    state.skipped = 0;
    EXPECT_EQ(FillAllTexts::resultSummary(state),
        QStringLiteral("Nothing was filled: your clipboard holds something Gloamer cannot put back afterwards."));

    EXPECT_EQ(FillAllTexts::hint(FillAllModel::make({}, false)), QStringLiteral("esc to close"));
    FillAllRow noValue = row(0, "Phone", {});
    EXPECT_EQ(FillAllTexts::detail(noValue), QStringLiteral("Nothing saved yet"));
    noValue.tier = FillAllRow::Tier::NotExamined;
    EXPECT_EQ(FillAllTexts::detail(noValue), QStringLiteral("Not examined"));
    EXPECT_EQ(FillAllTexts::detail(row(0, "x", {QString(45, 'a')})), QString(40, 'a') + QStringLiteral("…"));
    EXPECT_EQ(FillAllTexts::detail(row(0, "x", {QString(40, 'a')})), QString(40, 'a'));
    EXPECT_EQ(FillAllTexts::dotsHelp(2), QStringLiteral("2 saved values - left / right to switch"));
}

TEST(FillAllControllerSizes, PanelHeights)
{
    EXPECT_EQ(FillAllController::panelSize(FillAllModel{}).height(), 190);
    std::vector<FillAllRow> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(row(i, "f", {"v"}));
    EXPECT_EQ(FillAllController::panelSize(FillAllModel::make(ten, false)).height(), 520);
    FillAllModel remembered{{row(0, "f", {})}, FillAllOutcome::nothingRemembered(1, 0), false, 0};
    EXPECT_EQ(FillAllController::panelSize(remembered).height(), 222);
}

class FillAllControllerTest : public ::testing::Test {
public:
    SimulatedScheduler scheduler;
    SimulatedScreens screens{{SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1512, 982))}};
    SimulatedWindowPresenter presenter{screens};
    FontLibrary fonts{[] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); }};
    SimulatedFrontmostApplication frontmost;
    SimulatedGlobalKeyMonitor monitor;
    FillAllController fillAll{scheduler, presenter, screens, fonts, &frontmost, &monitor};
    std::vector<std::vector<FillAllChoice>> fills;
    int hides = 0;

    void SetUp() override
    {
        frontmost.activate(RunningApplication{QStringLiteral("org.example.form"), QStringLiteral("Form"), 42, 7});
        fillAll.onFill = [this](const auto& choices) { fills.push_back(choices); };
        fillAll.onHide = [this] { ++hides; };
    }
    bool key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers);
        return fillAll.handleKey(&event);
    }
    void previewAndFill()
    {
        fillAll.present(twoRows(), 0.5);
        key(Qt::Key_Return);
    }
};

// A preview taller than the screen's visible frame is cut to it (its rows scroll), centred in it.
TEST_F(FillAllControllerTest, PreviewFitsTheVisibleFrameOfASmallScreen)
{
    std::vector<FillAllRow> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(row(i, "Field", {"value"}));
    const FillAllModel tall = FillAllModel::make(rows, false);
    ASSERT_EQ(FillAllController::panelSize(tall).height(), 520);
    for (const QRectF& visible : {QRectF(0, 0, 756, 491), QRectF(0, 30, 1024, 400)}) {
        ScreenInfo small = SimulatedScreens::screen(QStringLiteral("small"), QRectF(0, 0, visible.width(), 600));
        small.visibleFrame = visible;
        screens.setScreens({small});
        fillAll.present(tall, 0.5);
        const QRectF frame = presenter.frame(*fillAll.panel());
        EXPECT_EQ(frame.height(), visible.height());
        EXPECT_TRUE(visible.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.center(), visible.center());
        fillAll.hide();
    }
}

TEST_F(FillAllControllerTest, PreviewTakesTheKeyboardAndReturnFills)
{
    fillAll.present(twoRows(), 0.5);
    EXPECT_TRUE(fillAll.isShown());
    EXPECT_EQ(fillAll.state().phase, FillAllPhase::preview);
    EXPECT_TRUE(fillAll.holdsFocus());
    EXPECT_EQ(frontmost.rememberedWindow(), 7u);
    EXPECT_EQ(presenter.frame(*fillAll.panel()).size(), QSizeF(480, 220));
    key(Qt::Key_Right); // the second candidate of the first row
    key(Qt::Key_Down);
    key(Qt::Key_Space); // disables the second row
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], (std::vector<FillAllChoice>{{0, "Jo"}}));
    EXPECT_EQ(fillAll.state().phase, FillAllPhase::filling);
    // The form gets the keyboard back for the fill; the panel stays, unable to take focus.
    EXPECT_EQ(frontmost.focusRestores(), 1);
    EXPECT_FALSE(fillAll.panel()->acceptsKey());
    EXPECT_TRUE(presenter.isVisible(*fillAll.panel()));
}

TEST_F(FillAllControllerTest, ChordsPassAndOtherKeysAreSwallowed)
{
    fillAll.present(twoRows(), 0.5);
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        EXPECT_FALSE(key(Qt::Key_Down, modifier));
    EXPECT_EQ(fillAll.state().model.selection, 0);
    EXPECT_TRUE(key(Qt::Key_A));
    EXPECT_EQ(fillAll.state().model, twoRows());
}

struct CloseCase {
    const char* name;
    std::function<void(FillAllControllerTest&)> close;
    int focusRestores;
};

TEST_F(FillAllControllerTest, FocusGoesBackOnEachCloseOfThePreviewButNotAfterItLeft)
{
    const CloseCase cases[] = {
        {"Escape", [](auto& t) { t.key(Qt::Key_Escape); }, 1},
        {"ReturnWithNothingEnabled",
            [](auto& t) {
                t.key(Qt::Key_Space);
                t.key(Qt::Key_Down);
                t.key(Qt::Key_Space);
                t.key(Qt::Key_Return);
            },
            1},
        {"PanelCancel", [](auto& t) { t.fillAll.panel()->onCancel(); }, 1},
        {"OwnerHide", [](auto& t) { t.fillAll.hide(); }, 1},
        {"FocusWentElsewhere",
            [](auto& t) {
                t.fillAll.panelLostFocus();
                t.scheduler.runDue();
            },
            0},
    };
    for (const CloseCase& c : cases) {
        const int before = frontmost.focusRestores();
        fillAll.present(twoRows(), 0.5);
        c.close(*this);
        EXPECT_EQ(fillAll.state().phase, FillAllPhase::hidden) << c.name;
        EXPECT_FALSE(fillAll.isShown()) << c.name;
        EXPECT_EQ(frontmost.focusRestores() - before, c.focusRestores) << c.name;
    }
    EXPECT_TRUE(fills.empty());
}

// How far the most distinct pixel of an area stands out from its commonest colour, the ground.
double inkContrast(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb ground = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most)
            std::tie(ground, most) = std::pair(colour, count);
    double ratio = 1;
    for (const auto& [colour, count] : counts)
        ratio = std::max(ratio, gloamer::test::contrastRatio(colour, ground));
    return ratio;
}

// Under the desktop's increased contrast, on the drawn pixels of the panel over a white desktop at a
// scale of two: the key hints and "has text" stand out as text must (4.5:1), and the row the keys act
// on stands out from how it looks unchosen as a control's state must (3:1).
TEST_F(FillAllControllerTest, UnderIncreasedContrastItsQuietTextsAndChosenRowStandOut)
{
    SimulatedAppearance appearance;
    appearance.setColorScheme(ColorScheme::light);
    appearance.setIncreasedContrast(true);
    fillAll.setAppearance(&appearance);
    FillAllRow filled = row(1, "Email", {"jo@example.com"});
    filled.alreadyFilled = true;
    const FillAllModel model
        = FillAllModel::make({row(0, "Name", {"Jolene"}), filled, row(2, "Phone", {"555 0100"})}, false);
    fillAll.present(model, 0.5);
    FillAllView* view = fillAll.view();
    ASSERT_NE(view, nullptr);
    // The size the panel gives it where it shows.
    view->resize(FillAllController::panelSize(model).toSize());
    ASSERT_EQ(fillAll.state().model.selection, 0);
    const auto render = [&] {
        QImage image(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        view->render(&image, {}, {}, QWidget::DrawChildren);
        image.setDevicePixelRatio(1);
        return image;
    };
    const auto scaled = [](const QRectF& r) { return QRectF(r.topLeft() * 2, r.size() * 2).toAlignedRect(); };
    const QRectF rows = view->rowArea();
    const auto rowRect = [&](int i) {
        return QRectF(rows.left(), rows.top() + i * FillAllView::rowHeight, rows.width(), FillAllView::rowHeight);
    };
    const QImage firstChosen = render();

    const QRectF footer(rows.left(), rows.bottom(), rows.width(), view->height() - FillAllView::inset - rows.bottom());
    EXPECT_GE(inkContrast(firstChosen, scaled(footer)), 4.5) << "the key hints";
    // "has text" is the only thing drawn at the right end of its row.
    const QRectF second = rowRect(1);
    const QRectF hasText(second.right() - 10 - 60, second.top() + 4, 60, second.height() - 8);
    EXPECT_GE(inkContrast(firstChosen, scaled(hasText)), 4.5) << "\"has text\"";

    ASSERT_TRUE(key(Qt::Key_Down));
    ASSERT_EQ(fillAll.state().model.selection, 1);
    const QImage secondChosen = render();
    const QRect first = scaled(rowRect(0));
    const QImage chosen = firstChosen.copy(first);
    const QImage unchosen = secondChosen.copy(first);
    EXPECT_GE(gloamer::test::edgeContrast(chosen, [&](int x, int y) { return unchosen.pixel(x, y); }), 3.0)
        << "the chosen row";
}

TEST_F(FillAllControllerTest, PresentWhileFillingIsDropped)
{
    previewAndFill();
    fillAll.present(FillAllModel{}, 0.5);
    EXPECT_EQ(fillAll.state().phase, FillAllPhase::filling);
    EXPECT_EQ(fillAll.state().model, twoRows());
}

TEST_F(FillAllControllerTest, CleanResultClosesItselfAfterPointNineSeconds)
{
    previewAndFill();
    fillAll.showResult({{0, FillRowOutcome::Filled}, {1, FillRowOutcome::AlreadyCorrect}},
        FillReport{{FillRowOutcome::Filled, FillRowOutcome::AlreadyCorrect}, std::nullopt});
    EXPECT_EQ(fillAll.state().filled, 2);
    scheduler.advance(899);
    EXPECT_TRUE(fillAll.isShown());
    scheduler.advance(1);
    EXPECT_FALSE(fillAll.isShown());
}

TEST_F(FillAllControllerTest, ResultsThatNeedReadingStayUntilAPress)
{
    const FillReport reports[] = {
        {{FillRowOutcome::Filled, FillRowOutcome::NotAttempted}, std::nullopt},
        {{FillRowOutcome::FocusFailed}, std::nullopt},
        {{FillRowOutcome::Filled}, FillAbort::AppSwitched},
    };
    for (const FillReport& report : reports) {
        EXPECT_TRUE(FillAllController::resultNeedsReading(report));
        previewAndFill();
        fillAll.showResult({}, report);
        scheduler.advance(5000);
        EXPECT_TRUE(fillAll.isShown());
        EXPECT_TRUE(monitor.reportsPresses());
        monitor.pressButton(1); // a click in another application
        EXPECT_FALSE(fillAll.isShown());
        EXPECT_FALSE(monitor.reportsPresses());
    }
}

TEST_F(FillAllControllerTest, ANewPreviewCancelsTheResultsAutomaticClose)
{
    previewAndFill();
    fillAll.showResult({{0, FillRowOutcome::Filled}}, FillReport{{FillRowOutcome::Filled}, std::nullopt});
    fillAll.state().filled = 1;
    fillAll.present(twoRows(), 0.5);
    EXPECT_EQ(fillAll.state().filled, 0);
    EXPECT_TRUE(fillAll.state().outcomes.isEmpty());
    scheduler.advance(2000);
    EXPECT_EQ(fillAll.state().phase, FillAllPhase::preview);
    EXPECT_FALSE(monitor.reportsPresses());
}

TEST_F(FillAllControllerTest, ResultAfterCloseIsDropped)
{
    previewAndFill();
    fillAll.hide();
    fillAll.showResult({}, FillReport{});
    EXPECT_EQ(fillAll.state().phase, FillAllPhase::hidden);
}

TEST_F(FillAllControllerTest, BeginHoldsEnumeratingUntilTheModelIsPresented)
{
    std::function<void(FillAllModel)> finish;
    fillAll.begin([&](auto done) { finish = std::move(done); },
        [this](const FillAllModel& model) { fillAll.present(model, 0.5); });
    EXPECT_TRUE(fillAll.isEnumerating());
    finish(twoRows());
    EXPECT_FALSE(fillAll.isEnumerating());
    EXPECT_EQ(fillAll.state().phase, FillAllPhase::preview);
}

} // namespace
