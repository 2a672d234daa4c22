#pragma once

#include <QDialog>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace gloamer {

// The one modal alert of the application: a title, a message, an optional text field and up to three
// buttons. It is modal for its window only and transient for it, so over the always-on-top panel it
// stacks above the panel and the panel stays shown (the application keeps the keyboard). It closes on
// any button, Escape counting as Cancel, gives the keyboard back to the window it was over, and
// deletes itself afterwards.
class TextAlert : public QDialog {
    Q_OBJECT
public:
    struct Content {
        QString title = {};
        QString message = {}; // empty: none shown
        std::optional<QString> field = {}; // the field's placeholder; absent: no field
        QString fieldText = {}; // its starting text
        QString defaultButton = QStringLiteral("OK");
        std::optional<QString> cancelButton = QStringLiteral("Cancel");
        std::optional<QString> destructiveButton = {};
        // The colours of the window it is opened over, which an alert, a window of its own, does not
        // take by itself; absent: the desktop theme's.
        std::optional<QPalette> palette = {};
    };
    enum class Choice { defaultButton, cancel, destructive };
    struct Result {
        Choice choice = Choice::cancel;
        QString text; // the field's text (empty without a field)
    };
    using Done = std::function<void(const Result&)>;

    // Opens the alert over `over`'s window and returns at once; `done` runs once when it closes.
    static TextAlert* open(QWidget* over, const Content& content, Done done);

    // How the keyboard is moved, at once, to the window an alert was over before the alert goes; set
    // once by the application (its window presenter's). Unset, only the window manager is asked, after
    // the alert has gone.
    using KeyboardMover = std::function<void(QWidget& window)>;
    static void setKeyboardMover(KeyboardMover mover);

    QLineEdit* field() const { return m_field; }
    // Closes it as Cancel does but leaves the keyboard alone: the window it was over is going away.
    void withdraw();
    QPushButton* button(Choice choice) const;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    TextAlert(QWidget* window, const Content& content, Done done);
    void finishWith(Choice choice);
    // Wide enough for the title in the window frame and the message at a readable measure.
    void fitToText(const Content& content);

    Done m_done;
    bool m_finished = false;
    // Whether the alert held the keyboard when it was closed, read before it hides.
    bool m_hadKeyboard = false;
    bool m_returnsKeyboard = true;
    QLineEdit* m_field = nullptr;
    QWidget* m_buttons = nullptr;
    QPushButton* m_defaultButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_destructiveButton = nullptr;
};

} // namespace gloamer
