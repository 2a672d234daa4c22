#pragma once

#include <QObject>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace gloamer {

// One display, in the model's coordinates: origin at the bottom-left corner of the primary screen,
// y growing upwards. `frame` is the whole screen; `visibleFrame` leaves out panels and docks.
struct ScreenInfo {
    QString name;
    QRectF frame;
    QRectF visibleFrame;
    double scale = 1.0;
    bool operator==(const ScreenInfo&) const = default;
};

// The conversion between the model's bottom-left coordinates and Qt's top-left ones. It is fixed by
// the primary screen's Qt geometry: model (0, 0) is the primary screen's bottom-left corner.
namespace ScreenGeometry {
QRect toQt(const QRectF& modelFrame, const QRect& primaryQtGeometry);
QRectF fromQt(const QRect& qtGeometry, const QRect& primaryQtGeometry);
} // namespace ScreenGeometry

// The displays. Main thread only.
class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Screens() override = default;

    // Every screen, the primary one first. Empty when there is none.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The screen the user works on: the one showing the window that holds the keyboard; when no window
    // holds it, the one holding the pointer, else the primary one.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // The primary screen's Qt geometry, which fixes the coordinate conversion.
    virtual QRect primaryQtGeometry() const = 0;

    QRect toQt(const QRectF& modelFrame) const { return ScreenGeometry::toQt(modelFrame, primaryQtGeometry()); }
    QRectF fromQt(const QRect& qtGeometry) const { return ScreenGeometry::fromQt(qtGeometry, primaryQtGeometry()); }

signals:
    void screensChanged();
};

} // namespace gloamer
