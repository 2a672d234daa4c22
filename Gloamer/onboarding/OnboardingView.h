#pragma once

#include "design/FontWeight.h"
#include "design/GlassPanel.h"
#include "onboarding/OnboardingWindow.h"

#include <QStringList>

class QLabel;
class QVBoxLayout;
class QAbstractButton;

namespace gloamer {

class Announcer;
class Appearance;
class FontLibrary;
class OnboardingDemoView;
class OnboardingState;
class OnboardingStatusRow;
class OnboardingTrustBlock;

// The onboarding window's content, drawn only from the state and the chord symbols: the mark, the
// headline, the demo, what the permission can and cannot do, the page's action in a slot of fixed
// height, the fallback line and the secondary action. Every control calls one of the four actions.
class OnboardingView : public GlassPanelWidget {
    Q_OBJECT
public:
    OnboardingView(OnboardingState& state, QStringList chordSymbols, OnboardingActions actions,
        Appearance* appearance = nullptr, FontLibrary* fonts = nullptr, QWidget* parent = nullptr);
    ~OnboardingView() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Presses the page's primary button; false when the page has none.
    bool triggerPrimary();
    void announce(const QString& text, Announcer* announcer);
    // The page's heading and explanation, as one text to speak.
    QString headline() const;

    // For tests and renders.
    QAbstractButton* primaryButton() const;
    QAbstractButton* secondaryButton() const { return m_secondary; }
    QAbstractButton* openSettingsLink() const { return m_openSettings; }
    QWidget* actionSlot() const { return m_slot; }
    QLabel* fallbackLine() const { return m_fallback; }
    QLabel* promptLine() const { return m_promptLine; }
    QLabel* titleLabel() const { return m_title; }
    OnboardingDemoView* demo() const { return m_demo; }
    OnboardingTrustBlock* trustBlock() const { return m_trust; }
    OnboardingStatusRow* statusRow() const;

private:
    void refresh();
    QFont font(double size, FontWeight weight) const;

    OnboardingState& m_state;
    QStringList m_chordSymbols;
    OnboardingActions m_actions;
    Appearance* m_appearance;
    FontLibrary* m_fonts;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    OnboardingDemoView* m_demo = nullptr;
    OnboardingTrustBlock* m_trust = nullptr;
    QWidget* m_slot = nullptr;
    // One page of actions per phase kind, shown one at a time.
    QWidget* m_explainPage = nullptr;
    QAbstractButton* m_explainButton = nullptr;
    OnboardingStatusRow* m_explainStatus = nullptr;
    QWidget* m_waitingPage = nullptr;
    QLabel* m_promptLine = nullptr;
    QAbstractButton* m_openSettings = nullptr;
    OnboardingStatusRow* m_waitingStatus = nullptr;
    QWidget* m_movePage = nullptr;
    QAbstractButton* m_moveButton = nullptr;
    QLabel* m_moveFailure = nullptr;
    QWidget* m_allSetPage = nullptr;
    QAbstractButton* m_allSetButton = nullptr;
    OnboardingStatusRow* m_allSetStatus = nullptr;
    QLabel* m_fallback = nullptr;
    QAbstractButton* m_secondary = nullptr;
};

} // namespace gloamer
