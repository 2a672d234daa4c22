#pragma once

#include "platform/Screens.h"

namespace gloamer {

// Screens set by a test. By default one 1440 x 900 screen at the origin.
class SimulatedScreens : public Screens {
    Q_OBJECT
public:
    explicit SimulatedScreens(QObject* parent = nullptr);
    explicit SimulatedScreens(std::vector<ScreenInfo> screens, QObject* parent = nullptr);

    std::vector<ScreenInfo> screens() const override { return m_screens; }
    std::optional<ScreenInfo> mainScreen() const override;
    // The primary screen's model frame at Qt's origin; a 1440 x 900 desktop when there is no screen.
    QRect primaryQtGeometry() const override;

    // Replaces the screens (the first is the primary one) and emits screensChanged.
    void setScreens(std::vector<ScreenInfo> screens);
    // Which screen the user works on (an index into screens()); out of range means the primary one.
    void setMainScreenIndex(int index) { m_mainIndex = index; }

    static ScreenInfo screen(const QString& name, const QRectF& frame);

private:
    std::vector<ScreenInfo> m_screens;
    int m_mainIndex = 0;
};

} // namespace gloamer
