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
    : QWidget(parent)
    , bindings_(bindings)
    , callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("HeaderBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("SearchField"));
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setFont(ClipCardFace::uiFont(bindings_.environment().fonts, 13, FontWeight::regular));
    search_->setFixedHeight(30);
    search_->setMaximumWidth(420);
    search_->installEventFilter(this);
    row->addWidget(search_);
    row->addStretch(1);
    applyStyle();

    connect(search_, &QLineEdit::textEdited, &bindings_, &ClipboardViewModel::setSearchText);
    connect(&bindings_, &ClipboardViewModel::searchTextChanged, this, [this] {
        if (search_->text() != bindings_.searchText())
            search_->setText(bindings_.searchText());
    });
    connect(&bindings_, &ClipboardViewModel::focusChanged, this, &HeaderBar::followFocus);
    connect(&bindings_, &ClipboardViewModel::searchCaretToEndRequested, this, [this] {
        search_->deselect();
        search_->setCursorPosition(int(search_->text().size()));
    });
    if (Appearance* appearance = bindings_.environment().appearance)
        connect(appearance, &Appearance::changed, this, &HeaderBar::applyStyle);
}

void HeaderBar::applyStyle()
{
    Appearance* appearance = bindings_.environment().appearance;
    const AppearanceState a = appearance ? appearance->current() : AppearanceState{};
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                          " border-radius: 9px; padding: 0 10px; }")
                               .arg(Semantic::fieldBackground.color(a).name(QColor::HexArgb),
                                    Semantic::textPrimary.color(a).name(QColor::HexArgb),
                                    Semantic::groupStroke.color(a).name(QColor::HexArgb)));
}

void HeaderBar::followFocus()
{
    if (bindings_.focus() == std::optional(ClipboardViewModel::Focus::search) && !search_->hasFocus()
        && search_->isVisible())
        search_->setFocus(Qt::OtherFocusReason);
}

bool HeaderBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_) {
        if (event->type() == QEvent::FocusIn)
            bindings_.setFocus(ClipboardViewModel::Focus::search);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
            && callbacks_.onSearchDown) {
            callbacks_.onSearchDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace gloamer
