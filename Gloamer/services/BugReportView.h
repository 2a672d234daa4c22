#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QStackedWidget;

namespace gloamer {

class FontLibrary;

// The "Report a Bug" window: a description, screenshots (captured, picked or dropped) and "Create
// Report". It reaches the application only through its actions. Closing hides it; its content stays
// for the next report. Main thread.
class BugReportView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Hides the window, captures, brings it back, then calls back with the new file or nothing.
        std::function<void(std::function<void(std::optional<QString>)>)> capture;
        std::function<QStringList()> pickImages;
        std::function<void(const QString& description, const QStringList& screenshots)> submit;
        std::function<void()> cancel;
    };

    BugReportView(Actions actions, FontLibrary& fonts, QWidget* parent = nullptr);

    QString description() const;
    QStringList screenshots() const { return m_screenshots; }
    bool isCapturing() const { return m_capturing; }

    // Adds the dropped files whose extension names an image type; true when any item was a file.
    bool handleDrop(const QMimeData& data);
    void removeScreenshot(int index);

    void capture();
    void pickFiles();
    void submit();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addScreenshots(const QStringList& paths);
    void rebuildStrip();
    void updateSymbols();

    Actions m_actions;
    QStringList m_screenshots;
    bool m_capturing = false;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_captureButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QStackedWidget* m_strip = nullptr;
    QWidget* m_thumbnails = nullptr;
    QHBoxLayout* m_thumbnailRow = nullptr;
};

} // namespace gloamer
