#include "platform/linux/LiveDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <memory>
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

LiveDialogs::LiveDialogs() = default;
LiveDialogs::~LiveDialogs()
{
    delete m_progress;
}

std::optional<QString> LiveDialogs::saveZipFile(const QString& proposedName)
{
    const QString path
        = QFileDialog::getSaveFileName(nullptr, QString(), QDir::home().filePath(proposedName), zipFilter);
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

std::optional<QString> LiveDialogs::openZipFile()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QDir::homePath(), zipFilter);
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

QStringList LiveDialogs::openImageFiles()
{
    return QFileDialog::getOpenFileNames(nullptr, QString(), QDir::homePath(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)"));
}

bool LiveDialogs::confirm(
    const QString& message, const QString& informative, const QString& confirmButton, const QString& cancelButton)
{
    std::unique_ptr<QMessageBox> box(warning(message, informative));
    QPushButton* yes = box->addButton(confirmButton, QMessageBox::AcceptRole);
    box->addButton(cancelButton, QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    box->exec();
    return box->clickedButton() == yes;
}

void LiveDialogs::alert(const QString& title, const QString& informative)
{
    std::unique_ptr<QMessageBox> box(warning(title, informative));
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
}

void LiveDialogs::showProgress(const QString& text, std::function<void()> cancel)
{
    if (!m_progress) {
        m_progress = new QProgressDialog;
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
    m_progress->setLabelText(text);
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
