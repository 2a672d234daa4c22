#pragma once

#include "fields/FieldSignatureDisplay.h"
#include "settings/SettingsPaneView.h"

#include <vector>

class QPushButton;

namespace gloamer {

class SettingsListSection;

// The fields where the user dismissed a suggestion, so the assistant stays quiet there; each can be
// re-enabled, or all at once.
class DismissedFieldsPage : public SettingsPaneView {
    Q_OBJECT
public:
    struct DismissedField {
        QString signature;
        FieldDescription description;
    };
    explicit DismissedFieldsPage(const SettingsPaneContext& context, QWidget* parent = nullptr);
    static SettingsSubpage subpage();

    // By signature, in ordinary string order.
    const std::vector<DismissedField>& fields() const { return m_fields; }
    void reenable(const QString& signature);
    void reenableAll();
    SettingsListSection* list() const { return m_list; }
    QPushButton* reenableAllButton() const { return m_reenableAll; }

protected:
    void build(QVBoxLayout& column) override;

private:
    void reload();
    std::vector<DismissedField> m_fields;
    SettingsListSection* m_list = nullptr;
    QPushButton* m_reenableAll = nullptr;
};

} // namespace gloamer
