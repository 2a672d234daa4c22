#include "panel/InlineCardEditor.h"

#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "design/RGBA.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "panel/ClipCardFace.h"
#include "platform/Appearance.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace gloamer {

namespace {

AppearanceState appearanceOf(Appearance* appearance)
{
    return appearance ? appearance->current() : AppearanceState{};
}

// The rounded field surface both inputs lie on: a fill with a one-point edge inside it.
class RoundedSurface : public QWidget {
public:
    RoundedSurface(double radius, Appearance* appearance, QWidget* parent)
        : QWidget(parent), m_radius(radius), m_appearance(appearance)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppearanceState a = appearanceOf(m_appearance);
        const QRectF box = QRectF(rect());
        p.fillPath(continuousRoundedRect(box, m_radius), Semantic::fieldBackground.color(a));
        p.setPen(QPen(Semantic::groupStroke.color(a), 1));
        p.drawPath(continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
    }

private:
    double m_radius;
    Appearance* m_appearance;
};

// A slim scroller without arrows, shown only when the text runs longer than the field. Painted here:
// a style sheet would cost each new editor tens of milliseconds.
class SlimScrollBar : public QScrollBar {
public:
    explicit SlimScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) { }
    void setThumbColour(QColor colour)
    {
        colour.setAlphaF(0.45f);
        m_thumb = colour;
        update();
    }
    QSize sizeHint() const override { return QSize(5, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int span = maximum() - minimum() + pageStep();
        if (span <= 0 || maximum() <= minimum())
            return;
        const double length = std::max(16.0, height() * double(pageStep()) / span);
        const double top = (height() - length) * double(value() - minimum()) / double(maximum() - minimum());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_thumb);
        p.drawRoundedRect(QRectF(0.5, top, width() - 1.0, length), 2, 2);
    }

private:
    QColor m_thumb = QColor(0, 0, 0, 110);
};

QPalette textPalette(QPalette palette, const AppearanceState& a)
{
    const QColor text = Semantic::textPrimary.color(a);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    QColor placeholder = Semantic::textSecondary.color(a);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    return palette;
}

} // namespace

// CommitTextEdit ---------------------------------------------------------------------------------------

CommitTextEdit::CommitTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setViewportMargins(kInsetX, kInsetY, kInsetX, kInsetY);
}

void CommitTextEdit::holdOneLine()
{
    // The view scrolls by whole lines and counts as shown only those that fit with a pixel to spare.
    // In a field lower than that (a card with tags leaves one line) none fits, so the view may rest
    // past the last line; an undo that unwraps the text then leaves it showing nothing.
    const int line = int(std::ceil(QFontMetricsF(font()).lineSpacing()));
    setMinimumHeight(line + 2 + 2 * kInsetY + 2 * frameWidth());
}

void CommitTextEdit::keyPressEvent(QKeyEvent* event)
{
    // Qt tells the main Return key (Key_Return) from the keypad's Enter (Key_Enter); only the first
    // commits, and with Ctrl held whatever else is.
    if (event->key() == Qt::Key_Return && (event->modifiers() & Qt::ControlModifier)) {
        if (onCommit)
            onCommit();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (onCancel)
            onCancel();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// TagToggle --------------------------------------------------------------------------------------------

namespace {
constexpr double kToggleHPad = 7, kToggleVPad = 3, kToggleGap = 4, kDot = 6, kCheck = 8;
}

TagToggle::TagToggle(const Tag& tag, bool on, FontLibrary* fonts, Appearance* appearance, QWidget* parent)
    : QAbstractButton(parent), m_tag(tag), m_fonts(fonts), m_appearance(appearance)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(ClipCardFace::uiFont(fonts, 10.5, FontWeight::semibold));
    setText(tag.name);
    // Checkable, so a reader is told whether the clip carries the tag.
    setCheckable(true);
    setOn(on);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (m_following)
            return;
        // A reader's toggle action sets the state itself; the clip's tags decide it, so the state goes
        // back and the action asks for the change as a click does.
        setOn(!checked);
        QMetaObject::invokeMethod(this, &QAbstractButton::click, Qt::QueuedConnection);
    });
}

void TagToggle::setOn(bool on)
{
    if (on == isChecked())
        return;
    m_following = true;
    setChecked(on);
    m_following = false;
    setFixedSize(sizeHint());
    update();
}

QSize TagToggle::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = kToggleHPad * 2 + kDot + kToggleGap + metrics.horizontalAdvance(m_tag.name);
    if (isChecked())
        width += kCheck + kToggleGap;
    const double height = std::max(metrics.height(), kDot) + kToggleVPad * 2;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void TagToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppearanceState a = appearanceOf(m_appearance);
    const QRectF box = QRectF(rect());
    const QColor tagColour = RGBA::fromHex(QStringView(m_tag.colorHex)).color();
    QColor fill = tagColour;
    fill.setAlphaF(0.28f);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, isChecked() ? fill : Semantic::controlFill.color(a));

    const QColor ink = (isChecked() ? Semantic::textPrimary : Semantic::textSecondary).color(a);
    double x = kToggleHPad;
    const double mid = box.height() / 2;
    if (isChecked()) {
        Symbols::paint(p, QRectF(x, mid - kCheck / 2, kCheck, kCheck), u"checkmark", ink, 3);
        x += kCheck + kToggleGap;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(tagColour);
    p.drawEllipse(QRectF(x, mid - kDot / 2, kDot, kDot));
    x += kDot + kToggleGap;
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, m_tag.name);
}

// InlineCardEditor -------------------------------------------------------------------------------------

InlineCardEditor::InlineCardEditor(const ClipItem& item, const QList<Tag>& allTags, Callbacks callbacks,
    FontLibrary* fonts, Appearance* appearance, Scheduler* scheduler, QWidget* parent)
    : QWidget(parent), m_item(item), m_allTags(allTags), m_callbacks(std::move(callbacks)), m_fonts(fonts),
      m_appearance(appearance)
{
    setObjectName(QStringLiteral("InlineCardEditor"));
    setAttribute(Qt::WA_TranslucentBackground);
    // It stands in the list of clips in the card's place: an entry of that list to a reader, with the
    // fields inside.
    AccessibleTraits::setRole(*this, QAccessible::ListItem);
    setAccessibleName(QStringLiteral("Editing clip"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(13, 13, 13, 13);
    stack->setSpacing(8);

    m_editingLabel = new QLabel(QStringLiteral("Editing"), this);
    QFont labelFont = ClipCardFace::uiFont(fonts, 11, FontWeight::semibold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    m_editingLabel->setFont(labelFont);
    stack->addWidget(m_editingLabel);

    auto* titleSurface = new RoundedSurface(8, appearance, this);
    auto* titleBox = new QHBoxLayout(titleSurface);
    titleBox->setContentsMargins(8, 6, 8, 6);
    m_title = new QLineEdit(item.customLabel.value_or(QString()), titleSurface);
    m_title->setObjectName(QStringLiteral("EditorTitle"));
    m_title->setPlaceholderText(QStringLiteral("Title (optional)"));
    // A placeholder is gone once typed over and is no name: a reader is told the field's name.
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setFrame(false);
    m_title->setFont(ClipCardFace::uiFont(fonts, 13, FontWeight::semibold));
    m_title->setTextMargins(0, 0, 0, 0);
    m_title->installEventFilter(this);
    titleBox->addWidget(m_title);
    stack->addWidget(titleSurface);

    m_textSurface = new RoundedSurface(10, appearance, this);
    auto* textBox = new QVBoxLayout(m_textSurface);
    textBox->setContentsMargins(8, 8, 8, 8);
    m_text = new CommitTextEdit(m_textSurface);
    m_text->setObjectName(QStringLiteral("EditorText"));
    m_text->setAccessibleName(QStringLiteral("Clip text"));
    // The viewport passes the keyboard on to the editor; a reader is to find it on the editor.
    AccessibleTraits::set(*m_text->viewport(), {.role = {}, .selected = {}, .press = {}, .focusGoesToParent = true});
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setPlainText(item.content);
    // The only inset is the view margins; the document adds none of its own.
    m_text->document()->setDocumentMargin(0);
    m_text->setFont(ClipCardFace::uiFont(fonts, 14, FontWeight::regular));
    m_text->holdOneLine();
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBar(new SlimScrollBar(m_text));
    m_text->verticalScrollBar()->setAccessibleName(QStringLiteral("Clip text"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    m_text->onCommit = [this] { commitOnce(); };
    m_text->onCancel = [this] { cancelOnce(); };
    textBox->addWidget(m_text);
    stack->addWidget(m_textSurface, 1);

    buildTagStrip();

    m_hint = new QLabel(hint, this);
    m_hint->setFont(ClipCardFace::uiFont(fonts, 10, FontWeight::medium));
    stack->addWidget(m_hint);

    applyStyle();
    if (appearance)
        connect(appearance, &Appearance::changed, this, &InlineCardEditor::applyStyle);

    // The text, not the title, takes the keyboard, once the editor is in its window.
    if (scheduler)
        m_focusTask = scheduler->runAfter(Scheduler::Duration(0), this, [this] { takeKeyboard(); });
    else
        QTimer::singleShot(0, this, &InlineCardEditor::takeKeyboard);
}

InlineCardEditor::~InlineCardEditor() = default;

void InlineCardEditor::buildTagStrip()
{
    if (m_allTags.isEmpty())
        return;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("EditorTags"));
    // The toggles take clicks, not the keyboard: the strip holding them is no stop for Tab either.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Tags"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(24);
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    m_tagRow = new QHBoxLayout(row);
    m_tagRow->setContentsMargins(0, 0, 0, 0);
    m_tagRow->setSpacing(5);
    for (const Tag& tag : m_allTags) {
        auto* toggle = new TagToggle(tag, m_item.tagIDs.contains(tag.id), m_fonts, m_appearance, row);
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle] {
            // Copies: the store's answer re-sets this editor, which replaces the callbacks and may
            // delete the toggle while the call is still running.
            const auto onToggleTag = m_callbacks.onToggleTag;
            const Tag tag = toggle->tag();
            if (onToggleTag)
                onToggleTag(tag);
        });
        m_tagRow->addWidget(toggle, 0, Qt::AlignVCenter);
        m_toggles.append(toggle);
    }
    row->adjustSize();
    scroll->setWidget(row);
    m_tagStrip = scroll;
    static_cast<QVBoxLayout*>(layout())->addWidget(scroll);
}

bool InlineCardEditor::showsTagStrip() const
{
    return m_tagStrip != nullptr;
}

void InlineCardEditor::setItem(const ClipItem& item, const QList<Tag>& allTags, Callbacks callbacks)
{
    const bool sameTags = allTags == m_allTags;
    m_item = item;
    m_callbacks = std::move(callbacks);
    if (!sameTags) {
        m_allTags = allTags;
        qDeleteAll(m_toggles);
        m_toggles.clear();
        delete m_tagStrip;
        m_tagStrip = nullptr;
        // The hint stays last.
        layout()->removeWidget(m_hint);
        buildTagStrip();
        static_cast<QVBoxLayout*>(layout())->addWidget(m_hint);
        return;
    }
    for (TagToggle* toggle : std::as_const(m_toggles))
        toggle->setOn(item.tagIDs.contains(toggle->tag().id));
    if (m_tagStrip)
        if (QWidget* row = static_cast<QScrollArea*>(m_tagStrip)->widget())
            row->adjustSize();
}

void InlineCardEditor::commitOnce()
{
    if (m_finished)
        return;
    m_finished = true;
    const QString title = m_title->text().trimmed();
    const std::optional<QString> reported = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    // A copy: the store's answer to the commit re-sets this editor, replacing the callbacks (and the
    // clip they hold) while the call is still running.
    const auto onCommit = m_callbacks.onCommit;
    if (onCommit)
        onCommit(m_text->toPlainText(), reported);
}

void InlineCardEditor::cancelOnce()
{
    if (m_finished)
        return;
    m_finished = true;
    const auto onCancel = m_callbacks.onCancel;
    if (onCancel)
        onCancel();
}

void InlineCardEditor::takeKeyboard()
{
    m_text->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = m_text->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_text->setTextCursor(cursor);
}

bool InlineCardEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // In the title both Return keys commit, and the key is used up here.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitOnce();
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancelOnce();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InlineCardEditor::applyStyle()
{
    const AppearanceState a = appearanceOf(m_appearance);
    QPalette label = m_editingLabel->palette();
    label.setColor(QPalette::WindowText, Semantic::accentText.color(a));
    m_editingLabel->setPalette(label);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, Semantic::textSecondary.color(a));
    m_hint->setPalette(hintPalette);
    m_title->setPalette(textPalette(m_title->palette(), a));
    m_text->setPalette(textPalette(m_text->palette(), a));
    if (auto* slim = dynamic_cast<SlimScrollBar*>(m_text->verticalScrollBar()))
        slim->setThumbColour(Semantic::textSecondary.color(a));
    m_text->viewport()->setPalette(textPalette(m_text->viewport()->palette(), a));
    update();
    for (TagToggle* toggle : std::as_const(m_toggles))
        toggle->update();
}

} // namespace gloamer
