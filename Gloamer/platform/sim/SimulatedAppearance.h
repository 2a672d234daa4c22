#pragma once

#include "platform/Appearance.h"

namespace gloamer {

// An appearance that tests and demos set by hand.
class SimulatedAppearance : public Appearance {
    Q_OBJECT
public:
    explicit SimulatedAppearance(AppearanceState initial = {}, QObject* parent = nullptr);

    AppearanceState current() const override { return m_state; }

    // Each setter emits `changed` once when the state differs, and nothing otherwise.
    void setState(const AppearanceState& state);
    void setColorScheme(ColorScheme scheme);
    void setIncreasedContrast(bool on);
    void setReduceTransparency(bool on);
    void setReduceMotion(bool on);

private:
    // One field changed, through `setState`.
    template <class T> void setField(T AppearanceState::*field, T value);

    AppearanceState m_state;
};

} // namespace gloamer
