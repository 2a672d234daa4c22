#include "services/BugReportView.h"

#include "design/AccessibleTraits.h"
#include "design/AppFont.h"
#include "design/ContinuousCorners.h"
#include "design/Symbols.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace gloamer {

namespace {

// Whether `path` names a regular file, following links. Only such a file is ever read: a pipe would
// block the interface thread, and a device (or a link to one) never ends.
bool isRegularFile(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QColor secondaryColor(const QPalette& palette, double alpha)
{
    QColor color = palette.color(QPalette::PlaceholderText);
    color.setAlphaF(alpha);
    return color;
}

// The thumbnail's remove control: the crossed circle, white on a black disc at 60 % opacity.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("remove"));
        setAccessibleName(QStringLiteral("Remove screenshot"));
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(15, 15);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawEllipse(QRectF(rect()));
        Symbols::paint(painter, QRectF(rect()), u"xmark.circle.fill", Qt::white, 2.2);
    }
};

// The empty strip: its hint inside a rounded rectangle drawn with a dashed line.
class DashedPlaceholder final : public QWidget {
public:
    DashedPlaceholder(QLabel* hint, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("placeholder"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        hint->setParent(this);
        layout->addWidget(hint);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(secondaryColor(palette(), 0.4), 1);
        // Dashes of 5 with gaps of 5 (in units of the 1-point line).
        pen.setDashPattern({5, 5});
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
    }
};

QLabel* label(FontLibrary& fonts, const QString& text, double size, FontWeight weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fonts.ui(size, weight));
    return l;
}

// One attached screenshot: the picture filling 120 x 80 with rounded corners, or a grey tile when the
// file is not an image, and a remove button in its corner.
class Thumbnail final : public QWidget {
public:
    Thumbnail(const QString& path, std::function<void()> remove, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(120, 80);
        if (isRegularFile(path)) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (!image.isNull())
                m_picture = image.scaled(
                    size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        }
        auto* close = new RemoveButton(this);
        close->move(width() - 3 - close->width(), 3);
        connect(close, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
        QColor secondary = palette().color(QPalette::PlaceholderText);
        if (m_picture.isNull()) {
            secondary.setAlphaF(0.2);
            painter.fillPath(shape, secondary);
        } else {
            painter.setClipPath(shape);
            const QSizeF shown = QSizeF(m_picture.size()) / devicePixelRatioF();
            painter.drawImage(
                QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), m_picture);
            painter.setClipping(false);
        }
        secondary.setAlphaF(0.3);
        painter.setPen(QPen(secondary, 1));
        painter.drawPath(shape);
    }

private:
    QImage m_picture;
};

} // namespace

BugReportView::BugReportView(Actions actions, FontLibrary& fonts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_actions(std::move(actions))
{
    setWindowTitle(QStringLiteral("Report a Bug"));
    // A plain widget standing as a window reads as a bare filler; a reader must hear a window.
    AccessibleTraits::setRole(*this, QAccessible::Window);
    setFixedSize(480, 560);
    setAcceptDrops(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(3);
    header->addWidget(label(fonts, QStringLiteral("Report a Bug"), 17, FontWeight::semibold, this));
    auto* explanation = label(fonts,
        QStringLiteral("Describe what went wrong and attach screenshots. Exports a report "
                       "(+ recent logs and environment) to your Desktop, ready to attach to a "
                       "bug report."),
        11.5, FontWeight::regular, this);
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(explanation);
    column->addLayout(header);

    auto* descriptionColumn = new QVBoxLayout;
    descriptionColumn->setSpacing(5);
    const QString question = QStringLiteral("What went wrong?");
    descriptionColumn->addWidget(label(fonts, question, 12.5, FontWeight::semibold, this));
    m_editor = new QPlainTextEdit(this);
    m_editor->setAccessibleName(question);
    // The editor holds the keyboard, not the viewport it draws the text in.
    AccessibleTraits::set(*m_editor->viewport(), {.role = {}, .selected = {}, .press = {}, .focusGoesToParent = true});
    m_editor->setFont(fonts.ui(13, FontWeight::regular));
    m_editor->setMinimumHeight(120);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { padding: 6px; border-radius: 7px; "
                                           "border: 1px solid rgba(128,128,128,77); }"));
    descriptionColumn->addWidget(m_editor);
    column->addLayout(descriptionColumn);

    auto* shots = new QVBoxLayout;
    shots->setSpacing(7);
    auto* shotsHeader = new QHBoxLayout;
    shotsHeader->addWidget(label(fonts, QStringLiteral("Screenshots"), 12.5, FontWeight::semibold, this));
    shotsHeader->addStretch();
    m_captureButton = new QPushButton(QStringLiteral("Capture"), this);
    m_captureButton->setObjectName(QStringLiteral("capture"));
    m_captureButton->setAutoDefault(false);
    m_addButton = new QPushButton(QStringLiteral("Add Image"), this);
    m_addButton->setObjectName(QStringLiteral("addImage"));
    m_addButton->setAutoDefault(false);
    auto* addButton = m_addButton;
    updateSymbols();
    shotsHeader->addWidget(m_captureButton);
    shotsHeader->addWidget(addButton);
    shots->addLayout(shotsHeader);

    m_strip = new QStackedWidget(this);
    m_strip->setFixedHeight(88);
    m_strip->setAcceptDrops(true);
    m_strip->installEventFilter(this);
    auto* hint = label(fonts,
        QStringLiteral("No screenshots. Capture a region or add an image.\nYou can also drop "
                       "image files here."),
        11, FontWeight::regular, m_strip);
    hint->setAlignment(Qt::AlignCenter);
    hint->setForegroundRole(QPalette::PlaceholderText);
    m_strip->addWidget(new DashedPlaceholder(hint, m_strip));
    auto* scroll = new QScrollArea(m_strip);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    m_thumbnails = new QWidget(scroll);
    m_thumbnailRow = new QHBoxLayout(m_thumbnails);
    m_thumbnailRow->setContentsMargins(0, 2, 0, 2);
    m_thumbnailRow->setSpacing(10);
    scroll->setWidget(m_thumbnails);
    m_strip->addWidget(scroll);
    shots->addWidget(m_strip);
    column->addLayout(shots);

    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);
    auto* createButton = new QPushButton(QStringLiteral("Create Report"), this);
    createButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(createButton);
    column->addLayout(buttons);

    connect(m_captureButton, &QPushButton::clicked, this, &BugReportView::capture);
    connect(addButton, &QPushButton::clicked, this, &BugReportView::pickFiles);
    connect(cancelButton, &QPushButton::clicked, this, &BugReportView::cancel);
    connect(createButton, &QPushButton::clicked, this, &BugReportView::submit);
    rebuildStrip();
}

QString BugReportView::description() const
{
    return m_editor->toPlainText();
}

bool BugReportView::handleDrop(const QMimeData& data)
{
    bool anyFile = false;
    QStringList images;
    const QMimeDatabase types;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        anyFile = true;
        const QString path = url.toLocalFile();
        // Judged by the name alone, as the picker does; a file that is no image shows as a grey tile.
        if (types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().startsWith(QStringLiteral("image/")))
            images << path;
    }
    addScreenshots(images);
    return anyFile;
}

void BugReportView::removeScreenshot(int index)
{
    if (index < 0 || index >= m_screenshots.size())
        return;
    m_screenshots.removeAt(index);
    rebuildStrip();
}

void BugReportView::capture()
{
    if (m_capturing || !m_actions.capture)
        return;
    m_capturing = true;
    m_captureButton->setEnabled(false);
    m_actions.capture([self = QPointer(this)](std::optional<QString> path) {
        if (!self)
            return;
        self->m_capturing = false;
        self->m_captureButton->setEnabled(true);
        if (path)
            self->addScreenshots({*path});
    });
}

void BugReportView::pickFiles()
{
    if (m_actions.pickImages)
        addScreenshots(m_actions.pickImages());
}

void BugReportView::submit()
{
    if (m_actions.submit)
        m_actions.submit(description(), m_screenshots);
}

void BugReportView::cancel()
{
    if (m_actions.cancel)
        m_actions.cancel();
}

void BugReportView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BugReportView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateSymbols();
}

void BugReportView::updateSymbols()
{
    // The symbols take the buttons' text colour, so they follow a light or dark palette.
    const QColor color = palette().color(QPalette::ButtonText);
    if (m_captureButton)
        m_captureButton->setIcon(Symbols::icon(u"camera.viewfinder", color));
    if (m_addButton)
        m_addButton->setIcon(Symbols::icon(u"photo", color));
}

void BugReportView::closeEvent(QCloseEvent* event)
{
    // The window lives as long as the application; closing only hides it.
    event->ignore();
    cancel();
}

bool BugReportView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (handleDrop(*drop->mimeData()))
                drop->acceptProposedAction();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BugReportView::addScreenshots(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_screenshots += paths;
    rebuildStrip();
}

void BugReportView::rebuildStrip()
{
    while (QLayoutItem* item = m_thumbnailRow->takeAt(0)) {
        // A thumbnail may be removing itself from inside its own button's click.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < m_screenshots.size(); ++i)
        m_thumbnailRow->addWidget(new Thumbnail(
            m_screenshots.at(i), [this, i] { removeScreenshot(i); }, m_thumbnails));
    m_thumbnailRow->addStretch();
    m_strip->setCurrentIndex(m_screenshots.isEmpty() ? 0 : 1);
}

} // namespace gloamer
