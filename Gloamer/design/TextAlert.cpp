#include "design/TextAlert.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gloamer {

TextAlert* TextAlert::open(QWidget* over, const Spec& spec, Done done)
{
    auto* alert = new TextAlert(over ? over->window() : nullptr, spec, std::move(done));
    alert->show();
    alert->raise();
    alert->activateWindow();
    if (alert->field_)
        alert->field_->setFocus();
    return alert;
}

TextAlert::TextAlert(QWidget* window, const Spec& spec, Done done)
    : QDialog(window)
    , done_(std::move(done))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // A dialog of an always-on-top window must be as high, or it would open beneath it.
    if (window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(spec.title);

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(spec.title, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    if (!spec.message.isEmpty()) {
        auto* message = new QLabel(spec.message, this);
        message->setWordWrap(true);
        column->addWidget(message);
    }
    if (spec.field) {
        field_ = new QLineEdit(this);
        field_->setPlaceholderText(*spec.field);
        field_->setText(spec.fieldText);
        column->addWidget(field_);
    }
    auto* buttons = new QDialogButtonBox(this);
    if (spec.cancelButton) {
        cancelButton_ = buttons->addButton(*spec.cancelButton, QDialogButtonBox::RejectRole);
        connect(cancelButton_, &QPushButton::clicked, this, [this] { finishWith(Choice::cancel); });
    }
    if (spec.destructiveButton) {
        destructiveButton_ = buttons->addButton(*spec.destructiveButton, QDialogButtonBox::DestructiveRole);
        connect(destructiveButton_, &QPushButton::clicked, this, [this] { finishWith(Choice::destructive); });
    }
    defaultButton_ = buttons->addButton(spec.defaultButton, QDialogButtonBox::AcceptRole);
    defaultButton_->setDefault(true);
    connect(defaultButton_, &QPushButton::clicked, this, [this] { finishWith(Choice::defaultButton); });
    column->addWidget(buttons);
    // Escape and the window's close button.
    connect(this, &QDialog::rejected, this, [this] { finishWith(Choice::cancel); });
}

QPushButton* TextAlert::button(Choice choice) const
{
    switch (choice) {
    case Choice::defaultButton: return defaultButton_;
    case Choice::cancel: return cancelButton_;
    case Choice::destructive: return destructiveButton_;
    }
    return nullptr;
}

void TextAlert::finishWith(Choice choice)
{
    if (finished_)
        return;
    finished_ = true;
    const Result result{choice, field_ ? field_->text() : QString()};
    Done done = std::move(done_);
    close();
    if (done)
        done(result);
}

} // namespace gloamer
