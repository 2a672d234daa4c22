#pragma once

#include "design/Tone.h"
#include "settings/SettingsEnvironment.h"

#include <QWidget>

namespace gloamer {

// The text and dot colour, and the badge background, of a tone.
const SemanticToken& toneText(Tone tone);
const SemanticToken& toneBackground(Tone tone);

// A 6-point dot in a tone's colour.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(const SettingsLook& look, Tone tone, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {6, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsLook m_look;
    Tone m_tone;
};

// A capsule with a title in a tone's colours; success and attention badges lead with a dot.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    StatusBadge(const SettingsLook& look, const QString& title, Tone tone, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    Tone tone() const { return m_tone; }
    bool hasDot() const { return m_tone == Tone::success || m_tone == Tone::attention; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsLook m_look;
    QString m_title;
    Tone m_tone;
};

// Buttons at the trailing edge, in the order given, 8 points apart.
QWidget* settingsTrailingActions(const QList<QWidget*>& buttons, QWidget* parent = nullptr);

} // namespace gloamer
