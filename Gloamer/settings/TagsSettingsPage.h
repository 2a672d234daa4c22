#pragma once

#include "model/Tag.h"
#include "settings/SettingsPaneView.h"

#include <QHash>
#include <QUuid>

class QLineEdit;
class QLabel;

namespace gloamer {

class SettingsListGroup;
class SettingsFooter;

// One tag of the Tags page: its colour swatch (a palette popup), its name (renamed as typed), the
// number of clips carrying it and the delete button.
class TagRowView : public QWidget {
    Q_OBJECT
public:
    TagRowView(const SettingsLook& look, std::function<bool()> screenReader, QWidget* parent = nullptr);
    // Shows `tag`; the name field keeps what the user is typing.
    void show(const Tag& tag, int usage);
    QLineEdit* nameField() const { return m_name; }
    QLabel* usageLabel() const { return m_usage; }
    QAbstractButton* swatch() const { return m_swatch; }
    QAbstractButton* removeButton() const { return m_remove; }
    // Opens the palette popup; returns it (its buttons recolour and close it).
    QWidget* openColors();

    std::function<void(const QString&)> onRename;
    std::function<void(const QString&)> onRecolor;
    std::function<void()> onDelete;

private:
    SettingsLook m_look;
    Tag m_tag;
    QAbstractButton* m_swatch;
    QLineEdit* m_name;
    QLabel* m_usage;
    QAbstractButton* m_remove;
};

// The user's tags with their clip counts; add, rename, recolour and delete, each saved at once.
class TagsSettingsPage : public SettingsPaneView {
    Q_OBJECT
public:
    explicit TagsSettingsPage(const SettingsPaneContext& context, QWidget* parent = nullptr);
    static SettingsSubpage subpage();

    void addTag();
    SettingsListGroup* list() const { return m_list; }
    SettingsFooter* footer() const { return m_footer; }

protected:
    void build(QVBoxLayout& column) override;

private:
    void reload();
    QHash<QUuid, int> m_usage;
    SettingsListGroup* m_list = nullptr;
    SettingsFooter* m_footer = nullptr;
};

} // namespace gloamer
