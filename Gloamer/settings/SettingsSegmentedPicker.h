#pragma once

#include "settings/SettingsEnvironment.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace gloamer {

// A segmented picker of the settings window: a rounded track with one segment per choice, the chosen
// one raised on it, at its own fixed size (every segment as wide as the widest title). A click or, with
// the keyboard on it, Left and Right choose. Each segment is a checkable button, so assistive tools see
// the choices by their titles and which one is chosen. It is named by its owner.
class SettingsSegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SettingsSegmentedPicker(const SettingsLook& look, const QStringList& titles, QWidget* parent = nullptr);

    int current() const { return m_current; }
    // Shows `index` as chosen without reporting it.
    void setCurrent(int index);
    // A title changes (a count in it); the picker keeps every segment as wide as the widest.
    void setTitle(int index, const QString& title);
    QAbstractButton* segment(int index) const;
    int count() const { return int(m_segments.size()); }
    // The segment the keyboard is on, if any: only the chosen one takes it.
    QWidget* focusedSegment() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user chose a segment other than the current one.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void choose(int index);
    void placeSegments();
    int segmentWidth() const;
    void repaintAll();

    SettingsLook m_look;
    std::vector<QAbstractButton*> m_segments;
    int m_current = 0;
};

} // namespace gloamer
