#pragma once

#include "design/PanelWindow.h"

#include <functional>

class QLabel;

namespace gloamer {

class FontLibrary;
class GuideState;

// The small guide that stands beside the desktop's settings while the user switches accessibility
// on: what to do, a close button, the command that does it by hand, and a short confirmation when the
// permission arrives. It floats on top and never takes focus, so the settings keep the keyboard.
class AccessibilityGuidePanel : public PanelWindow {
    Q_OBJECT
public:
    static constexpr int width = 320;
    static constexpr int height = 212;

    explicit AccessibilityGuidePanel(GuideState& state, FontLibrary* fonts = nullptr, QWidget* parent = nullptr);

    // The close button; the owner ends the attempt.
    std::function<void()> onClose;

    QLabel* titleLabel() const { return m_title; }

private:
    void refresh();

    GuideState& m_state;
    QLabel* m_title;
    QWidget* m_glyph;
};

} // namespace gloamer
