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
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsLook m_look;
};

} // namespace gloamer
