#pragma once

#include "settings/SettingsEnvironment.h"

#include <QAbstractButton>

namespace gloamer {

// The small on/off switch of a row. `label` is not drawn; it names the switch for assistive tools.
// A disabled switch shows greyed and ignores clicks. `toggled(bool)` reports the user's flips.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSwitch(
        const SettingsLook& look, const QString& label, bool isOn, bool disabled = false, QWidget* parent = nullptr);
    // The track is 32 x 18; the margin around it holds the focus ring, which on the accent-filled track
    // of a switch that is on would not show.
    QSize sizeHint() const override { return {32 + 2 * ringMargin, 18 + 2 * ringMargin}; }
    static constexpr int ringMargin = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsLook m_look;
};

} // namespace gloamer
