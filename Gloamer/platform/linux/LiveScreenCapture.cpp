#include "platform/linux/LiveScreenCapture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace gloamer {

// The frozen screen with the selection drawn over it. Square, frameless, above everything.
class CaptureOverlay final : public QWidget {
public:
    CaptureOverlay(QPixmap frozen, QScreen* screen, ScreenCapture::Done done)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::BypassWindowManagerHint),
          frozen_(std::move(frozen)), done_(std::move(done))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setCursor(Qt::CrossCursor);
        setGeometry(screen->geometry());
    }
    ~CaptureOverlay() override { finish(std::nullopt); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(rect(), frozen_);
        painter.fillRect(rect(), QColor(0, 0, 0, 80));
        if (!selection().isEmpty()) {
            const QRectF source(selection().topLeft() * frozen_.devicePixelRatio(),
                                selection().size() * frozen_.devicePixelRatio());
            painter.drawPixmap(QRectF(selection()), frozen_, source);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRect(selection().adjusted(0, 0, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        anchor_ = current_ = event->position().toPoint();
        dragging_ = true;
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (dragging_) {
            current_ = event->position().toPoint();
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return;
        current_ = event->position().toPoint();
        dragging_ = false;
        const QRect logical = selection();
        if (logical.width() < 2 || logical.height() < 2) {
            update();
            return;
        }
        // The frozen picture is in device pixels; the drag is in logical ones.
        const qreal ratio = frozen_.devicePixelRatio();
        const QRect device(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
                           qRound(logical.height() * ratio));
        finish(frozen_.toImage().copy(device));
        close();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            finish(std::nullopt);
            close();
        }
    }

private:
    QRect selection() const { return QRect(anchor_, current_).normalized() & rect(); }
    void finish(std::optional<QImage> image)
    {
        if (auto done = std::exchange(done_, nullptr))
            done(std::move(image));
    }

    QPixmap frozen_;
    ScreenCapture::Done done_;
    QPoint anchor_;
    QPoint current_;
    bool dragging_ = false;
};

LiveScreenCapture::LiveScreenCapture() = default;

LiveScreenCapture::~LiveScreenCapture() { delete overlay_; }

void LiveScreenCapture::selectRegion(Done done)
{
    delete overlay_;
    // Windows hidden just before are unmapped by the next turn of the loop; a compositor still needs a
    // frame (at most two at 30 Hz) to take them off the screen it shows.
    QTimer::singleShot(70, [this, done = std::move(done)]() mutable {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        QPixmap frozen = screen ? screen->grabWindow(0) : QPixmap();
        if (frozen.isNull()) {
            done(std::nullopt);
            return;
        }
        overlay_ = new CaptureOverlay(std::move(frozen), screen, std::move(done));
        overlay_->show();
        overlay_->raise();
        overlay_->activateWindow();
        overlay_->grabKeyboard();
    });
}

} // namespace gloamer
