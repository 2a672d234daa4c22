#include "panel/HeaderBar.h"

#include "panel/ClipCardFace.h"
#include "design/Semantic.h"
#include "panel/ClipboardViewModel.h"
#include "platform/Appearance.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace gloamer {

HeaderBar::HeaderBar(ClipboardViewModel& bindings, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_bindings(bindings), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("HeaderBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setFont(ClipCardFace::uiFont(m_bindings.environment().fonts, 13, FontWeight::regular));
    m_search->setFixedHeight(30);
    m_search->setMaximumWidth(420);
    m_search->installEventFilter(this);
    row->addWidget(m_search);
    row->addStretch(1);
    applyStyle();

    connect(m_search, &QLineEdit::textEdited, &m_bindings, &ClipboardViewModel::setSearchText);
    connect(&m_bindings, &ClipboardViewModel::searchTextChanged, this, [this] {
        if (m_search->text() != m_bindings.searchText())
            m_search->setText(m_bindings.searchText());
    });
    connect(&m_bindings, &ClipboardViewModel::focusChanged, this, &HeaderBar::followFocus);
    connect(&m_bindings, &ClipboardViewModel::searchCaretToEndRequested, this, [this] {
        m_search->deselect();
        m_search->setCursorPosition(int(m_search->text().size()));
    });
    if (Appearance* appearance = m_bindings.environment().appearance)
        connect(appearance, &Appearance::changed, this, &HeaderBar::applyStyle);
}

void HeaderBar::applyStyle()
{
    Appearance* appearance = m_bindings.environment().appearance;
    const AppearanceState a = appearance ? appearance->current() : AppearanceState{};
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 9px; padding: 0 10px; }")
                                .arg(Semantic::fieldBackground.color(a).name(QColor::HexArgb),
                                    Semantic::textPrimary.color(a).name(QColor::HexArgb),
                                    Semantic::groupStroke.color(a).name(QColor::HexArgb)));
}

void HeaderBar::followFocus()
{
    if (m_bindings.focus() == std::optional(ClipboardViewModel::Focus::search) && !m_search->hasFocus()
        && m_search->isVisible())
        m_search->setFocus(Qt::OtherFocusReason);
}

bool HeaderBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        if (event->type() == QEvent::FocusIn)
            m_bindings.setFocus(ClipboardViewModel::Focus::search);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
            && m_callbacks.onSearchDown) {
            m_callbacks.onSearchDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace gloamer
