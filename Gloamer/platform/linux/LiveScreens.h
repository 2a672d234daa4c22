#pragma once

#include "platform/Screens.h"

class QScreen;

namespace gloamer {

// The displays as Qt reports them.
class LiveScreens : public Screens {
    Q_OBJECT
public:
    explicit LiveScreens(QObject* parent = nullptr);

    std::vector<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    QRect primaryQtGeometry() const override;

private:
    ScreenInfo info(const QScreen& screen) const;
    void watch(QScreen* screen);
};

} // namespace gloamer
