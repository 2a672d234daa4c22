#include "settings/PrivacySettingsPane.h"

#include "design/Semantic.h"
#include "design/Symbols.h"
#include "settings/PrivacyRules.h"
#include "settings/SettingsListGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSwitch.h"
#include "stores/SettingsStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace gloamer {

namespace {
// One ignored application: its icon (or a dashed placeholder), its name and the remove button.
class IgnoredAppRow : public QWidget {
public:
    IgnoredAppRow(const SettingsLook& look, std::function<bool()> screenReader) : m_look(look)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(20, 20);
        m_text = new SettingsRowText(look, {}, std::nullopt, SettingsRowText::Options{.lineLimit = 1}, this);
        m_remove = new RemoveButton(
            look, QStringLiteral("Remove"), QStringLiteral("xmark.circle.fill"), std::move(screenReader), this);
        connect(m_remove, &QAbstractButton::clicked, this, [this] {
            if (onRemove)
                onRemove();
        });
        row->addWidget(m_icon);
        row->addWidget(m_text, 1);
        row->addWidget(m_remove);
    }
    void show(const IgnoredApp& app, const std::optional<QIcon>& icon)
    {
        const qreal ratio = devicePixelRatioF();
        m_icon->setPixmap(icon ? icon->pixmap(QSize(20, 20), ratio)
                               : Symbols::pixmap(u"app.dashed", 20, m_look.color(Semantic::textSecondary), ratio));
        m_text->setTexts(app.name, std::nullopt);
        // Every row has the same button: each says which application it takes off the list.
        m_remove->setAccessibleName(QStringLiteral("Remove %1").arg(app.name));
    }
    std::function<void()> onRemove;

private:
    SettingsLook m_look;
    QLabel* m_icon;
    SettingsRowText* m_text;
    RemoveButton* m_remove;
};
} // namespace

PrivacySettingsPane::PrivacySettingsPane(const SettingsPaneContext& context, QWidget* parent)
    : SettingsPaneView(context, parent)
{
    if (SettingsStore* settings = environment().stores.settings) {
        connect(settings, &SettingsStore::ignoredAppsChanged, this, [this] {
            if (m_list)
                m_list->reload();
        });
        const auto rebuildPane = [this] { rebuild(); };
        connect(settings, &SettingsStore::monitoringPausedChanged, this, rebuildPane);
        connect(settings, &SettingsStore::imageTextRecognitionEnabledChanged, this, rebuildPane);
        connect(settings, &SettingsStore::learnFromTypingChanged, this, rebuildPane);
    }
    rebuild();
}

QList<IgnoredApp> PrivacySettingsPane::candidates() const
{
    const SettingsEnvironment& env = environment();
    QSet<QString> ignored;
    if (env.stores.settings)
        for (const IgnoredApp& app : env.stores.settings->ignoredApps())
            ignored.insert(app.bundleID);
    const auto running = env.directory.runningApps ? env.directory.runningApps() : std::vector<RunningAppInfo>{};
    return PrivacyRules::addCandidates(running, ignored, env.ownBundleID);
}

void PrivacySettingsPane::fillAddMenu(QMenu& menu) const
{
    menu.clear();
    const QList<IgnoredApp> apps = candidates();
    if (apps.isEmpty()) {
        menu.addAction(QStringLiteral("No other apps running"))->setEnabled(false);
        return;
    }
    for (const IgnoredApp& app : apps)
        menu.addAction(
            app.name, this, [self = QPointer<PrivacySettingsPane>(const_cast<PrivacySettingsPane*>(this)), app] {
                if (self)
                    self->ignore(app);
            });
}

void PrivacySettingsPane::ignore(const IgnoredApp& app)
{
    if (SettingsStore* settings = environment().stores.settings) {
        QList<IgnoredApp> apps = settings->ignoredApps();
        apps.append(app);
        settings->setIgnoredApps(apps);
    }
}

void PrivacySettingsPane::unignore(const QString& bundleID)
{
    if (SettingsStore* settings = environment().stores.settings)
        settings->setIgnoredApps(PrivacyRules::removing(settings->ignoredApps(), bundleID));
}

void PrivacySettingsPane::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    SettingsStore* settings = env.stores.settings;
    QWidget* body = column.parentWidget();
    m_list = nullptr;
    m_add = nullptr;
    if (!settings)
        return;

    const auto switchRow = [&](const QString& label, const QString& detail, bool on, void (SettingsStore::*set)(bool)) {
        auto* control = new SettingsSwitch(look, label, on, false, body);
        connect(control, &QAbstractButton::toggled, settings, set);
        return new SettingsRow(look, label, detail, control);
    };
    auto* capture = new SettingsSection(look, QStringLiteral("Capture"), std::nullopt, false, body);
    capture->addRow(
        switchRow(QStringLiteral("Pause capturing"), QStringLiteral("Stop saving new clips. Existing clips are kept."),
            settings->monitoringPaused(), &SettingsStore::setMonitoringPaused));
    capture->addRow(switchRow(QStringLiteral("Read text in images"),
        QStringLiteral("Find a screenshot by the words in it. Read on this computer."),
        settings->imageTextRecognitionEnabled(), &SettingsStore::setImageTextRecognitionEnabled));
    column.addWidget(capture);

    auto* learning = new SettingsSection(look, QStringLiteral("Learning"),
        QStringLiteral("Turning either off keeps what was already read or learned."), false, body);
    learning->addRow(switchRow(QStringLiteral("Learn from what I type"),
        QStringLiteral("Emails, phone numbers, names, addresses and companies, in fields Gloamer recognises. Never "
                       "password or code boxes."),
        settings->learnFromTyping(), &SettingsStore::setLearnFromTyping));
    column.addWidget(learning);

    auto* ignoredSection = new SettingsSection(look, QStringLiteral("Ignored apps"),
        QStringLiteral("Nothing is saved, suggested or learned in these apps."), false, body);
    m_add = settingsAddButton(look, QStringLiteral("Add App..."), body);
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_add);
    // A popup is a window of its own, outside the window's palette.
    menu->setPalette(look.palette(QApplication::palette()));
    // The running applications are read each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillAddMenu(*menu); });
    m_add->setMenu(menu);

    const auto directory = env.directory;
    const auto screenReader = env.screenReaderEnabled;
    SettingsListGroup::Rows rows{
        .count = [settings] { return settings->ignoredApps().size(); },
        .id = [settings](qsizetype index) { return settings->ignoredApps().at(index).bundleID; },
        .make = {},
        .update =
            [this, settings, directory](QWidget* content, qsizetype index) {
                auto* row = static_cast<IgnoredAppRow*>(content);
                const IgnoredApp app = settings->ignoredApps().at(index);
                row->onRemove = [self = QPointer<PrivacySettingsPane>(this), id = app.bundleID] {
                    if (self)
                        self->unignore(id);
                };
                row->show(app, directory.icon ? directory.icon(app.bundleID) : std::nullopt);
            },
        .name = [settings](qsizetype index) { return settings->ignoredApps().at(index).name; },
    };
    rows.make = [look, screenReader, update = rows.update](qsizetype index) -> QWidget* {
        auto* row = new IgnoredAppRow(look, screenReader);
        update(row, index);
        return row;
    };
    m_list = new SettingsListGroup(look, rows, 120, m_add, ignoredSection);
    m_list->setAccessibleName(QStringLiteral("Ignored apps"));
    ignoredSection->addRow(m_list);
    column.addWidget(ignoredSection);
}

} // namespace gloamer
