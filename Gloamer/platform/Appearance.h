#pragma once

#include <QObject>

namespace gloamer {

enum class ColorScheme { light, dark };

// What the desktop tells us about how the user wants things drawn. Views resolve colour tokens,
// choose the panel surface and decide whether to animate from this one value.
struct AppearanceState {
    ColorScheme colorScheme = ColorScheme::light;
    bool increasedContrast = false;
    bool reduceTransparency = false;
    bool reduceMotion = false;

    constexpr bool isDark() const { return colorScheme == ColorScheme::dark; }
    bool operator==(const AppearanceState&) const = default;
};

// The appearance seam. The live form follows the desktop's colour-scheme preference; the simulated
// form is set by tests. `changed` fires only when the state really differs from the previous one.
class Appearance : public QObject {
    Q_OBJECT
public:
    explicit Appearance(QObject* parent = nullptr);
    ~Appearance() override;

    virtual AppearanceState current() const = 0;

    bool isDark() const { return current().isDark(); }
    bool increasedContrast() const { return current().increasedContrast; }
    bool reduceTransparency() const { return current().reduceTransparency; }
    bool reduceMotion() const { return current().reduceMotion; }

signals:
    void changed(const gloamer::AppearanceState& state);
};

} // namespace gloamer

Q_DECLARE_METATYPE(gloamer::AppearanceState)
