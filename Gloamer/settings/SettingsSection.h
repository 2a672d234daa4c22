#pragma once

#include "settings/SettingsEnvironment.h"

#include <QLabel>
#include <QPainterPath>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace gloamer {

// The footer text under a group, and a list's empty state: secondary, or danger for an error.
class SettingsFooter : public QLabel {
    Q_OBJECT
public:
    SettingsFooter(const SettingsLook& look, const QString& text, bool isError, QWidget* parent = nullptr);
    void setFooter(const QString& text, bool isError);
    bool isError() const { return m_isError; }

private:
    SettingsLook m_look;
    bool m_isError = false;
};

// The rounded surface of a group; draws a hairline (inset 12) between its visible rows, so a group of
// one row has none and one of three has two.
class SettingsGroupSurface : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroupSurface(const SettingsLook& look, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    QVBoxLayout* rows() const { return m_rows; }
    // The y of every separator drawn, for the tests.
    std::vector<int> separatorPositions() const;
    // The rounded outline, in the surface's coordinates; rows drawing lines of their own clip to it.
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsLook m_look;
    QVBoxLayout* m_rows;
};

// A titled group of rows on a rounded surface with an optional footer; parts not shown leave no gap.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const SettingsLook& look, const std::optional<QString>& header,
        const std::optional<QString>& footer = std::nullopt, bool footerIsError = false, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // Shows, changes or (nothing) removes the footer.
    void setFooter(const std::optional<QString>& footer, bool isError = false);
    SettingsGroupSurface* surface() const { return m_surface; }
    QLabel* header() const { return m_header; }
    SettingsFooter* footer() const { return m_footer; }

private:
    SettingsLook m_look;
    QLabel* m_header = nullptr;
    SettingsGroupSurface* m_surface = nullptr;
    SettingsFooter* m_footer = nullptr;
};

// A label in a style and colour of the kit.
QLabel* settingsLabel(const SettingsLook& look, const QString& text, TypeScale::Style style, const SemanticToken& color,
    QWidget* parent = nullptr);

} // namespace gloamer
