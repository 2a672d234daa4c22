#pragma once

#include "hotkeys/HotKeyManager.h"
#include "settings/SettingsPaneView.h"
#include "settings/ShortcutRecorder.h"

#include <array>
#include <optional>

namespace gloamer {

class SettingsSection;

// The three global shortcuts, each with its recorder. A refused chord is named under its section;
// without one, the section names its chords that could not be registered.
class ShortcutsSettingsPane : public SettingsPaneView {
    Q_OBJECT
public:
    enum class Group { clipboard, autofill };
    struct Rejection {
        Group group;
        QString message;
        bool operator==(const Rejection&) const = default;
    };

    explicit ShortcutsSettingsPane(const SettingsPaneContext& context, QWidget* parent = nullptr);

    std::optional<Rejection> rejection() const { return m_rejection; }
    // The footer a section shows now: its rejection, else its registration failures.
    std::optional<QString> footer(Group group) const;
    ShortcutRecorder* recorder(HotKeySlot slot) const { return m_recorders[std::size_t(slot) - 1]; }
    SettingsSection* section(Group group) const { return group == Group::clipboard ? m_clipboard : m_autofill; }

    static Group groupOf(HotKeySlot slot) { return slot == HotKeySlot::panel ? Group::clipboard : Group::autofill; }
    static QString failureLine(const HotKeyFailure& failure);

protected:
    void build(QVBoxLayout& column) override;
    void parked() override;

private:
    void refresh();
    void setRejection(std::optional<Rejection> rejection);

    std::optional<Rejection> m_rejection;
    std::array<ShortcutRecorder*, 3> m_recorders{};
    SettingsSection* m_clipboard = nullptr;
    SettingsSection* m_autofill = nullptr;
};

} // namespace gloamer
