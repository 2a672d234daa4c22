#pragma once

#include "model/MatchMode.h"
#include "model/Tag.h"
#include "panel/HeaderContext.h"

#include <QVariantAnimation>
#include <QWidget>

class QLineEdit;

namespace gloamer {

class SettingsHoverButton;
class SymbolButton;
class TokenStrip;

// The search field of the header: from left to right the magnifier (or, without the accessibility
// permission, a warning), the selected tags as tokens, the any/all switch when two or more tags are
// selected, the text, a clear button while there is text, and the tag button. Between 300 and 420
// points wide, 32 high, on a rounded field ground. It shows what it is given and reports what the user
// does; the header binds it to the panel's state.
class SearchFieldView : public QWidget {
    Q_OBJECT
public:
    static constexpr double fieldHeight = 32;
    static constexpr double minimumWidth = 300;
    static constexpr double maximumWidth = 420;

    explicit SearchFieldView(const HeaderContext& context, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    SymbolButton* leadingIcon() const { return m_leading; }
    TokenStrip* tokenStrip() const { return m_tokens; }
    SettingsHoverButton* matchModeToggle() const { return m_matchToggle; }
    SymbolButton* clearButton() const { return m_clear; }
    SettingsHoverButton* tagButton() const { return m_tagButton; }

    void setTokens(const QList<Tag>& tokens);
    void setMatchMode(MatchMode mode);
    void setAccessibilityOK(bool ok);
    // The text shown; the clear button comes and goes with it.
    void setText(const QString& text);

    QSize sizeHint() const override;

signals:
    void textEdited(const QString& text);
    void clearClicked();
    void leadingIconClicked();
    void matchModeToggled();
    void tokenRemoved(const QUuid& tagID);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPalette();
    void revealClearButton(bool shown);

    HeaderContext m_context;
    SymbolButton* m_leading = nullptr;
    TokenStrip* m_tokens = nullptr;
    SettingsHoverButton* m_matchToggle = nullptr;
    QLineEdit* m_edit = nullptr;
    SymbolButton* m_clear = nullptr;
    SettingsHoverButton* m_tagButton = nullptr;
    MatchMode m_matchMode = MatchMode::any;
    QVariantAnimation m_clearReveal;
};

} // namespace gloamer
