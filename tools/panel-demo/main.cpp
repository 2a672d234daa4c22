// Renders the clipboard panel offscreen into PNG files a reviewer can open:
//   cards-light.png, cards-dark.png   a card per render type and state (resting, hovered, selected)
//   suggestion.png                    the suggestion card, light and dark
//   panel-<light|dark>-<translucent|opaque>.png   the whole panel over a busy backdrop
//   empty-<reason>.png                the empty states
//   editor-<light|dark>.png           a card open in the inline editor, with a title and tags
//   preview.png                       an image clip's preview over the panel
// Usage: QT_QPA_PLATFORM=offscreen gloamer_panel_demo [output folder]  (default: ./panel-renders)

#include <QApplication>
#include <QElapsedTimer>
//   header-<light|dark>.png           the header row in its states, the folder strip's pills, the tag
//                                     picker, the accessibility help and the three folder alerts
// Usage: QT_QPA_PLATFORM=offscreen gloamer_panel_demo [output folder]  (default: ./panel-renders)

#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/ClipboardPanelSurface.h"
#include "panel/CardPaintCache.h"
#include "panel/CardRow.h"
#include "panel/ClipCardView.h"
#include "panel/SearchFieldView.h"
#include "panel/SymbolButton.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/ImagePreviewOverlay.h"
#include "panel/FolderStrip.h"
#include "panel/HeaderBar.h"
#include "panel/Popover.h"
#include "panel/TagPickerPopover.h"
#include "design/TextAlert.h"
#include "panel/PanelActions.h"
#include "panel/SuggestionSource.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedScheduler.h"
#include "rules/Categorizer.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

using namespace gloamer;

namespace {

constexpr qreal kScale = 2;

// The demo's font library, over the fonts the build stages beside it.
FontLibrary& fonts()
{
    static FontLibrary library(
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); });
    return library;
}

class DemoSuggestions : public SuggestionSource {
public:
    std::optional<QString> currentSuggestion() const override { return value; }
    std::optional<QString> currentSuggestionFieldName() const override { return field; }
    std::optional<QString> value;
    std::optional<QString> field;
};

QImage photo()
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor("#5ea8ff"));
    sky.setColorAt(1, QColor("#ffd2a1"));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor("#2f7d4f"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-80, 200, 400, 240));
    p.drawEllipse(QRectF(200, 220, 420, 220));
    p.setBrush(QColor("#fff3b0"));
    p.drawEllipse(QRectF(360, 40, 60, 60));
    return image;
}

QImage render(QWidget& widget, const QColor& background)
{
    QImage image((widget.size() * kScale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void backdrop(QPainter& p, const QRectF& rect, bool dark)
{
    p.save();
    p.setClipRect(rect);
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, dark ? QColor("#20304a") : QColor("#f7c59f"));
    g.setColorAt(0.5, dark ? QColor("#4b2a4f") : QColor("#a0d2eb"));
    g.setColorAt(1, dark ? QColor("#12452f") : QColor("#e5eaf5"));
    p.fillRect(rect, g);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 50), 3));
    for (int x = -400; x < rect.width(); x += 40)
        p.drawLine(QPointF(x, rect.bottom()), QPointF(x + 400, rect.top()));
    p.restore();
}

struct World {
    QTemporaryDir dir;
    SimulatedScheduler scheduler{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    InMemoryDefaultsDomain defaults;
    SettingsStore settings{defaults, [](const QString&) { return true; }};
    StoreWriter writer;
    ClipImageStore images{dir.filePath("images")};
    ClipStore store{dir.filePath("history.json"), scheduler, images, writer};
    TagStore tags{dir.filePath("tags.json"), writer};
    FolderStore folders{dir.filePath("folders.json"), scheduler, writer};
    NotificationCenter notifications;
    SimulatedAppearance appearance;
    SimulatedAccessibilityTrust trust{true};
    PanelActions actions;
    DemoSuggestions suggestions;
    QString photoName = images.save(*ClipImageStore::pngData(photo())).value_or(QString());

    PanelEnvironment environment()
    {
        PanelEnvironment env;
        env.store = &store;
        env.tagStore = &tags;
        env.folderStore = &folders;
        env.settings = &settings;
        env.images = &images;
        env.fonts = &fonts();
        env.scheduler = &scheduler;
        env.notifications = &notifications;
        env.appearance = &appearance;
        env.accessibilityTrust = &trust;
        env.actions = &actions;
        env.suggestions = &suggestions;
        env.magicPasteChord = [] { return QStringLiteral("Ctrl+Alt+V"); };
        return env;
    }

    ClipItem classified(const QString& text, const QString& app, int minutesAgo)
    {
        ClipItem item = Categorizer::classify(text, app, std::nullopt);
        item.id = QUuid::createUuid();
        item.date = scheduler.now().addSecs(-60 * minutesAgo);
        return item;
    }
};

struct Sample {
    QString name;
    ClipItem item;
    bool reveal = false;
};

QList<Sample> samples(World& w, const Tag& work, const Tag& home)
{
    QList<Sample> out;
    ClipItem chips
        = w.classified("Meeting notes: ship the panel on Thursday, then review the card faces together.", "Notes", 3);
    chips.tagIDs = {work.id, home.id};
    out.append({"text with chips", chips});
    out.append({"link with path", w.classified("https://github.com/brackenloft/gloamer/pull/42", "Firefox", 12)});
    ClipItem titled = w.classified("https://example.com", "Firefox", 70);
    titled.linkTitle = QStringLiteral("Example Domain");
    titled.linkHost = QStringLiteral("example.com");
    out.append({"link without path", titled});
    out.append({"short code", w.classified("123456", "Messages", 0)});
    out.append({"phone", w.classified("+44 20 7946 0958", "Contacts", 200)});
    out.append({"email", w.classified("ada.lovelace@example.com", "Mail", 1500)});
    out.append({"command", w.classified("git rebase -i HEAD~3 && git push --force-with-lease", "Terminal", 5)});
    out.append({"address", w.classified("221B Baker Street\nLondon NW1 6XE\nUnited Kingdom", "Maps", 3000)});
    ClipItem secret = w.classified("ghp_R2D2c3poBB8xWingYodaLuke1234567890ab", "Terminal", 1);
    out.append({"masked hidden", secret});
    out.append({"masked revealed", secret, true});
    ClipItem image = w.classified("img:1:ff", "Screenshot", 8);
    image.renderType = RenderType::image;
    image.label = QStringLiteral("Image");
    image.imageFileName = w.photoName;
    out.append({"image", image});
    ClipItem missing = image;
    missing.id = QUuid::createUuid();
    missing.imageFileName = QStringLiteral("gone.png");
    out.append({"missing image", missing});
    ClipItem tile = w.classified("Letter tile: an app without an icon", "Quill", 40);
    tile.sourceBundleID = QStringLiteral("org.example.quill");
    out.append({"letter tile", tile});
    ClipItem custom = w.classified("A plain clip the user gave a title", "Notes", 90);
    custom.customLabel = QStringLiteral("Custom title");
    out.append({"custom title", custom});
    return out;
}

void renderCards(World& w, const QString& out, bool dark)
{
    w.appearance.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
    const Tag work = w.tags.tags().value(0);
    const Tag home = w.tags.tags().value(1);
    const QList<Sample> all = samples(w, work, home);
    CardPaintCache cache(&w.appearance);
    const CardContext context{&w.appearance, &w.scheduler, &cache,
        [&w](const QString& name, const QSize& pixels, Qt::AspectRatioMode mode) {
            return w.images.image(name, pixels, mode);
        },
        nullptr, &fonts()};
    const double cell = ClipCardView::side + 2 * ClipCardView::margin;
    const int states = 3;
    const double labelHeight = 18;
    QImage sheet(QSize(int(states * cell * kScale), int(all.size() * (cell + labelHeight) * kScale)),
        QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kScale);
    QPainter p(&sheet);
    backdrop(p, QRectF(0, 0, states * cell, all.size() * (cell + labelHeight)), dark);
    const QStringList stateNames{"resting", "hovered", "selected"};
    for (qsizetype row = 0; row < all.size(); ++row) {
        for (int state = 0; state < states; ++state) {
            ClipCardView card(context);
            ClipCardView::Input input;
            input.item = all[row].item;
            input.revealSecrets = all[row].reveal;
            input.allTags = w.tags.tags();
            input.selected = state == 2;
            if (row == 0)
                input.folder = ClipCardFace::FolderMark{"Work stuff", "bf5af2"};
            ClipCardView::Callbacks callbacks;
            callbacks.onChipTap = [](const Tag&) {};
            card.setInput(input, callbacks);
            if (state == 1) {
                card.setHovering(true);
                card.setInput(input, callbacks);
            }
            const QImage image = render(card, Qt::transparent);
            const QPointF at(state * cell, row * (cell + labelHeight) + labelHeight);
            p.drawImage(QRectF(at, QSizeF(cell, cell)), image);
            p.setPen(dark ? Qt::white : Qt::black);
            p.setFont(fonts().ui(11, FontWeight::semibold));
            p.drawText(QPointF(at.x() + 8, at.y() - 4), all[row].name + " - " + stateNames[state]);
        }
    }
    p.end();
    sheet.save(out + (dark ? "/cards-dark.png" : "/cards-light.png"));
}

void renderSuggestion(World& w, const QString& out)
{
    const double cell = ClipCardView::side + 2 * ClipCardView::margin;
    QImage sheet(QSize(int(4 * cell * kScale), int(cell * kScale)), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kScale);
    QPainter p(&sheet);
    for (int i = 0; i < 4; ++i) {
        const bool dark = i >= 2;
        w.appearance.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        backdrop(p, QRectF(i * cell, 0, cell, cell), dark);
        CardPaintCache cache(&w.appearance);
        ClipCardView card({&w.appearance, &w.scheduler, &cache, {}, nullptr, &fonts()});
        ClipCardView::Input input;
        input.item = w.classified("ada.lovelace@example.com", QString(), 0);
        input.isSuggestion = true;
        input.suggestionFieldName = QStringLiteral(" Email ");
        input.pasteChord = i % 2 == 0 ? w.environment().magicPasteChord() : QString();
        input.selected = i % 2 == 1;
        card.setInput(input, {});
        p.drawImage(QRectF(i * cell, 0, cell, cell), render(card, Qt::transparent));
    }
    p.end();
    sheet.save(out + "/suggestion.png");
}

void renderPanel(World& w, ClipboardView& view, const QString& path, bool dark)
{
    w.appearance.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
    view.setFixedSize(1100, 318);
    view.show();
    QApplication::processEvents();
    w.scheduler.runDue();
    // Let the row's scrolling and the preview's fade come to rest.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600)
        QApplication::processEvents();
    QImage image(QSize(int((view.width() + 40) * kScale), int((view.height() + 40) * kScale)),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    QPainter p(&image);
    backdrop(p, QRectF(0, 0, view.width() + 40, view.height() + 40), dark);
    view.render(&p, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
    p.end();
    image.save(path);
}

// One labelled strip of a sheet.
struct Sheet {
    QImage image;
    QPainter painter;
    double y = 0;
    double width;
    bool dark;

    Sheet(double w, double h, bool isDark)
        : image(QSize(int(w * kScale), int(h * kScale)), QImage::Format_ARGB32_Premultiplied), width(w), dark(isDark)
    {
        image.setDevicePixelRatio(kScale);
        painter.begin(&image);
        backdrop(painter, QRectF(0, 0, w, h), dark);
    }

    void add(const QString& label, const QPixmap& picture)
    {
        painter.setPen(dark ? Qt::white : Qt::black);
        painter.setFont(fonts().ui(11, FontWeight::semibold));
        painter.drawText(QPointF(12, y + 14), label);
        y += 20;
        painter.drawPixmap(QPointF(12, y), picture);
        y += picture.deviceIndependentSize().height() + 14;
    }
};

// The panel's surface behind a header, so it reads as it does on screen.
QPixmap onSurface(World& w, QWidget& widget)
{
    const QPixmap front = widget.grab();
    QPixmap out(front.size());
    out.setDevicePixelRatio(front.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    ClipboardPanelSurfaceWidget surface(&w.appearance);
    surface.resize(widget.size());
    p.drawPixmap(0, 0, surface.grab());
    p.drawPixmap(0, 0, front);
    return out;
}

void renderHeader(World& w, const QString& out, bool dark)
{
    w.appearance.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
    const double width = 1100;
    Sheet sheet(width + 24, 1500, dark);
    ClipboardView view(w.environment());
    view.setFixedSize(int(width), 318);
    view.show();
    QApplication::processEvents();
    ClipboardViewModel& model = view.model();
    HeaderBar& header = *view.header();
    // Lets the header's own animations (highlights, fades, scrolling) run to their end.
    const auto settle = [] {
        for (int i = 0; i < 30; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
    };
    const auto shot = [&](const QString& label) {
        settle();
        sheet.add(label, onSurface(w, header));
    };
    shot("no token");
    const QList<Tag> tags = w.tags.tags();
    model.setSelectedTagIDs({tags[0].id, tags[1].id, tags[2].id});
    model.setMatchMode(MatchMode::all);
    shot("three tokens, All");
    model.setSelectedTagIDs({});
    model.setSearchText(QStringLiteral("invoice"));
    header.searchFieldView()->clearButton()->setRevealed(1);
    shot("text with the clear button");
    model.setSearchText({});

    // The folder strip: an active pill, a drop target and a dragged pill.
    const QList<Folder> folders = w.folders.folders();
    FolderStrip& strip = *header.folderStrip();
    model.selectFolder(folders[0]);
    strip.pillTargeted(folders[2].id, true);
    settle();
    const QPointF start = strip.folderFrames().value(folders[1].id).center();
    strip.reorderChanged(folders[1].id, start.x(), start.x() + 125);
    QApplication::processEvents();
    shot("strip: Work active, Receipts a drop target, Recipes dragged");
    strip.grab().save(out + (dark ? "/header-strip-dark.png" : "/header-strip-light.png"));
    strip.reorderCancelled();
    strip.pillTargeted(folders[2].id, false);
    model.selectFolder(std::nullopt);

    // Without the permission: the warning, and its help.
    w.trust.setTrusted(false);
    shot("accessibility warning");
    header.setShowAccessibilityHelp(true);
    QApplication::processEvents();
    if (Popover* help = header.accessibilityHelpPopover())
        sheet.add("accessibility help", help->grab());
    header.setShowAccessibilityHelp(false);
    w.trust.setTrusted(true);

    w.notifications.post(AppNotification::storeSaveFailed);
    header.saveWarning()->setRevealed(1);
    shot("save warning");

    // The tag picker: selections, the literal-search row, no tags at all.
    model.setSelectedTagIDs({tags[1].id, tags[3].id});
    model.setShowTagPicker(true);
    QApplication::processEvents();
    QPixmap pickers(QSize(int(3 * 260 * kScale), int(420 * kScale)));
    pickers.setDevicePixelRatio(kScale);
    pickers.fill(Qt::transparent);
    {
        QPainter p(&pickers);
        if (Popover* picker = header.tagPickerPopover())
            p.drawPixmap(0, 0, picker->grab());
        if (TagPickerPopover* content = header.tagPicker()) {
            content->filterField()->setText(QStringLiteral("  my notes "));
            QApplication::processEvents();
            p.drawPixmap(260, 0, header.tagPickerPopover()->grab());
        }
        model.setShowTagPicker(false);
        auto* empty = new TagPickerPopover({&w.appearance, &fonts(), nullptr, nullptr});
        Popover bare(empty, &header, {&w.appearance, &fonts(), nullptr, nullptr});
        bare.adjustSize();
        bare.show();
        QApplication::processEvents();
        p.drawPixmap(520, 0, bare.grab());
        bare.hide();
    }
    sheet.add("tag picker: with selections; no match (literal search); no tags", pickers);
    model.setSelectedTagIDs({});

    // The three alerts.
    QPixmap alerts(QSize(int(3 * 360 * kScale), int(200 * kScale)));
    alerts.setDevicePixelRatio(kScale);
    alerts.fill(Qt::transparent);
    {
        QPainter p(&alerts);
        int x = 0;
        const auto take = [&] {
            QApplication::processEvents();
            if (TextAlert* alert = header.currentAlert()) {
                p.drawPixmap(x, 0, alert->grab());
                alert->close();
            }
            x += 360;
        };
        header.openNewFolderAlert();
        take();
        header.openRenameAlert(folders[1]);
        take();
        header.openDeleteAlert(w.folders.folders()[0]);
        take();
    }
    sheet.add("alerts: New Folder, Rename Folder, Delete", alerts);
    sheet.painter.end();
    sheet.image.copy(0, 0, sheet.image.width(), int(std::min(sheet.y + 10, 1500.0) * kScale))
        .save(out + (dark ? "/header-dark.png" : "/header-light.png"));
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets then paint (and cache) at the ratio the PNGs are written at.
    qputenv("QT_SCALE_FACTOR", "2");
    AppPaths::setRunningTests(true);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("panel-renders");
    QDir().mkpath(out);

    World w;
    w.tags.add("Work", "5e9eff");
    w.tags.add("Home", "ff6482");
    renderCards(w, out, false);
    renderCards(w, out, true);
    renderSuggestion(w, out);

    for (const Sample& s : samples(w, w.tags.tags()[0], w.tags.tags()[1]))
        if (!s.reveal)
            w.store.add(s.item);
    w.suggestions.value = QStringLiteral("ada.lovelace@example.com");
    w.suggestions.field = QStringLiteral("Email");
    for (bool dark : {false, true}) {
        for (double opacity : {0.5, -1.0}) {
            AppearanceState state;
            state.colorScheme = dark ? ColorScheme::dark : ColorScheme::light;
            state.reduceTransparency = opacity < 0;
            w.appearance.setState(state);
            ClipboardView view(w.environment());
            renderPanel(w, view,
                out
                    + QStringLiteral("/panel-%1-%2.png")
                          .arg(dark ? "dark" : "light", opacity < 0 ? "opaque" : "translucent"),
                dark);
        }
    }
    w.appearance.setState({});
    w.suggestions.value.reset();
    for (bool dark : {false, true}) {
        ClipboardView view(w.environment());
        view.setFixedSize(1100, 318);
        view.show();
        QApplication::processEvents();
        ClipboardViewModel& model = view.model();
        // The text clip with tags, given a title.
        QUuid chips;
        for (const ClipItem& item : model.filteredItems())
            if (item.content.toString().startsWith(QStringLiteral("Meeting notes")))
                chips = item.id;
        w.store.update(chips, [](ClipItem& item) { item.customLabel = QStringLiteral("Thursday plan"); });
        model.setSelectedID(chips);
        model.beginEditSelected();
        renderPanel(w, view, out + QStringLiteral("/editor-%1.png").arg(dark ? "dark" : "light"), dark);
        model.setEditingID(std::nullopt);
    }
    {
        ClipboardView view(w.environment());
        view.setFixedSize(1100, 318);
        view.show();
        QApplication::processEvents();
        for (const ClipItem& item : view.model().filteredItems())
            if (item.imageFileName == w.photoName)
                view.model().setSelectedID(item.id);
        view.model().spaceOnSelected();
        renderPanel(w, view, out + "/preview.png", false);
    }
    {
        w.tags.add("Receipts", "30d158");
        w.tags.add("Travel plans for the summer", "bf5af2");
        w.tags.add("bad colour", "zz");
        const Folder work = w.folders.add("Work", "5e9eff");
        w.folders.add("Recipes", "ff9f0a");
        w.folders.add("Receipts", "30d158");
        w.folders.add("A folder with a long name", "bf5af2");
        w.folders.add("Odd colour", "not-hex");
        w.folders.addItem(w.store.items().value(0), work.id);
        w.folders.addItem(w.store.items().value(1), work.id);
        renderHeader(w, out, false);
        renderHeader(w, out, true);
        w.appearance.setState({});
    }
    {
        ClipboardView view(w.environment());
        view.model().setSearchText(QStringLiteral("nothing matches this"));
        renderPanel(w, view, out + "/empty-no-matches.png", false);
        view.model().setSearchText({});
        view.model().createFolder(QStringLiteral("Empty folder"));
        renderPanel(w, view, out + "/empty-folder.png", false);
    }
    w.store.clear();
    {
        ClipboardView view(w.environment());
        renderPanel(w, view, out + "/empty-history.png", true);
    }
    return 0;
}
