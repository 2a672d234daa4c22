#pragma once

#include "design/SettingsHoverButtonStyle.h"
#include "hotkeys/KeyChord.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsEnvironment.h"
#include "settings/ShortcutRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QKeyEvent;

namespace gloamer {

// The control that shows a shortcut and records a new one. Recording takes the keyboard (so no
// other client's chord fires and the program's own are paused) and filters every key press of the
// application before any window sees it: the first press that is not only a modifier ends the
// recording with its outcome; Escape alone cancels. Only one recorder records at a time. Recording
// also ends when the control goes away, the application loses activation (typing elsewhere would
// still reach the grab) or the settings window is about to hide.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    // The key code comes from the environment's `keyCodeOf`.
    ShortcutRecorder(const SettingsEnvironment& environment, KeyChord defaultChord, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // The chord shown and the two others it may not equal.
    void setChords(const KeyChord& chord, std::vector<KeyChord> others);
    KeyChord chord() const { return m_chord; }
    // What the shortcut does ("Fill All"), told to assistive technologies with the chord.
    void setActionName(const QString& action);

    std::function<void(const KeyChord&)> onRebind;
    std::function<void(const std::optional<QString>&)> onRejection;

    void startRecording();
    void stopRecording();
    bool isRecording() const { return m_recording; }
    void resetToDefault();
    // The one recorder recording now, if any.
    static ShortcutRecorder* active();

    QAbstractButton* chordButton() const { return m_button; }
    QAbstractButton* resetButton() const { return m_reset; }
    QString shownText() const;

    static QString busyMessage() { return QStringLiteral("Keyboard is busy. Try again."); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handlePress(QKeyEvent& event);
    void refresh();
    // Tells a reader that a recording ended with the shortcut as it was.
    void announceKept();
    // What the shortcut does, as the announcements name it.
    QString spokenAction() const;

    const SettingsEnvironment& m_environment;
    KeyChord m_chord;
    KeyChord m_default;
    std::vector<KeyChord> m_others;
    bool m_recording = false;
    QAbstractButton* m_button;
    SettingsHoverButton* m_reset;
    NotificationObservation m_willHide;
    static inline QPointer<ShortcutRecorder> s_active;
    QString m_action;
};

} // namespace gloamer
