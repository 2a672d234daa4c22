// Renders the settings window offscreen into PNG files a reviewer can open:
//   <pane>-<light|dark>.png        every pane and sub-page in the whole window
//   shortcuts-<state>-<scheme>.png the Shortcuts pane idle, recording, with a refusal, with a failed chord
//   privacy-menu-<scheme>.png      the Privacy pane with its "Add App..." menu open
//   confirm-<name>-<scheme>.png    each destructive question
//   kit-<scheme>.png               a gallery of the control kit
// Usage: QT_QPA_PLATFORM=offscreen gloamer_settings_demo [output folder]  (default: ./settings-renders)

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QStyle>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/AppPaths.h"
#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "design/Semantic.h"
#include "design/TextAlert.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "platform/sim/SimulatedKeyboardGrab.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedUpdateDriver.h"
#include "services/AppUpdater.h"
#include "settings/Confirmation.h"
#include "settings/DismissedFieldsPage.h"
#include "settings/HistorySettingsPane.h"
#include "settings/AutofillSettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/RememberedValuesPage.h"
#include "settings/SettingsListGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettingsPane.h"
#include "settings/StatusBadge.h"
#include "settings/TagsSettingsPage.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

using namespace gloamer;

namespace {

FontLibrary& fonts()
{
    static FontLibrary library(
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); });
    return library;
}

struct World {
    QTemporaryDir dir;
    SimulatedScheduler scheduler;
    InMemoryDefaultsDomain defaults;
    SettingsStore settings{defaults, [](const QString&) { return true; }};
    StoreWriter writer;
    ClipImageStore images{dir.filePath(QStringLiteral("images"))};
    ClipStore store{dir.filePath(QStringLiteral("history.json")), scheduler, images, writer};
    TagStore tags{dir.filePath(QStringLiteral("tags.json")), writer};
    SuggestionStore suggestions{dir.filePath(QStringLiteral("suggestions.json")), writer};
    SemanticRoleStore roles{dir.filePath(QStringLiteral("roles.json")), writer};
    SimulatedHotKeyRegistrar registrar;
    HotKeyManager hotKeys{defaults, registrar, scheduler};
    NotificationCenter notifications;
    SimulatedAppearance appearance;
    SimulatedKeyboardGrab keyboard;
    AppUpdater updater{UpdaterPolicy::Enabled{QUrl(QStringLiteral("https://updates.brackenloft.com/feed"))},
        std::make_unique<SimulatedUpdateDriver>(), &scheduler, [] { return QuietMoment::Snapshot{}; }};
    SettingsEnvironment env;

    World()
    {
        env = SettingsEnvironment::inert();
        env.stores = SettingsStores{&settings, &store, &tags, &suggestions, &roles, &hotKeys};
        env.look = SettingsLook{&fonts(), &appearance};
        env.notifications = &notifications;
        env.keyboard = &keyboard;
        env.updater = &updater;
        env.measureDataDirectory = [] { return qint64(48'300'000); };
        env.directory.runningApps = [] {
            return std::vector<RunningAppInfo>{
                {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), true},
                {QStringLiteral("firefox"), QStringLiteral("Firefox"), true},
                {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), true}};
        };
        env.directory.displayName = [](const QString& id) -> std::optional<QString> {
            if (id == QStringLiteral("firefox"))
                return QStringLiteral("Firefox");
            return std::nullopt;
        };
        hotKeys.install();
        fill();
    }

    void fill()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const Tag work = tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
        const Tag home = tags.add(QStringLiteral("Home"), QStringLiteral("ff6482"));
        tags.add(QStringLiteral("Receipts"), QStringLiteral("30d158"));
        for (int i = 0; i < 5; ++i) {
            ClipItem clip;
            clip.content = QStringLiteral("clip %1").arg(i);
            clip.displayValue = clip.content;
            clip.date = now.addSecs(-i * 3600);
            clip.tagIDs = i < 3 ? QList<QUuid>{work.id} : QList<QUuid>{home.id};
            store.add(clip);
        }
        QHash<QString, QList<FieldSuggestion>> entries;
        entries[QStringLiteral("firefox|shop.example.com|lb=Email address|role=email")]
            = {{QStringLiteral("ada.lovelace@example.com"), 7, now.addDays(-1), std::nullopt},
                {QStringLiteral("ada@work.example.com"), 2, now.addDays(-9), true}};
        entries[QStringLiteral("firefox|tickets.example.org|id=phone|role=tel")]
            = {{QStringLiteral("+44 20 7946 0958"), 3, now.addDays(-3), std::nullopt}};
        entries[QStringLiteral("org.gnome.TextEditor||ph=Delivery notes|role=")]
            = {{QStringLiteral("Leave the parcel with the neighbour at number 12, the blue door"), 1, now, true}};
        suggestions.setEntries(entries);
        suggestions.setBlockedSignatures({QStringLiteral("firefox|news.example.com|ph=Search|role="),
            QStringLiteral("org.gnome.Terminal||ph=Command|role="),
            QStringLiteral("firefox|mail.example.com|lb=Subject|role=")});
        QHash<SemanticRole, QList<RoleValue>> byKind;
        byKind[SemanticRole::email] = {RoleValue{QStringLiteral("ada.lovelace@example.com"), 9, now, {"a", "b"}, {}}};
        byKind[SemanticRole::givenName] = {RoleValue{QStringLiteral("Ada"), 1, now, {"a"}, true}};
        roles.setRoles(byKind);
        settings.setIgnoredApps({{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")},
            {QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("Passwords and Keys")}});
    }

    std::vector<SettingsPaneSection> sections()
    {
        const auto pane = [](const char* id, const char* title, const char* icon, auto make) {
            return SettingsPane{QString::fromLatin1(id), QString::fromLatin1(title), QString::fromLatin1(icon), false,
                [make](const SettingsPaneContext& c) -> QWidget* { return make(c); }};
        };
        return {SettingsPaneSection{QStringLiteral("Clipboard"),
            {pane("history", "History", "clock", [](auto& c) { return new HistorySettingsPane(c); }),
                pane("autofill", "Autofill", "wand.and.stars", [](auto& c) { return new AutofillSettingsPane(c); }),
                pane("privacy", "Privacy", "hand.raised", [](auto& c) { return new PrivacySettingsPane(c); }),
                pane("shortcuts", "Shortcuts", "keyboard", [](auto& c) { return new ShortcutsSettingsPane(c); })}}};
    }
};

QImage grabOf(QWidget& widget)
{
    widget.ensurePolished();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return widget.grab().toImage();
}

void save(const QImage& image, const QString& out, const QString& name)
{
    image.save(out + u'/' + name + QStringLiteral(".png"));
}

QString scheme(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Only the appearance changes: the application's palette stays the desktop's (light) one, as in the
// program, so the renders show whether the window's own colours carry every control.
void setDark(World& w, bool dark)
{
    w.appearance.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
}

void renderKit(World& w, const QString& out, bool dark)
{
    const SettingsLook& look = w.env.look;
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette ground = page.palette();
    ground.setColor(QPalette::Window, look.color(Semantic::windowBackground));
    page.setPalette(ground);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    auto* rows = new SettingsSection(look, QStringLiteral("Rows"), QStringLiteral("A footer under the group."));
    rows->addRow(new SettingsRow(look, QStringLiteral("A switch"), QStringLiteral("With a detail line."),
        new SettingsSwitch(look, QStringLiteral("A switch"), true)));
    rows->addRow(new SettingsRow(look, QStringLiteral("Off and disabled"), std::nullopt,
        new SettingsSwitch(look, QStringLiteral("Off"), false, true)));
    rows->addRow(new SettingsLinkRow(look, QStringLiteral("A link row"), QStringLiteral("12"), [] {}));
    column->addWidget(rows);
    auto* badges = new SettingsSection(look, QStringLiteral("Badges"), QStringLiteral("Something went wrong."), true);
    auto* strip = new QWidget;
    auto* line = new QHBoxLayout(strip);
    for (Tone tone : allTones)
        line->addWidget(new StatusBadge(look, QStringLiteral("Badge"), tone));
    line->addWidget(new StatusDot(look, Tone::attention));
    line->addWidget(new RemoveButton(look, QStringLiteral("Remove"), QStringLiteral("trash"), {}));
    line->addStretch(1);
    badges->addRow(new SettingsRow(look, QStringLiteral("Tones"), std::nullopt, strip, true));
    column->addWidget(badges);
    auto* picker = new SettingsSegmentedPicker(look, {QStringLiteral("For a field  12"), QStringLiteral("By kind  3")});
    column->addWidget(picker);
    column->addWidget(new SettingsFooter(look, QStringLiteral("An empty list says so in a footer."), false));
    page.resize(560, 460);
    save(grabOf(page), out, QStringLiteral("kit-") + scheme(dark));
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    AppPaths::setRunningTests(true);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("settings-renders");
    QDir().mkpath(out);

    World w;
    for (bool dark : {false, true}) {
        setDark(w, dark);
        renderKit(w, out, dark);
        SettingsView view(w.env, [&w] { return w.sections(); }, {});
        view.resize(760, 600);
        view.show();
        const auto shot = [&](const QString& name) { save(grabOf(view), out, name + u'-' + scheme(dark)); };
        for (const char* id : {"general", "history", "autofill", "privacy", "shortcuts", "advanced"}) {
            view.select(QString::fromLatin1(id));
            shot(QString::fromLatin1(id));
        }
        view.select(QStringLiteral("history"));
        view.openSubpage(TagsSettingsPage::subpage());
        shot(QStringLiteral("tags"));
        view.select(QStringLiteral("autofill"));
        view.openSubpage(RememberedValuesPage::subpage());
        shot(QStringLiteral("remembered"));
        if (auto* remembered = qobject_cast<RememberedValuesPage*>(view.shownContent())) {
            remembered->chooseSegment(RememberedValues::Segment::byKind);
            shot(QStringLiteral("remembered-by-kind"));
        }
        view.openSubpage(DismissedFieldsPage::subpage());
        shot(QStringLiteral("dismissed"));

        view.select(QStringLiteral("shortcuts"));
        auto* shortcuts = qobject_cast<ShortcutsSettingsPane*>(view.shownContent());
        shot(QStringLiteral("shortcuts-idle"));
        shortcuts->recorder(HotKeySlot::panel)->startRecording();
        shot(QStringLiteral("shortcuts-recording"));
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
        QApplication::sendEvent(&view, &plain);
        shot(QStringLiteral("shortcuts-rejected"));
        w.registrar.setTakenByOtherClient(9, 768);
        w.hotKeys.install();
        shortcuts->recorder(HotKeySlot::panel)->resetToDefault();
        shot(QStringLiteral("shortcuts-failed"));
        w.registrar.setTakenByOtherClient(9, 768, false);
        w.hotKeys.install();

        view.select(QStringLiteral("privacy"));
        auto* privacy = qobject_cast<PrivacySettingsPane*>(view.shownContent());
        QMenu* menu = privacy->addButton()->menu();
        privacy->fillAddMenu(*menu);
        menu->adjustSize();
        QImage composed = grabOf(view);
        {
            QPainter painter(&composed);
            const QPoint at = privacy->addButton()->mapTo(&view, QPoint(0, privacy->addButton()->height()));
            const QImage popup = menu->grab().toImage();
            painter.drawImage(QPointF(at), popup);
        }
        save(composed, out, QStringLiteral("privacy-menu-") + scheme(dark));

        struct Question {
            const char* name;
            Confirmation confirmation;
        };
        const Question questions[] = {
            {"clear-history", HistorySettingsPane::clearConfirmation()},
            {"shorten-history", HistorySettingsPane::shortenConfirmation(7)},
            {"clear-suggestions", RememberedValuesPage::clearConfirmation()},
            {"forget-typed", RememberedValuesPage::forgetTypedConfirmation()},
        };
        for (const Question& q : questions) {
            TextAlert* alert = confirmDestructive(&view, q.confirmation, [] {});
            alert->adjustSize();
            save(grabOf(*alert), out, QStringLiteral("confirm-") + QString::fromLatin1(q.name) + u'-' + scheme(dark));
            alert->close();
        }
    }
    return 0;
}
