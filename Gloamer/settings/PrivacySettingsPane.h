#pragma once

#include "model/IgnoredApp.h"
#include "settings/SettingsPaneView.h"

class QMenu;
class QToolButton;

namespace gloamer {

class SettingsListGroup;

// Pausing capture, text in images, learning from typing, and the applications in which nothing is
// captured, suggested or learned.
class PrivacySettingsPane : public SettingsPaneView {
    Q_OBJECT
public:
    explicit PrivacySettingsPane(const SettingsPaneContext& context, QWidget* parent = nullptr);

    // The applications "Add App..." offers now.
    QList<IgnoredApp> candidates() const;
    // Fills the menu afresh from the running applications.
    void fillAddMenu(QMenu& menu) const;
    void ignore(const IgnoredApp& app);
    void unignore(const QString& bundleID);
    SettingsListGroup* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }

protected:
    void build(QVBoxLayout& column) override;

private:
    SettingsListGroup* m_list = nullptr;
    QToolButton* m_add = nullptr;
};

} // namespace gloamer
