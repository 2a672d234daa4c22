#include "design/TextAlert.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gloamer {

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
    // Escape and the window's close button.
    connect(this, &QDialog::rejected, this, [this] { finishWith(Choice::cancel); });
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
    if (isVisible())
        m_hadKeyboard = isActiveWindow();
    QDialog::done(result);
}

void TextAlert::finishWith(Choice choice)
{
    if (m_finished)
        return;
    m_finished = true;
    const Result result{choice, m_field ? m_field->text() : QString()};
    Done done = std::move(m_done);
    close();
    // The keyboard goes back to the window the alert was over. Left to the window manager, it goes to
    // whichever window that focuses next, which for a window shown on every desktop, as the panel is,
    // is another program's. A modal alert still on screen would take the request itself, so it is
    // made once the alert is gone.
    if (m_hadKeyboard)
        if (QWidget* owner = parentWidget(); owner && owner->isVisible())
            owner->activateWindow();
    if (done)
        done(result);
}

} // namespace gloamer
