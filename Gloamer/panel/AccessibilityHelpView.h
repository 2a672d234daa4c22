#pragma once

#include "panel/HeaderContext.h"
#include "platform/AccessibilitySwitch.h"
#include "platform/AccessibilityTrust.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace gloamer {

// What the warning in the search field opens: pasting is off because the desktop's accessibility
// support is, what that means, and a button that asks to turn it on.
class AccessibilityHelpView : public QWidget {
    Q_OBJECT
public:
    static constexpr double width = 340;
    static inline const QString title = QStringLiteral("Pasting is turned off");
    static inline const QString explanation
        = QStringLiteral("Gloamer needs your session's accessibility switched on to paste when you press Enter or "
                         "double-click a clip. Without it, activating a clip only copies it - you then have to press "
                         "Ctrl+V yourself.");
    // The switch is the whole session's, so the line says so and how to turn it off again.
    static inline const QString allowOnce
        = QStringLiteral("Allow it once: Gloamer turns on your desktop's accessibility support, a switch shared by "
                         "all programs in this session. To switch it off: ")
        + AccessibilitySwitch::offCommand;

    explicit AccessibilityHelpView(const HeaderContext& context, QWidget* parent = nullptr);

    QPushButton* allowButton() const { return m_allow; }

signals:
    void allowClicked();

private:
    void applyStyle();

    HeaderContext m_context;
    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_allowOnce = nullptr;
    QPushButton* m_allow = nullptr;
};

} // namespace gloamer
