#include "settings/HistorySettingsPane.h"

#include "settings/HistoryRetention.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSwitch.h"
#include "settings/TagsSettingsPage.h"
#include "stores/ClipStore.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gloamer {

namespace {
// The slider counts in percent of its travel, as a reader speaks its value, and an arrow key moves it
// by a step one can see; the stored opacity has no steps.
constexpr int sliderSteps = 100;
constexpr int sliderArrowStep = 5;

int sliderValue(double opacity)
{
    const double span = SettingsStore::maxPanelOpacity - SettingsStore::minPanelOpacity;
    return std::clamp(int(std::lround((opacity - SettingsStore::minPanelOpacity) / span * sliderSteps)), 0, sliderSteps);
}

double opacityAt(int value)
{
    const double span = SettingsStore::maxPanelOpacity - SettingsStore::minPanelOpacity;
    return SettingsStore::minPanelOpacity + span * value / sliderSteps;
}
} // namespace

HistorySettingsPane::HistorySettingsPane(const SettingsPaneContext& context, Clock clock, QWidget* parent)
    : SettingsPaneView(context, parent),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    const SettingsStores& stores = environment().stores;
    if (stores.settings) {
        connect(stores.settings, &SettingsStore::retentionDaysChanged, this, [this] { rebuild(); });
        connect(stores.settings, &SettingsStore::revealSecretsChanged, this, [this] { rebuild(); });
        connect(stores.settings, &SettingsStore::panelOpacityChanged, this, [this] {
            if (m_slider && !m_opacityDraft) {
                const QSignalBlocker quiet(m_slider);
                m_slider->setValue(sliderValue(shownOpacity()));
            }
        });
    }
    if (stores.tags)
        connect(stores.tags, &TagStore::tagsChanged, this, [this] { rebuild(); });
    rebuild();
}

Confirmation HistorySettingsPane::clearConfirmation()
{
    return {QStringLiteral("Clear all clipboard history?"), QStringLiteral("Clips saved in folders are kept."),
        QStringLiteral("Clear History")};
}

Confirmation HistorySettingsPane::shortenConfirmation(std::optional<int> days)
{
    return {QStringLiteral("Shorten history to ") + HistoryRetention::shortenLabel(days) + u'?',
        QStringLiteral("Clips older than that will be deleted now, along with their images. This can't be undone. "
                       "Clips saved in folders are kept."),
        QStringLiteral("Delete Older Clips")};
}

void HistorySettingsPane::requestRetention(int days)
{
    const SettingsStores& stores = environment().stores;
    if (!stores.settings || !stores.clips)
        return;
    switch (HistoryRetention::decide(days, stores.settings->retentionDays(), stores.clips->items(), m_clock())) {
    case HistoryRetention::Decision::unchanged:
        return;
    case HistoryRetention::Decision::apply:
        applyRetention(days);
        return;
    case HistoryRetention::Decision::confirm:
        m_pendingRetention = days;
        // Either answer ends the question; only the destructive one applies the window.
        confirmDestructive(
            this, shortenConfirmation(days),
            [self = QPointer<HistorySettingsPane>(this)] {
                if (self)
                    self->confirmPendingRetention();
            },
            [self = QPointer<HistorySettingsPane>(this)] {
                if (self)
                    self->cancelPendingRetention();
            });
        return;
    }
}

void HistorySettingsPane::applyRetention(int days)
{
    const SettingsStores& stores = environment().stores;
    // The store reads the window from the settings when it prunes, so the setting goes first.
    stores.settings->setRetentionDays(days);
    stores.clips->pruneExpired(true);
}

void HistorySettingsPane::confirmPendingRetention()
{
    if (!m_pendingRetention)
        return;
    const int days = *m_pendingRetention;
    m_pendingRetention.reset();
    applyRetention(days);
}

void HistorySettingsPane::cancelPendingRetention()
{
    m_pendingRetention.reset();
}

void HistorySettingsPane::clearHistory()
{
    if (ClipStore* clips = environment().stores.clips)
        clips->clear();
}

double HistorySettingsPane::shownOpacity() const
{
    if (m_opacityDraft)
        return *m_opacityDraft;
    const SettingsStore* settings = environment().stores.settings;
    return settings ? settings->panelOpacity() : 0.5;
}

void HistorySettingsPane::beginOpacityDrag()
{
    m_opacityDraft = shownOpacity();
}

void HistorySettingsPane::dragOpacity(double value)
{
    if (m_opacityDraft)
        m_opacityDraft = value;
    else
        setOpacity(value);
}

void HistorySettingsPane::endOpacityDrag()
{
    if (!m_opacityDraft)
        return;
    const double value = *m_opacityDraft;
    m_opacityDraft.reset();
    setOpacity(value);
}

void HistorySettingsPane::setOpacity(double value)
{
    if (SettingsStore* settings = environment().stores.settings)
        settings->setPanelOpacity(value);
}

void HistorySettingsPane::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    const SettingsStores& stores = env.stores;
    QWidget* body = column.parentWidget();
    m_slider = nullptr;

    auto* history = new SettingsSection(look, QStringLiteral("History"), std::nullopt, false, body);
    if (stores.settings) {
        const int current = stores.settings->retentionDays();
        const QString rowLabel = QStringLiteral("Keep history for");
        auto* menuButton = new QPushButton(HistoryRetention::label(current), body);
        // The choice alone ("30 days") would not say what it is the choice of.
        menuButton->setAccessibleName(rowLabel + QStringLiteral(": ") + HistoryRetention::label(current));
        menuButton->setAutoDefault(false);
        auto* menu = new QMenu(menuButton);
        // A popup is a window of its own, outside the window's palette.
        menu->setPalette(look.palette(QApplication::palette()));
        for (const auto& option : HistoryRetention::options) {
            QAction* action = menu->addAction(QString::fromLatin1(option.label));
            // The menu says which choice holds now, to a reader too.
            action->setCheckable(true);
            action->setChecked(option.days == current);
            connect(action, &QAction::triggered, this, [this, menu, days = option.days] {
                // A choice only holds once applied (it may wait for a confirmation that is declined):
                // until the pane shows the new one, the marks stay on the one that holds.
                const int holding = environment().stores.settings->retentionDays();
                const auto actions = menu->actions();
                for (std::size_t index = 0; index < HistoryRetention::options.size(); ++index)
                    actions[qsizetype(index)]->setChecked(HistoryRetention::options[index].days == holding);
                requestRetention(days);
            });
        }
        menuButton->setMenu(menu);
        history->addRow(new SettingsRow(look, rowLabel, std::nullopt, menuButton));
    }
    if (stores.clips)
        history->addRow(
            new SettingsRow(look, QStringLiteral("Clear history"), QStringLiteral("Clips saved in folders are kept."),
                settingsButton(QStringLiteral("Clear..."), [self = QPointer<HistorySettingsPane>(this)] {
                    if (self)
                        confirmDestructive(self, clearConfirmation(), [self] {
                            if (self)
                                self->clearHistory();
                        });
                })));
    column.addWidget(history);

    if (stores.settings) {
        auto* panel = new SettingsSection(look, QStringLiteral("Panel"), std::nullopt, false, body);
        m_slider = new QSlider(Qt::Horizontal, body);
        m_slider->setRange(0, sliderSteps);
        m_slider->setSingleStep(sliderArrowStep);
        m_slider->setPageStep(2 * sliderArrowStep);
        m_slider->setValue(sliderValue(shownOpacity()));
        m_slider->setFixedWidth(160);
        m_slider->setAccessibleName(QStringLiteral("Transparency"));
        connect(m_slider, &QSlider::sliderPressed, this, [this] { beginOpacityDrag(); });
        connect(m_slider, &QSlider::sliderReleased, this, [this] { endOpacityDrag(); });
        connect(
            m_slider, &QSlider::valueChanged, this, [this](int value) { dragOpacity(opacityAt(value)); });
        panel->addRow(new SettingsRow(look, QStringLiteral("Transparency"),
            QStringLiteral("How much of the desktop shows through the clipboard panel."), m_slider));
        auto* reveal = new SettingsSwitch(
            look, QStringLiteral("Show secrets in full"), stores.settings->revealSecrets(), false, body);
        connect(reveal, &QAbstractButton::toggled, stores.settings, &SettingsStore::setRevealSecrets);
        panel->addRow(new SettingsRow(
            look, QStringLiteral("Show secrets in full"), QStringLiteral("Until Gloamer quits."), reveal));
        column.addWidget(panel);
    }

    if (stores.tags) {
        auto* organize = new SettingsSection(look, QStringLiteral("Organize"), std::nullopt, false, body);
        organize->addRow(new SettingsLinkRow(look, QStringLiteral("Tags"), QString::number(stores.tags->tags().size()),
            [this] { openSubpage(TagsSettingsPage::subpage()); }));
        column.addWidget(organize);
    }
}

} // namespace gloamer
