#include "platform/linux/LiveDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace gloamer {

namespace {

const QString zipFilter = QStringLiteral("Zip archives (*.zip)");

QMessageBox* warning(const QString& title, const QString& informative)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), title);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informative);
    // Informative text has no format of its own; markup in a file name must not render.
    for (auto* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    return box;
}

} // namespace

LiveDialogs::LiveDialogs(std::function<QPalette()> palette) : m_palette(std::move(palette)) { }
LiveDialogs::~LiveDialogs()
{
    delete m_progress;
    for (const QPointer<QDialog>& dialog : std::as_const(m_retired))
        delete dialog.data();
}

// With accessibility on, Qt's AT-SPI bridge holds each key event until the registry has answered (at
// most 100 ms) and only then hands it to its window; the release of the key that closed a dialog would
// find the dialog deleted, and the bridge never frees an event whose window is gone. A closed dialog is
// therefore kept, hidden, for a second before it goes.
int LiveDialogs::runAndRetire(QDialog* dialog)
{
    giveColours(dialog);
    // The dialog has no parent, so when it closes the window manager may hand the keyboard to any
    // other program's window; it goes back to the window and control it was opened from.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int result = dialog->exec();
    dialog->hide();
    if (window && window->isVisible()) {
        window->activateWindow();
        if (focus && focus->isVisible() && focus->window() == window)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    m_retired.append(dialog);
    QTimer::singleShot(std::chrono::seconds(1), &m_retirement, [this, dialog = QPointer<QDialog>(dialog)] {
        m_retired.removeAll(dialog);
        delete dialog.data();
    });
    return result;
}

void LiveDialogs::giveColours(QWidget* dialog) const
{
    if (m_palette)
        dialog->setPalette(m_palette());
}

QStringList LiveDialogs::chosenFiles(QFileDialog* dialog)
{
    return runAndRetire(dialog) == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

std::optional<QString> LiveDialogs::saveZipFile(const QString& proposedName)
{
    auto* dialog = new QFileDialog(nullptr, QString(), QDir::home().filePath(proposedName), zipFilter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets ".zip" before the picker asks about replacing a file.
    dialog->setDefaultSuffix(QStringLiteral("zip"));
    const QStringList chosen = chosenFiles(dialog);
    return chosen.isEmpty() ? std::nullopt : std::optional(chosen.constFirst());
}

std::optional<QString> LiveDialogs::openZipFile()
{
    auto* dialog = new QFileDialog(nullptr, QString(), QDir::homePath(), zipFilter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const QStringList chosen = chosenFiles(dialog);
    return chosen.isEmpty() ? std::nullopt : std::optional(chosen.constFirst());
}

QStringList LiveDialogs::openImageFiles()
{
    auto* dialog = new QFileDialog(nullptr, QString(), QDir::homePath(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    return chosenFiles(dialog);
}

bool LiveDialogs::confirm(
    const QString& message, const QString& informative, const QString& confirmButton, const QString& cancelButton)
{
    QMessageBox* box = warning(message, informative);
    QPushButton* yes = box->addButton(confirmButton, QMessageBox::AcceptRole);
    box->addButton(cancelButton, QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    runAndRetire(box);
    return box->clickedButton() == yes;
}

void LiveDialogs::alert(const QString& title, const QString& informative)
{
    QMessageBox* box = warning(title, informative);
    box->setStandardButtons(QMessageBox::Ok);
    runAndRetire(box);
}

void LiveDialogs::notify(const QString& title, const QString& informative)
{
    QMessageBox* box = warning(title, informative);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    giveColours(box);
    m_retired.append(box);
    QObject::connect(box, &QDialog::finished, &m_retirement, [this, box = QPointer<QDialog>(box)] {
        QTimer::singleShot(std::chrono::seconds(1), &m_retirement, [this, box] {
            m_retired.removeAll(box);
            delete box.data();
        });
    });
    box->show();
}

void LiveDialogs::showProgress(const QString& text, std::function<void()> cancel)
{
    if (!m_progress) {
        // A short-lived wait with nothing to enlarge or park: a title and a close control only.
        m_progress = new QProgressDialog(
            nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        m_progress->setWindowTitle(QStringLiteral("Gloamer"));
        m_bar = new QProgressBar(m_progress);
        m_bar->setTextVisible(false);
        m_progress->setBar(m_bar);
        m_progress->setMinimumDuration(0);
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        // Cancel, Escape and the close control all end here; the work hides the dialog once stopped.
        const auto cancel = [this] {
            if (m_cancel) {
                m_progress->setLabelText(QStringLiteral("Stopping..."));
                m_progress->setFixedSize(m_progress->sizeHint());
                std::exchange(m_cancel, {})();
            }
        };
        QObject::connect(m_progress, &QProgressDialog::canceled, m_progress, cancel);
        QObject::connect(m_progress, &QDialog::rejected, m_progress, cancel);
    }
    m_cancel = std::move(cancel);
    if (m_cancel)
        m_progress->setCancelButtonText(QStringLiteral("Cancel"));
    else
        m_progress->setCancelButton(nullptr);
    m_bar->setRange(0, 0);
    giveColours(m_progress);
    m_progress->setLabelText(text);
    // At its own size: a resizable window gets a maximise button and a resize grip along its foot
    // from some window managers.
    m_progress->setFixedSize(m_progress->sizeHint());
    m_progress->show();
}

void LiveDialogs::setProgress(double fraction)
{
    if (!m_bar)
        return;
    if (m_bar->maximum() != 1000)
        m_bar->setRange(0, 1000);
    m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void LiveDialogs::hideProgress()
{
    m_cancel = {};
    if (m_progress)
        m_progress->hide();
}

} // namespace gloamer
