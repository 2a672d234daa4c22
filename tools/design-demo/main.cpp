// Renders the design system offscreen into PNG files a reviewer can open:
//   type-specimen.png   the five faces, the type scale, aligned tabular digits, glyph fallback
//   mark.png            the mark at tighten 0, 3 and 30 in every style, the 64-point tile, tray marks
//   panel-surfaces.png  translucent and opaque panel surfaces, light and dark, over a busy backdrop
//   symbols.png         every mapped symbol, light and dark
//   tokens.png          the colour tokens under the four appearances
//   glass.png           the glass surface at 0.5 and 1, blurred and not, over light and dark backdrops;
//                       key caps, arrow caps and the notch outline
// Usage: QT_QPA_PLATFORM=offscreen gloamer_design_demo [output folder]  (default: ./design-renders)

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/ClipboardPanelSurface.h"
#include "design/GlassPanel.h"
#include "design/GloamerMark.h"
#include "design/Keycaps.h"
#include "design/NotchShape.h"
#include "design/Palette.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "design/TypeScale.h"
#include "hotkeys/KeyChord.h"

using namespace gloamer;

namespace {

// The demo's one font library, over the fonts the build stages beside it.
FontLibrary& fonts()
{
    static FontLibrary library(
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); });
    return library;
}

constexpr qreal kScale = 2; // renders at 2x for a crisp review

struct Canvas {
    QImage image;
    QPainter painter;
    Canvas(int width, int height, const QColor& background)
        : image(int(width * kScale), int(height * kScale), QImage::Format_ARGB32_Premultiplied)
    {
        image.setDevicePixelRatio(kScale);
        image.fill(background);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
    }
    bool save(const QString& path)
    {
        painter.end();
        return image.save(path);
    }
};

void text(QPainter& p, const QPointF& at, const QFont& font, const QColor& color, const QString& s)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(at, s);
}

void rightAligned(QPainter& p, double right, double baseline, const QFont& font, const QColor& color, const QString& s)
{
    const double width = QFontMetricsF(font).horizontalAdvance(s);
    text(p, QPointF(right - width, baseline), font, color, s);
}

bool typeSpecimen(const QString& path)
{
    Canvas c(980, 950, QColor("#f6f6fa"));
    QPainter& p = c.painter;
    const AppearanceState light;
    const QColor ink = Semantic::textPrimary.color(light);
    const QColor muted = Semantic::textSecondary.color(light);
    const QFont label = fonts().ui(11, FontWeight::medium);

    double y = 40;
    text(p, {32, y}, fonts().ui(20, FontWeight::semibold), ink, "Type specimen — shipped faces");
    y += 34;
    struct Face {
        const char* name;
        QFont font;
    };
    const Face faces[] = {
        {"Geist-Regular", fonts().ui(22, FontWeight::regular)},
        {"Geist-Medium", fonts().ui(22, FontWeight::medium)},
        {"Geist-SemiBold", fonts().ui(22, FontWeight::semibold)},
        {"GeistMono-Regular", fonts().mono(20, FontWeight::regular)},
        {"GeistMono-SemiBold", fonts().mono(20, FontWeight::semibold)},
    };
    for (const Face& f : faces) {
        text(p, {32, y + 14}, label, muted, f.name);
        text(p, {200, y + 16}, f.font, ink, "Sphinx of black quartz, judge my vow 0123456789");
        y += 40;
    }

    y += 16;
    text(p, {32, y}, fonts().ui(13, FontWeight::semibold), ink,
        "Digits: proportional (left) and tabular (right), right-aligned columns");
    y += 10;
    const QString numbers[] = {"1,111.11", "8,808.08", "1,234.50", "10,000.00", "711.17", "41.41"};
    const QFont prop = fonts().ui(15, FontWeight::regular, false);
    const QFont tab = fonts().ui(15, FontWeight::regular, true);
    const QFont tabMedium = fonts().ui(15, FontWeight::medium, true);
    const QFont tabSemi = fonts().ui(15, FontWeight::semibold, true);
    double rowY = y + 26;
    p.setPen(QPen(Semantic::separator.color(light), 1));
    p.drawLine(QPointF(230, y + 8), QPointF(230, y + 8 + 6 * 24));
    p.drawLine(QPointF(430, y + 8), QPointF(430, y + 8 + 6 * 24));
    p.drawLine(QPointF(630, y + 8), QPointF(630, y + 8 + 6 * 24));
    p.drawLine(QPointF(830, y + 8), QPointF(830, y + 8 + 6 * 24));
    for (const QString& n : numbers) {
        rightAligned(p, 230, rowY, prop, ink, n);
        rightAligned(p, 430, rowY, tab, ink, n);
        rightAligned(p, 630, rowY, tabMedium, ink, n);
        rightAligned(p, 830, rowY, tabSemi, ink, n);
        rowY += 24;
    }
    text(p, {110, rowY + 4}, label, muted, "regular, proportional");
    text(p, {330, rowY + 4}, label, muted, "regular, tabular");
    text(p, {530, rowY + 4}, label, muted, "medium, tabular");
    text(p, {730, rowY + 4}, label, muted, "semibold, tabular");
    y = rowY + 40;

    text(p, {32, y}, fonts().ui(13, FontWeight::semibold), ink, "Type scale");
    y += 26;
    for (const auto& style : TypeScale::styles()) {
        const auto which = TypeScale::Style(&style - TypeScale::styles().data());
        const QString name = QString::fromLatin1(style.name.data(), qsizetype(style.name.size()));
        text(p, {32, y}, label, muted, QStringLiteral("%1 · %2").arg(name).arg(style.size));
        text(p, {220, y}, TypeScale::font(fonts(), which), ink, "Clipboard history 1,234 items · 09:41");
        y += 28;
    }

    y += 10;
    text(p, {32, y}, fonts().ui(13, FontWeight::semibold), ink, "Glyphs the faces lack fall back to a system font");
    y += 30;
    text(p, {32, y}, fonts().ui(18, FontWeight::regular), ink,
        QString::fromUtf8("⌘D  ⇧⌘V  ⋯  → ← ↑ ↓  ⏎  ⌫  “quotes” — …"));
    return c.save(path);
}

bool markSheet(const QString& path)
{
    Canvas c(900, 560, QColor("#2a2a33"));
    QPainter& p = c.painter;
    const QFont label = fonts().ui(11, FontWeight::medium);
    const QColor onDark = Palette::textSecondary.color();

    // Light half for the on-light style and the light tray.
    p.fillRect(QRectF(450, 0, 450, 560), QColor("#f3f3f6"));

    const double tightens[] = {0, 3, 30};
    for (int i = 0; i < 3; ++i) {
        const double x = 30 + i * 140;
        GloamerMark::paint(p, QRectF(x, 40, 120, 120), GloamerMark::Style::color, tightens[i]);
        text(p, {x, 180}, label, onDark, QStringLiteral("color, tighten %1").arg(tightens[i]));
        GloamerMark::paint(p, QRectF(x, 210, 120, 120), GloamerMark::Style::monochrome, tightens[i], QColor("#f4f4f8"));
        text(p, {x, 350}, label, onDark, QStringLiteral("monochrome, tighten %1").arg(tightens[i]));

        const double lx = 480 + i * 140;
        GloamerMark::paint(p, QRectF(lx, 40, 120, 120), GloamerMark::Style::colorOnLight, tightens[i]);
        text(p, {lx, 180}, label, QColor("#3c3c43"), QStringLiteral("colorOnLight, tighten %1").arg(tightens[i]));
    }

    // The 64-point tile on both grounds.
    GloamerIconTile::paint(p, QRectF(30, 400, 64, 64));
    text(p, {30, 490}, label, onDark, "icon tile, 64 pt");
    GloamerIconTile::paint(p, QRectF(480, 210, 64, 64));
    text(p, {480, 300}, label, QColor("#3c3c43"), "icon tile, 64 pt");

    // Tray marks at their real size and enlarged 4x (nearest neighbour, to show the pixels).
    for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        const bool dark = scheme == ColorScheme::dark;
        const double x = dark ? 160 : 610;
        const QColor ink = dark ? onDark : QColor("#3c3c43");
        const QImage tray = GloamerMark::trayImage(18, scheme);
        p.drawImage(QPointF(x, 400), tray);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(x + 40, 400, 72, 72), tray);
        p.restore();
        text(p, {x, 490}, label, ink,
            QStringLiteral("tray mark 18 px, tighten 3, %1 tray").arg(dark ? "dark" : "light"));
    }
    return c.save(path);
}

void backdrop(QPainter& p, const QRectF& r)
{
    p.save();
    p.setClipRect(r);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor("#ff6482"));
    g.setColorAt(0.5, QColor("#ffd60a"));
    g.setColorAt(1, QColor("#5e9eff"));
    p.fillRect(r, g);
    p.setPen(QPen(QColor(0, 0, 0, 90), 3));
    for (double x = r.left(); x < r.right(); x += 28)
        p.drawLine(QPointF(x, r.top()), QPointF(x + 60, r.bottom()));
    text(p, r.topLeft() + QPointF(14, 28), fonts().ui(20, FontWeight::semibold), Qt::black, "desktop behind the panel");
    p.restore();
}

bool panelSurfaces(const QString& path)
{
    Canvas c(1000, 660, QColor("#808080"));
    QPainter& p = c.painter;
    struct Case {
        const char* title;
        AppearanceState appearance;
    };
    const Case cases[] = {
        {"light, translucent (setting 0.5 → tint 0.7633)", AppearanceState{}},
        {"dark, translucent (setting 0.5 → tint 0.7633)", AppearanceState{ColorScheme::dark}},
        {"light, reduce transparency → opaque", AppearanceState{ColorScheme::light, false, true}},
        {"dark, reduce transparency → opaque", AppearanceState{ColorScheme::dark, false, true}},
        {"light, increased contrast → tint 0.95", AppearanceState{ColorScheme::light, true}},
        {"dark, increased contrast → tint 0.95", AppearanceState{ColorScheme::dark, true}},
    };
    for (int i = 0; i < 6; ++i) {
        const QRectF cell(20 + (i % 2) * 490, 20 + (i / 2) * 210, 470, 200);
        backdrop(p, cell);
        const QRectF panel = cell.adjusted(40, 50, -40, -20);
        const auto surface = ClipboardPanelSurface::forSetting(0.5, cases[i].appearance);
        surface.paint(p, panel, cases[i].appearance);
        text(p, panel.topLeft() + QPointF(20, 34), fonts().ui(13, FontWeight::semibold),
            Semantic::textPrimary.color(cases[i].appearance), QString::fromUtf8(cases[i].title));
        text(p, panel.topLeft() + QPointF(20, 58), fonts().ui(11, FontWeight::regular),
            Semantic::textSecondary.color(cases[i].appearance),
            "24 pt continuous corners, 1 pt edge inside the outline");
    }
    return c.save(path);
}

bool symbolSheet(const QString& path)
{
    const auto mapping = Symbols::mapping();
    const int columns = 6;
    const int rows = int((mapping.size() + columns - 1) / columns);
    const int cellW = 160, cellH = 64;
    Canvas c(columns * cellW * 2 + 20, rows * cellH + 20, QColor("#f3f3f6"));
    QPainter& p = c.painter;
    const double half = columns * cellW + 10;
    p.fillRect(QRectF(half, 0, half + 10, rows * cellH + 20), QColor("#1c1c23"));
    for (std::size_t i = 0; i < mapping.size(); ++i) {
        const QString name = QString::fromLatin1(mapping[i].symbol.data(), qsizetype(mapping[i].symbol.size()));
        for (bool dark : {false, true}) {
            const AppearanceState a{dark ? ColorScheme::dark : ColorScheme::light};
            const double x = (dark ? half : 0) + 10 + double(i % columns) * cellW;
            const double y = 10 + double(i / columns) * cellH;
            Symbols::paint(p, QRectF(x + 56, y + 6, 24, 24), name, Semantic::textPrimary.color(a));
            const QFont f = fonts().ui(10, FontWeight::regular);
            const double w = QFontMetricsF(f).horizontalAdvance(name);
            text(p, {x + 68 - w / 2, y + 48}, f, Semantic::textSecondary.color(a), name);
        }
    }
    return c.save(path);
}

bool tokenSheet(const QString& path)
{
    const auto& tokens = Semantic::allTokens();
    const int rowH = 22;
    Canvas c(760, int(tokens.size()) * rowH + 60, QColor("#ffffff"));
    QPainter& p = c.painter;
    const AppearanceState appearances[]
        = {{}, {ColorScheme::dark}, {ColorScheme::light, true}, {ColorScheme::dark, true}};
    const char* titles[] = {"light", "dark", "light + contrast", "dark + contrast"};
    const QFont label = fonts().ui(11, FontWeight::regular);
    for (int a = 0; a < 4; ++a) {
        const double x = 200 + a * 140;
        const AppearanceState& app = appearances[a];
        p.fillRect(QRectF(x, 0, 140, c.image.height()), Semantic::windowBackground.color(app));
        text(p, {x + 10, 30}, fonts().ui(11, FontWeight::semibold), Semantic::textPrimary.color(app), titles[a]);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const double y = 44 + double(i) * rowH;
            const QRectF swatch(x + 10, y, 120, rowH - 4);
            p.fillRect(swatch, tokens[i].token->color(app));
            // Outlined, so a token equal to the column's own background still shows its place.
            p.setPen(QPen(QColor(128, 128, 128, 110), 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(swatch);
        }
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QString name = QString::fromLatin1(tokens[i].name.data(), qsizetype(tokens[i].name.size()));
        text(p, {12, 44 + double(i) * rowH + 13}, label, Qt::black, name);
    }
    return c.save(path);
}

} // namespace

bool glassSheet(const QString& path)
{
    Canvas c(1000, 760, QColor("#808080"));
    QPainter& p = c.painter;
    struct Case {
        const char* title;
        GlassPanel glass;
    };
    const Case cases[] = {
        {"0.5, blurred (tint 0.7633)", {0.5, true}},
        {"1.0, blurred (tint 0.95)", {1.0, true}},
        {"0.5, not blurred", {0.5, false}},
        {"1.0, not blurred", {1.0, false}},
    };
    for (int i = 0; i < 8; ++i) {
        const bool dark = i >= 4;
        const QRectF cell(20 + (i % 2) * 490, 20 + (i / 2) * 150, 470, 140);
        if (dark)
            p.fillRect(cell, QColor("#15151a"));
        else
            p.fillRect(cell, QColor("#f4f4f8"));
        backdrop(p, cell.adjusted(0, 0, -cell.width() / 2, 0));
        const Case& k = cases[i % 4];
        const QRectF panel = cell.adjusted(30, 30, -30, -16);
        k.glass.paintFill(p, panel);
        text(p, panel.topLeft() + QPointF(20, 30), fonts().ui(13, FontWeight::semibold), Palette::textPrimary.color(),
            QString::fromUtf8(k.title) + (dark ? " · dark" : " · light"));
        text(p, panel.topLeft() + QPointF(20, 52), fonts().ui(12.5, FontWeight::regular),
            Palette::textSecondary.color(), "Secondary text at 12.5 points");
        Keycaps::paint(p, fonts(), KeyChord{9, KeyChord::shift | KeyChord::command}.displayWords(),
            panel.topLeft() + QPointF(20, 62));
        GlassPanel::paintEdge(p, panel);
    }
    const QRectF strip(20, 620, 960, 120);
    p.fillRect(strip, QColor("#d8d8e0"));
    const NotchShape notch{10, 20};
    const QRectF island(80, 620, 420, 90);
    p.fillPath(notch.path(island), Qt::black);
    Keycaps::paintArrow(p, fonts(), QPointF(104, 660), Keycaps::Arrow::left, true);
    text(p, QPointF(140, 675), fonts().ui(15, FontWeight::medium), Qt::white, "jolene@example.com");
    Keycaps::paint(p, fonts(), {"Shift", "Super", "V"}, QPointF(320, 660));
    Keycaps::paintArrow(p, fonts(), QPointF(450, 660), Keycaps::Arrow::right, false);
    p.fillPath(notch.path(QRectF(600, 620, 190, 32)), Qt::black);
    p.fillPath(NotchShape{8, 12}.path(QRectF(820, 620, 140, 28)), Qt::black);
    return c.save(path);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("design-renders");
    if (!QDir().mkpath(out)) {
        QTextStream(stderr) << "cannot create " << out << "\n";
        return 1;
    }
    const QDir dir(out);
    bool ok = true;
    ok &= typeSpecimen(dir.filePath("type-specimen.png"));
    ok &= markSheet(dir.filePath("mark.png"));
    ok &= panelSurfaces(dir.filePath("panel-surfaces.png"));
    ok &= symbolSheet(dir.filePath("symbols.png"));
    ok &= tokenSheet(dir.filePath("tokens.png"));
    ok &= glassSheet(dir.filePath("glass.png"));

    QTextStream err(stderr);
    for (const auto& entry : DebugLog::shared().entries())
        err << "log: [" << entry.category << "] " << entry.message << "\n";
    err << (ok ? "wrote " : "FAILED writing ") << QDir(out).absolutePath() << "\n";
    return ok ? 0 : 1;
}
