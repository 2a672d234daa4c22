#pragma once

#include "settings/SettingsEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace gloamer {

// A row's text column: the label and, below it, an optional detail (an empty detail still takes its
// line). `lineLimit` 1 cuts both to one line with an ellipsis.
class SettingsRowText : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<int> lineLimit;
        bool dimmed = false;
        bool emphasized = false;
    };
    SettingsRowText(const SettingsLook& look, const QString& label, const std::optional<QString>& detail,
        Options options, QWidget* parent = nullptr);
    SettingsRowText(
        const SettingsLook& look, const QString& label, const std::optional<QString>& detail, QWidget* parent = nullptr)
        : SettingsRowText(look, label, detail, Options{}, parent)
    {
    }

    void setTexts(const QString& label, const std::optional<QString>& detail);
    QString label() const { return m_labelText; }
    std::optional<QString> detail() const { return m_detailText; }
    QLabel* labelWidget() const { return m_label; }
    QLabel* detailWidget() const { return m_detail; }

private:
    void applyTexts();
    SettingsLook m_look;
    Options m_options;
    QString m_labelText;
    std::optional<QString> m_detailText;
    QLabel* m_label;
    QLabel* m_detail;
};

// Row padding: 12 across, 8 up and down, at least 40 high.
void applySettingsRowPadding(QWidget& row, QHBoxLayout& layout);

// One row: the text column and a trailing control (a switch, menu, button, badge...), which keeps its
// full width unless `flexibleAccessory`; a long label wraps instead of pushing the control out.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const SettingsLook& look, const QString& label, const std::optional<QString>& detail,
        QWidget* accessory, bool flexibleAccessory = false, QWidget* parent = nullptr);
    SettingsRowText* text() const { return m_text; }
    QWidget* accessory() const { return m_accessory; }

private:
    SettingsRowText* m_text;
    QWidget* m_accessory;
};

// A whole-row button that opens a sub-page: label, optional value (a count) and a chevron; the row
// lights up under the pointer.
class SettingsLinkRow : public QAbstractButton {
    Q_OBJECT
public:
    SettingsLinkRow(const SettingsLook& look, const QString& label, const std::optional<QString>& value,
        std::function<void()> action, QWidget* parent = nullptr);
    void setValue(const std::optional<QString>& value);
    std::optional<QString> value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsLook m_look;
    std::optional<QString> m_value;
    bool m_hovered = false;
};

} // namespace gloamer
