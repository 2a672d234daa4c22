#include "settings/SettingsPaneView.h"

#include "settings/SettingsSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace gloamer {

namespace {
// Where a control stands in a pane's content, to find its counterpart in the content built anew: the
// same kind of control under the same name (the same one of several such), or else the one at the
// same place in the order Tab visits (a menu button's name carries its choice, which just changed).
struct ControlPlace {
    QByteArray kind;
    QString name;
    qsizetype sameNamed = 0;
    qsizetype index = 0;
};

QString controlName(const QWidget& widget)
{
    if (!widget.accessibleName().isEmpty())
        return widget.accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    return {};
}

QList<QWidget*> controlsOf(const QWidget& body)
{
    QList<QWidget*> controls;
    for (QWidget* widget : body.findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && !widget->isHidden())
            controls << widget;
    return controls;
}

std::optional<ControlPlace> placeOf(const QWidget& control, const QWidget& body)
{
    const QList<QWidget*> controls = controlsOf(body);
    const qsizetype index = controls.indexOf(&control);
    if (index < 0)
        return std::nullopt;
    ControlPlace place{control.metaObject()->className(), controlName(control), 0, index};
    for (qsizetype i = 0; i < index; ++i)
        if (controls[i]->metaObject()->className() == place.kind && controlName(*controls[i]) == place.name)
            ++place.sameNamed;
    return place;
}

QWidget* controlAt(const ControlPlace& place, const QWidget& body)
{
    const QList<QWidget*> controls = controlsOf(body);
    qsizetype seen = 0;
    for (QWidget* control : controls)
        if (control->metaObject()->className() == place.kind && controlName(*control) == place.name
            && seen++ == place.sameNamed)
            return control;
    if (place.index < controls.size() && controls[place.index]->metaObject()->className() == place.kind)
        return controls[place.index];
    return nullptr;
}
} // namespace

SettingsPaneView::SettingsPaneView(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent), m_environment(context.environment), m_openSubpage(context.openSubpage)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
}

void SettingsPaneView::rebuild()
{
    m_rebuildPending = false;
    if (m_parked) {
        m_rebuildWhenBack = true;
        return;
    }
    m_rebuildWhenBack = false;
    // A control the user just used (a switch flipped, a choice made) is built anew with everything
    // else; the keyboard stays on it rather than falling, as the old one hides, to the next widget of
    // the window (the sidebar), and a reader hears the new control with its new state.
    std::optional<ControlPlace> focusedPlace;
    if (QWidget* focused = QApplication::focusWidget(); m_body && focused && m_body->isAncestorOf(focused))
        focusedPlace = placeOf(*focused, *m_body);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    build(*column);
    QWidget* old = std::exchange(m_body, body);
    if (old)
        layout()->removeWidget(old);
    layout()->addWidget(body);
    if (focusedPlace && isVisible()) {
        // Shown now rather than by the layout's later turn: the keyboard goes only to a control on show.
        body->show();
        if (QWidget* twin = controlAt(*focusedPlace, *body))
            twin->setFocus(Qt::OtherFocusReason);
    }
    if (old) {
        old->hide();
        old->deleteLater();
    }
    announceRefusals();
}

void SettingsPaneView::announceRefusals()
{
    QStringList shown;
    if (m_body)
        for (const SettingsFooter* footer : m_body->findChildren<SettingsFooter*>())
            if (footer->isError() && !footer->text().isEmpty())
                shown << footer->text();
    for (const QString& refusal : shown)
        if (!m_refusals.contains(refusal))
            m_environment.announce(refusal);
    m_refusals = shown;
}

void SettingsPaneView::park()
{
    if (m_parked)
        return;
    m_parked = true;
    parked();
}

void SettingsPaneView::unpark()
{
    if (!m_parked)
        return;
    m_parked = false;
    reappeared();
    if (m_rebuildWhenBack)
        rebuild();
}

void SettingsPaneView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void SettingsPaneView::openSubpage(const SettingsSubpage& page) const
{
    if (m_openSubpage)
        m_openSubpage(page);
}

QPushButton* settingsButton(const QString& title, std::function<void()> action, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace gloamer
