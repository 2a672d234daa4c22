#pragma once

#include "settings/SettingsPaneView.h"

namespace gloamer {

// The three form-filling switches and the links to what the assistant remembers and where it stays
// quiet.
class AutofillSettingsPane : public SettingsPaneView {
    Q_OBJECT
public:
    explicit AutofillSettingsPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    // The number of remembered values: for fields and by kind together.
    qsizetype rememberedCount() const;

protected:
    void build(QVBoxLayout& column) override;
};

} // namespace gloamer
