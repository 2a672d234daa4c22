#include "settings/ShortcutsSettingsPane.h"

#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace gloamer {

ShortcutsSettingsPane::ShortcutsSettingsPane(const SettingsPaneContext& context, QWidget* parent)
    : SettingsPaneView(context, parent)
{
    rebuild();
    if (HotKeyManager* hotKeys = environment().stores.hotKeys) {
        // The new chord is stored just after this signal.
        connect(hotKeys, &HotKeyManager::aboutToChange, this,
            [this] { QTimer::singleShot(0, this, [this] { refresh(); }); });
        connect(hotKeys, &HotKeyManager::registrationFailuresChanged, this, [this] { refresh(); });
    }
}

QString ShortcutsSettingsPane::failureLine(const HotKeyFailure& failure)
{
    const QString chord = failure.chord.displayText();
    switch (failure.error) {
    case HotKeyError::alreadyTaken:
        return chord + QStringLiteral(" is used by another application");
    case HotKeyError::unmappedKey:
        return chord + QStringLiteral(" has no key on this keyboard");
    case HotKeyError::unavailable:
        return QStringLiteral("Shortcuts need an X11 display");
    }
    return {};
}

std::optional<QString> ShortcutsSettingsPane::footer(Group group) const
{
    if (m_rejection)
        return m_rejection->group == group ? std::optional<QString>(m_rejection->message) : std::nullopt;
    HotKeyManager* hotKeys = environment().stores.hotKeys;
    if (!hotKeys)
        return std::nullopt;
    QStringList lines;
    for (const HotKeyFailure& failure : hotKeys->registrationFailures()) {
        if (groupOf(failure.slot) != group)
            continue;
        const QString line = failureLine(failure);
        if (!lines.contains(line))
            lines << line;
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

void ShortcutsSettingsPane::setRejection(std::optional<Rejection> rejection)
{
    if (m_rejection == rejection)
        return;
    m_rejection = std::move(rejection);
    refresh();
}

void ShortcutsSettingsPane::parked()
{
    // Out of sight, a recorder would keep the keyboard; a refusal belongs to the pane's time on screen.
    for (ShortcutRecorder* recorder : m_recorders)
        if (recorder && recorder->isRecording())
            recorder->stopRecording();
    setRejection(std::nullopt);
}

void ShortcutsSettingsPane::refresh()
{
    HotKeyManager* hotKeys = environment().stores.hotKeys;
    if (!hotKeys || !m_clipboard)
        return;
    const KeyChord panel = hotKeys->chord(HotKeySlot::panel);
    const KeyChord magic = hotKeys->chord(HotKeySlot::magicPaste);
    const KeyChord fillAll = hotKeys->chord(HotKeySlot::fillAll);
    m_recorders[0]->setChords(panel, {magic, fillAll});
    m_recorders[1]->setChords(magic, {panel, fillAll});
    m_recorders[2]->setChords(fillAll, {panel, magic});
    m_clipboard->setFooter(footer(Group::clipboard), true);
    m_autofill->setFooter(footer(Group::autofill), true);
    announceRefusals();
}

void ShortcutsSettingsPane::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    HotKeyManager* hotKeys = env.stores.hotKeys;
    QWidget* body = column.parentWidget();
    if (!hotKeys)
        return;

    const auto recorderRow = [&](HotKeySlot slot, const QString& label, const std::optional<QString>& detail) {
        auto* recorder = new ShortcutRecorder(env, HotKeyManager::info(slot).defaultChord, body);
        recorder->setActionName(label);
        const Group group = groupOf(slot);
        QPointer<HotKeyManager> manager(hotKeys);
        recorder->onRebind = [manager, slot](const KeyChord& chord) {
            if (!manager)
                return;
            switch (slot) {
            case HotKeySlot::panel:
                manager->update(chord.keyCode, chord.modifiers);
                break;
            case HotKeySlot::magicPaste:
                manager->updateMagicHotkey(chord.keyCode, chord.modifiers);
                break;
            case HotKeySlot::fillAll:
                manager->updateFillAllHotkey(chord.keyCode, chord.modifiers);
                break;
            }
        };
        recorder->onRejection
            = [self = QPointer<ShortcutsSettingsPane>(this), group](const std::optional<QString>& message) {
                  if (self)
                      self->setRejection(message ? std::optional<Rejection>(Rejection{group, *message}) : std::nullopt);
              };
        m_recorders[std::size_t(slot) - 1] = recorder;
        return new SettingsRow(look, label, detail, recorder);
    };

    m_clipboard = new SettingsSection(look, QStringLiteral("Clipboard"), std::nullopt, true, body);
    m_clipboard->addRow(recorderRow(HotKeySlot::panel, QStringLiteral("Show or hide Gloamer"), std::nullopt));
    column.addWidget(m_clipboard);
    m_autofill = new SettingsSection(look, QStringLiteral("Autofill"), std::nullopt, true, body);
    m_autofill->addRow(recorderRow(HotKeySlot::magicPaste, QStringLiteral("Magic paste"),
        QStringLiteral("Paste the best saved value for the field in front of you.")));
    m_autofill->addRow(recorderRow(HotKeySlot::fillAll, QStringLiteral("Fill All"),
        QStringLiteral("Preview and fill every field of the form in front of you.")));
    column.addWidget(m_autofill);
    column.addWidget(new SettingsFooter(look,
        QStringLiteral("Click a shortcut, then press the new keys. A shortcut needs at least one of Ctrl, Alt, Shift "
                       "or Super."),
        false, body));
    refresh();
}

} // namespace gloamer
