#include "design/TextAlert.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace gloamer {

namespace {
TextAlert::KeyboardMover& keyboardMover()
{
    static TextAlert::KeyboardMover mover;
    return mover;
}
} // namespace

void TextAlert::setKeyboardMover(KeyboardMover mover)
{
    keyboardMover() = std::move(mover);
}

TextAlert* TextAlert::open(QWidget* over, const Content& content, Done done)
{
    auto* alert = new TextAlert(over ? over->window() : nullptr, content, std::move(done));
    alert->show();
    alert->raise();
    alert->activateWindow();
    if (alert->m_field)
        alert->m_field->setFocus();
    return alert;
}

TextAlert::TextAlert(QWidget* window, const Content& content, Done done) : QDialog(window), m_done(std::move(done))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // A dialog of an always-on-top window must be as high, or it would open beneath it.
    if (window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(content.title);
    if (content.palette) {
        // Every role as given: a widget's palette marks as set only the roles set on the widget
        // itself, and the others would fall back to the desktop theme's.
        QPalette palette = *content.palette;
        palette.setResolveMask(~QPalette::ResolveMask(0));
        setPalette(palette);
    }

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(content.title, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    if (!content.message.isEmpty()) {
        auto* message = new QLabel(content.message, this);
        message->setWordWrap(true);
        column->addWidget(message);
    }
    if (content.field) {
        m_field = new QLineEdit(this);
        m_field->setPlaceholderText(*content.field);
        // The placeholder goes once the field holds text; the name stays.
        m_field->setAccessibleName(*content.field);
        m_field->setText(content.fieldText);
        column->addWidget(m_field);
    }
    auto* buttons = new QDialogButtonBox(this);
    if (content.cancelButton) {
        m_cancelButton = buttons->addButton(*content.cancelButton, QDialogButtonBox::RejectRole);
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { finishWith(Choice::cancel); });
    }
    if (content.destructiveButton) {
        m_destructiveButton = buttons->addButton(*content.destructiveButton, QDialogButtonBox::DestructiveRole);
        connect(m_destructiveButton, &QPushButton::clicked, this, [this] { finishWith(Choice::destructive); });
    }
    m_defaultButton = buttons->addButton(content.defaultButton, QDialogButtonBox::AcceptRole);
    m_defaultButton->setDefault(true);
    connect(m_defaultButton, &QPushButton::clicked, this, [this] { finishWith(Choice::defaultButton); });
    column->addWidget(buttons);
    m_buttons = buttons;
    // Escape and the window's close button.
    connect(this, &QDialog::rejected, this, [this] { finishWith(Choice::cancel); });
    fitToText(content);
}

void TextAlert::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The button box hands the keyboard to its default button as its focus proxy, and so claims to
    // hold the keyboard whenever that button does: a reader then hears an unnamed panel. The buttons
    // take the keyboard themselves.
    if (m_buttons)
        m_buttons->setFocusProxy(nullptr);
}

void TextAlert::fitToText(const Content& content)
{
    // Sized by its layout alone the alert is as narrow as its buttons, and the window manager, which
    // writes the title across the frame, cuts a question's title to a few letters. The frame's title
    // is bold in most themes and shares the top edge with the frame's own buttons.
    constexpr int frameButtons = 160;
    // A message is read best at about sixty characters a line, not in a column as narrow as the buttons.
    constexpr int messageMeasure = 440;
    QFont bold = font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(content.title) + frameButtons;
    const QMargins margins = layout()->contentsMargins();
    const int messageWidth = content.message.isEmpty()
        ? 0
        : std::min(QFontMetrics(font()).horizontalAdvance(content.message), messageMeasure) + margins.left()
            + margins.right();
    int width = std::max({titleWidth, messageWidth, sizeHint().width()});
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    setMinimumWidth(width);
    adjustSize();
}

QPushButton* TextAlert::button(Choice choice) const
{
    switch (choice) {
    case Choice::defaultButton:
        return m_defaultButton;
    case Choice::cancel:
        return m_cancelButton;
    case Choice::destructive:
        return m_destructiveButton;
    }
    return nullptr;
}

void TextAlert::done(int result)
{
    // Every way of closing passes here before the alert hides (a button, Escape, the close button).
    if (isVisible()) {
        m_hadKeyboard = m_returnsKeyboard && isActiveWindow();
        // The keyboard goes to the window the alert was over while the alert is still on screen. An
        // alert that went holding it would leave the window manager to pass it on, and one that passes
        // over windows shown on every desktop, as the panel is, gives it to another program; the
        // panel's own request, answered only after that, comes too late for a panel that hides when the
        // keyboard leaves the application.
        if (QWidget* owner = parentWidget(); m_hadKeyboard && keyboardMover() && owner && owner->isVisible())
            keyboardMover()(*owner->window());
    }
    QDialog::done(result);
}

void TextAlert::withdraw()
{
    m_returnsKeyboard = false;
    reject();
}

void TextAlert::finishWith(Choice choice)
{
    if (m_finished)
        return;
    m_finished = true;
    const Result result{choice, m_field ? m_field->text() : QString()};
    Done done = std::move(m_done);
    close();
    // The window the alert was over also asks the window manager for the keyboard, which it may already
    // hold: without a way to move it directly, this is the only request made. A modal alert still on
    // screen would take the request itself, so it is made once the alert is gone.
    if (m_hadKeyboard)
        if (QWidget* owner = parentWidget(); owner && owner->isVisible())
            owner->activateWindow();
    if (done)
        done(result);
}

} // namespace gloamer
