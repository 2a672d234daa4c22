#include "settings/SettingsPaneView.h"

#include <QTimer>
#include <QVBoxLayout>

namespace gloamer {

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
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    build(*column);
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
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
