#pragma once

#include "settings/Confirmation.h"
#include "settings/RememberedValues.h"
#include "settings/SettingsPaneView.h"

#include <QAbstractButton>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace gloamer {

class SettingsListSection;
class SettingsSegmentedPicker;
class SettingsRowText;

// One learned value: the value (cut at 45 characters), where it is remembered, "Typed" when learned
// only from typing, its uses and the delete button.
class LearnedValueRow : public QWidget {
    Q_OBJECT
public:
    LearnedValueRow(const SettingsLook& look, std::function<bool()> screenReader, QWidget* parent = nullptr);
    void show(const RememberedValues::Row& row);
    std::function<void()> onDelete;
    QString shownValue() const;
    bool showsTypedBadge() const;
    QAbstractButton* removeButton() const { return m_remove; }

private:
    SettingsLook m_look;
    SettingsRowText* m_text;
    QWidget* m_badge;
    QLabel* m_uses;
    QAbstractButton* m_remove;
};

// Everything the form-filling assistant learned, for one field or by kind of field; single values are
// deleted at once, forgetting typed values and clearing everything ask first.
class RememberedValuesPage : public SettingsPaneView {
    Q_OBJECT
public:
    RememberedValuesPage(const SettingsPaneContext& context,
        std::optional<RememberedValues::Segment> initialSegment = std::nullopt, QWidget* parent = nullptr);
    static SettingsSubpage subpage();

    RememberedValues model() const;
    RememberedValues::Segment shownSegment() const;
    void chooseSegment(RememberedValues::Segment segment);
    const std::vector<RememberedValues::Row>& rows() const { return m_rows; }
    void deleteRow(const RememberedValues::Row& row);
    void clearAll();
    void forgetTyped();
    SettingsListSection* list() const { return m_list; }
    QPushButton* forgetTypedButton() const { return m_forgetTyped; }
    QAbstractButton* segmentButton(RememberedValues::Segment segment) const;

    static Confirmation clearConfirmation();
    static Confirmation forgetTypedConfirmation();

protected:
    void build(QVBoxLayout& column) override;

private:
    void storesChanged();
    void refresh();
    void rankRows(const RememberedValues& values);
    // The picker, footers and buttons for the rows ranked last.
    void present(const RememberedValues& values);
    RememberedValues::Segment shownSegment(const RememberedValues& values) const;

    std::optional<RememberedValues::Segment> m_segment;
    std::vector<RememberedValues::Row> m_rows;
    bool m_wasEmpty = true;
    SettingsListSection* m_list = nullptr;
    SettingsSegmentedPicker* m_picker = nullptr;
    QPushButton* m_forgetTyped = nullptr;
};

} // namespace gloamer
