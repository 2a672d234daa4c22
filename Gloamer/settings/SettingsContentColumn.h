#pragma once

#include "design/SettingsHoverButtonStyle.h"
#include "settings/SettingsEnvironment.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace gloamer {

// The title row of the content column: an optional back button ("Back to <pane>"), the title on one
// line, and the close button.
class SettingsTitleRow : public QWidget {
    Q_OBJECT
public:
    struct Back {
        QString title; // of the page the button returns to
        std::function<void()> action;
    };
    SettingsTitleRow(const SettingsLook& look, const QString& title, std::optional<Back> back,
        std::function<void()> onClose, QWidget* parent = nullptr);
    SettingsHoverButton* backButton() const { return m_back; }
    SettingsHoverButton* closeButton() const { return m_close; }
    QLabel* title() const { return m_title; }

private:
    SettingsHoverButton* m_back = nullptr;
    SettingsHoverButton* m_close = nullptr;
    QLabel* m_title = nullptr;
};

// The right-hand column: the title row, then the pane or sub-page, pushed to the top; the pane scrolls
// under the title row when the window is too short for it.
class SettingsContentColumn : public QWidget {
    Q_OBJECT
public:
    SettingsContentColumn(const SettingsLook& look, const QString& title, std::optional<SettingsTitleRow::Back> back,
        std::function<void()> onClose, QWidget* content, QWidget* parent = nullptr);
    SettingsTitleRow* titleRow() const { return m_titleRow; }
    QWidget* content() const { return m_content; }
    QScrollArea* scroller() const { return m_scroller; }

private:
    SettingsTitleRow* m_titleRow;
    QWidget* m_content;
    QScrollArea* m_scroller = nullptr;
};

} // namespace gloamer
