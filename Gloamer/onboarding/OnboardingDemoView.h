#pragma once

#include "onboarding/OnboardingDemoFrame.h"

#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace gloamer {

class FontLibrary;

// The demo card: the film of magic paste looping every 6.5 s, or its still frame when motion is
// reduced. Decoration only: hidden from accessibility, deaf to input. Each step repaints the card alone.
class OnboardingDemoView : public QWidget {
public:
    OnboardingDemoView(QStringList chordSymbols, FontLibrary* fonts, QWidget* parent = nullptr);

    void setAnimating(bool animating);
    bool isAnimating() const { return m_animating; }
    const OnboardingDemoFrame& currentFrame() const { return m_frame; }

    // The card for one frame, at the painter's origin (472 x 122).
    static void paintCard(
        QPainter& painter, const OnboardingDemoFrame& frame, const QStringList& chordSymbols, FontLibrary* fonts);
    // The pointer's outline scaled into `rect`.
    static QPainterPath pointerArrow(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();
    void startClock();

    QStringList m_chordSymbols;
    FontLibrary* m_fonts;
    bool m_animating = false;
    OnboardingDemoFrame m_frame = OnboardingDemoFrame::still();
    // The film's clock: a frame every 33 ms is smooth enough for a small decoration and costs half
    // of one every 16 ms.
    QTimer m_clock;
    QElapsedTimer m_sinceStart;
};

} // namespace gloamer
