#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace gloamer {

class Appearance;
class FontLibrary;

// What the panel shows instead of the row when there is nothing to show: a clipboard symbol and a
// line that says why. As tall as the row, as wide as the panel.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr double height = 228;

    EmptyStateView(Appearance* appearance, FontLibrary* fonts, QWidget* parent = nullptr);

    const QString& message() const { return m_message; }
    void setMessage(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Appearance> m_appearance;
    FontLibrary* m_fonts = nullptr;
    QString m_message;
};

} // namespace gloamer
