#pragma once

#include "design/FontWeight.h"
#include "design/RGBA.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace gloamer {

class FontLibrary;

// The UI face at a size, or the system font when no library is given (tests of layout alone).
QFont onboardingFont(FontLibrary* fonts, double size, FontWeight weight);

// A wrapped label in one of the fixed colours, whole height of its text.
QLabel* onboardingText(
    const QString& text, const QFont& font, const RGBA& color, Qt::Alignment alignment, QWidget* parent = nullptr);

// The label `onboardingText` makes. A wrapped label lays its text out again for every size it is
// asked for (a selectable one as a whole document, several times over), and the window's content is
// built afresh for each showing and asks the same sizes of the same texts; so the sizes are
// remembered for the process, by everything that decides them. Main thread only.
class OnboardingText : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // For tests: how many sizes were measured rather than remembered.
    static int measuredCount();

private:
    QString measureKey(char what, int width) const;
};

// The page's main action: the title in white on a rounded selection-coloured slab, full width, 42 high.
class OnboardingPrimaryButton : public QAbstractButton {
public:
    OnboardingPrimaryButton(const QFont& font, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A plain text button (no bezel); underlined when asked.
class OnboardingLinkButton : public QAbstractButton {
public:
    OnboardingLinkButton(const QFont& font, const RGBA& color, bool underlined, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RGBA m_color;
};

// The glyph and the words of the permission's state: a breathing dot while waiting, a check mark
// once allowed, which bounces when the grant arrives. One accessible element. The dot breathes only
// while the row is shown (each page has its row, and only one page is shown).
class OnboardingStatusRow : public QWidget {
public:
    OnboardingStatusRow(const QFont& font, QWidget* parent = nullptr);

    void setState(bool held, const QString& text, bool reduceMotion);
    // The grant arrived: the check bounces once (not with reduced motion).
    void bounce(bool reduceMotion);
    bool isPulsing() const { return m_pulse.state() == QAbstractAnimation::Running; }
    QLabel* label() const { return m_label; }
    double glyphOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void breathe(bool shown);

    QLabel* m_label;
    bool m_held = false;
    bool m_reduceMotion = false;
    QVariantAnimation m_pulse;
    QVariantAnimation m_bounce;
};

// What the permission can and cannot do: a tinted block that opens and closes its detail on a click.
class OnboardingTrustBlock : public QWidget {
public:
    OnboardingTrustBlock(FontLibrary* fonts, std::function<void()> onToggle, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onToggle;
    QWidget* m_chevron;
    QWidget* m_detail;
    bool m_expanded = false;
};

} // namespace gloamer
