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
          m_frozen(std::move(frozen)), m_done(std::move(done))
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
        painter.drawPixmap(rect(), m_frozen);
        painter.fillRect(rect(), QColor(0, 0, 0, 80));
        if (!selection().isEmpty()) {
            const QRectF source(
                selection().topLeft() * m_frozen.devicePixelRatio(), selection().size() * m_frozen.devicePixelRatio());
            painter.drawPixmap(QRectF(selection()), m_frozen, source);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRect(selection().adjusted(0, 0, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_anchor = m_current = event->position().toPoint();
        m_dragging = true;
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging) {
            m_current = event->position().toPoint();
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_dragging)
            return;
        m_current = event->position().toPoint();
        m_dragging = false;
        const QRect logical = selection();
        if (logical.width() < 2 || logical.height() < 2) {
            update();
            return;
        }
        // The frozen picture is in device pixels; the drag is in logical ones.
        const qreal ratio = m_frozen.devicePixelRatio();
        const QRect device(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
            qRound(logical.height() * ratio));
        finish(m_frozen.toImage().copy(device));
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
    QRect selection() const { return QRect(m_anchor, m_current).normalized() & rect(); }
    void finish(std::optional<QImage> image)
    {
        if (auto done = std::exchange(m_done, nullptr))
            done(std::move(image));
    }

    QPixmap m_frozen;
    ScreenCapture::Done m_done;
    QPoint m_anchor;
    QPoint m_current;
    bool m_dragging = false;
};

LiveScreenCapture::LiveScreenCapture() = default;

LiveScreenCapture::~LiveScreenCapture()
{
    delete m_overlay;
}

void LiveScreenCapture::selectRegion(Done done)
{
    delete m_overlay;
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
        m_overlay = new CaptureOverlay(std::move(frozen), screen, std::move(done));
        m_overlay->show();
        m_overlay->raise();
        m_overlay->activateWindow();
        m_overlay->grabKeyboard();
    });
}

} // namespace gloamer
