#pragma once

#include "model/Tag.h"
#include "panel/HeaderContext.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace gloamer {

class TagTokenView;

// The selected tags as a row of tokens inside the search field: as wide as its tokens up to 200
// points, beyond that it scrolls sideways (a vertical wheel too) and its trailing edge fades out.
class TokenStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr double maximumWidth = 200;
    static constexpr double spacing = 4;

    TokenStrip(const HeaderContext& context, QWidget* parent = nullptr);

    // Shows these tags, in this order; token widgets are kept for tags that stay.
    void setTokens(const QList<Tag>& tags);
    QList<TagTokenView*> tokenViews() const { return m_tokens; }
    double contentWidth() const { return m_contentWidth; }
    double scrollOffset() const { return m_offset; }
    void setScrollOffset(double offset);

    std::function<void(const QUuid&)> onRemove;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void layoutTokens();

    HeaderContext m_context;
    QWidget* m_content = nullptr;
    QList<TagTokenView*> m_tokens;
    double m_contentWidth = 0;
    double m_offset = 0;
};

} // namespace gloamer
