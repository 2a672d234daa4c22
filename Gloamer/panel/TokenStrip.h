#pragma once

#include "model/Tag.h"
#include "panel/HeaderContext.h"
#include "panel/Tween.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace gloamer {

class TagTokenView;

// The selected tags as a row of tokens inside the search field: as wide as its tokens up to 200
// points, beyond that it scrolls sideways (a vertical wheel too) and its trailing edge fades out.
// After the first set of tokens a change animates: new tokens fade in where they belong, removed ones
// fade out in place, the others glide to their new places and the strip's width follows.
class TokenStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr double maximumWidth = 200;
    static constexpr double spacing = 4;

    TokenStrip(const HeaderContext& context, QWidget* parent = nullptr);
    ~TokenStrip() override;

    // Shows these tags, in this order; token widgets are kept for tags that stay.
    void setTokens(const QList<Tag>& tags);
    // The tokens of the tags shown, in order; tokens still fading out are not among them.
    QList<TagTokenView*> tokenViews() const;
    // Whether a removed token is still fading out.
    bool hasLeavingTokens() const;
    // The width of the tokens once every glide has ended.
    double contentWidth() const { return m_contentWidth; }
    double scrollOffset() const { return m_offset; }
    void setScrollOffset(double offset);

    std::function<void(const QUuid&)> onRemove;

signals:
    // The last token has faded out.
    void emptied();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Token;

    void layoutTokens(bool animated);
    void place(Token& token);
    void applyWidth();
    void tokenLeft(Token* token);

    HeaderContext m_context;
    QWidget* m_content = nullptr;
    std::vector<std::unique_ptr<Token>> m_tokens;
    bool m_hasTokens = false;
    double m_contentWidth = 0;
    double m_offset = 0;
    Tween m_width;
};

} // namespace gloamer
