// Renders the island and the Fill All panel offscreen into PNG files a reviewer can open:
//   island.png      one value; three with arrows; hovered with an action's label; typed prefix "Jo"; each
//                   with its glow, as under a compositing manager
//   fill-all.png    preview (disabled row, "has text", guess mark, "Partial list"), a message, filling,
//                   a result with an abort; each at opacity 0.5 and 1 over light and dark backdrops
// Usage: QT_QPA_PLATFORM=offscreen gloamer_notch_demo [output folder]  (default: ./notch-renders)

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "hotkeys/KeyChord.h"
#include "notch/FillAllState.h"
#include "notch/FillAllView.h"
#include "notch/IslandState.h"
#include "notch/NotchGeometry.h"
#include "notch/NotchIslandView.h"
#include "platform/sim/SimulatedScheduler.h"

using namespace gloamer;

namespace {

FontLibrary& fonts()
{
    static FontLibrary library(
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); });
    return library;
}

constexpr qreal kScale = 2;

void backdrop(QPainter& p, const QRectF& r, bool dark)
{
    p.fillRect(r, dark ? QColor("#1b1b21") : QColor("#eef0f5"));
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, dark ? QColor("#2b3550") : QColor("#ffd6e0"));
    g.setColorAt(1, dark ? QColor("#402a45") : QColor("#d6ecff"));
    p.fillRect(r.adjusted(0, 0, 0, -r.height() / 2), g);
    p.setPen(dark ? QColor("#9aa0b0") : QColor("#33363f"));
    p.setFont(fonts().ui(13, FontWeight::regular));
    for (int line = 0; line < int(r.height() / 22); ++line)
        p.drawText(QPointF(r.left() + 12, r.top() + 20 + line * 22), "Form field text behind the window · 0123456789");
}

void drawWidget(QPainter& p, QWidget& widget, const QPointF& at)
{
    QImage image(widget.size() * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    p.drawImage(at, image);
}

bool islandSheet(const QString& path)
{
    // The default magic-paste chord, Shift+Super+V.
    const QStringList chord = KeyChord{9, KeyChord::shift | KeyChord::command}.displayWords();
    const QStringList three{"Johnson", "jolene.hart@example.com", "Mary Jo"};
    struct Case {
        QStringList values;
        bool arrows;
        QString typed;
        bool hover;
    };
    const Case cases[] = {
        {{"jolene.hart@example.com"}, false, {}, false},
        {three, true, {}, false},
        {three, false, {}, true},
        {{"Johnson", "jolene.hart@example.com"}, false, "Jo", false},
    };
    QImage canvas(QSize(660, 4 * 250) * kScale, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(kScale);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    SimulatedScheduler scheduler;
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        const QRectF cell(0, i * 250, 660, 250);
        backdrop(p, cell, i % 2 == 1);
        IslandState state;
        NotchIslandView view(fonts(), scheduler, state);
        view.setReduceMotion(true);
        // As a compositing manager shows it.
        view.setGlowShown(true);
        view.resize(620, 240);
        const auto widths = NotchIslandLayout::layout(fonts(), c.values, chord, c.arrows);
        view.rebuild({NotchMetrics{32, 190}, chord, widths.valueZone, widths.total, c.arrows});
        state.withoutAnimation([&] {
            state.setCandidates(c.values);
            state.setIndex(c.values.size() > 1 && c.arrows ? 1 : 0);
            state.setArrowsLive(c.arrows);
            state.setTyped(c.typed);
            state.setExpanded(true);
            state.setContentShown(true);
        });
        if (c.hover) {
            view.setHovering(true);
            view.pointerOverAction(0, true);
            scheduler.advance(150);
        }
        // The top panel the island grows out of.
        p.fillRect(QRectF(cell.left(), cell.top(), cell.width(), 32), QColor("#2a2a30"));
        drawWidget(p, view, cell.topLeft() + QPointF(20, 0));
    }
    p.end();
    return canvas.save(path);
}

FillAllRow row(int id, QString label, QStringList candidates, FillAllRow::Tier tier, bool enabled, bool filled = false)
{
    FillAllRow r;
    r.id = id;
    r.label = std::move(label);
    r.candidates = std::move(candidates);
    r.tier = tier;
    r.enabled = enabled;
    r.alreadyFilled = filled;
    return r;
}

bool fillAllSheet(const QString& path)
{
    using T = FillAllRow::Tier;
    std::vector<FillAllRow> rows{
        row(0, "First name", {"Jolene", "Jo"}, T::Remembered, true),
        row(1, "Last name", {"Hart"}, T::Remembered, true, true),
        row(2, "Email", {"jolene.hart@example.com", "jo@example.org", "jh@example.net"}, T::Remembered, true),
        row(3, "Company", {"Bracken Loft Ltd"}, T::TitleGuess, false),
        row(4, "Phone", {}, T::NoValue, false),
    };
    struct Stage {
        const char* name;
        std::function<void(FillAllState&)> set;
    };
    const Stage stages[] = {
        {"preview",
            [&](FillAllState& s) {
                s.model = FillAllModel::make(rows, true);
                s.model.selection = 2;
                s.phase = FillAllPhase::preview;
            }},
        {"message",
            [&](FillAllState& s) {
                s.model = FillAllModel{
                    {row(0, "Search", {}, T::NotExamined, false)}, FillAllOutcome::nothingRemembered(3, 2), false, 0};
                s.phase = FillAllPhase::preview;
            }},
        {"filling",
            [&](FillAllState& s) {
                s.model = FillAllModel::make(rows, false);
                s.phase = FillAllPhase::filling;
                s.fillingRowID = 1;
                s.remaining = 1;
            }},
        {"result",
            [&](FillAllState& s) {
                s.model = FillAllModel::make(rows, false);
                s.phase = FillAllPhase::result;
                s.outcomes = {{0, FillRowOutcome::Filled}, {1, FillRowOutcome::AlreadyCorrect},
                    {2, FillRowOutcome::NotAttempted}};
                s.filled = 2;
                s.notAttempted = 1;
                s.abort = FillAbort::AppSwitched;
            }},
    };
    const double opacities[] = {0.5, 1.0};
    const double cellW = 520, cellH = 560;
    QImage canvas(QSize(int(cellW * 4), int(cellH * 4)) * kScale, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(kScale);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 4; ++s) {
        for (int v = 0; v < 4; ++v) {
            const bool dark = v % 2 == 1;
            const double opacity = opacities[v / 2];
            const QRectF cell(s * cellW, v * cellH, cellW, cellH);
            backdrop(p, cell, dark);
            FillAllState state;
            FillAllView view(fonts(), state);
            stages[s].set(state);
            view.setPanelOpacity(opacity);
            const double base = state.model.outcome.kind == FillAllOutcome::Kind::Rows
                ? 132.0
                : (state.model.rows.empty() ? 132.0 : 178.0);
            view.resize(480, int(std::clamp(base + 44.0 * double(state.model.rows.size()), 190.0, 520.0)));
            state.publish();
            drawWidget(p, view, cell.topLeft() + QPointF(20, 20));
            p.setPen(dark ? Qt::white : Qt::black);
            p.setFont(fonts().ui(11, FontWeight::semibold));
            p.drawText(cell.bottomLeft() + QPointF(20, -8),
                QString("%1 · opacity %2 · %3").arg(stages[s].name).arg(opacity).arg(dark ? "dark" : "light"));
        }
    }
    p.end();
    return canvas.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("notch-renders");
    if (!QDir().mkpath(out)) {
        QTextStream(stderr) << "cannot create " << out << "\n";
        return 1;
    }
    const QDir dir(out);
    bool ok = islandSheet(dir.filePath("island.png"));
    ok &= fillAllSheet(dir.filePath("fill-all.png"));
    QTextStream(stderr) << (ok ? "wrote " : "FAILED writing ") << dir.absolutePath() << "\n";
    return ok ? 0 : 1;
}
