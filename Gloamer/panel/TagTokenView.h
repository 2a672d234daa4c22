#pragma once

#include "model/Tag.h"
#include "panel/HeaderContext.h"

#include <QWidget>

#include <functional>

namespace gloamer {

class SymbolButton;

// One selected tag in the search field: a capsule holding the tag's colour dot, its name and a button
// that takes the tag out of the filter. It never shrinks or wraps.
class TagTokenView : public QWidget {
    Q_OBJECT
public:
    static constexpr double tokenHeight = 22;

    TagTokenView(const HeaderContext& context, QWidget* parent = nullptr);

    void setTag(const Tag& tag);
    const Tag& tag() const { return m_tag; }
    SymbolButton* removeButton() const { return m_remove; }
    // How much of the token shows while it comes or goes (0 to 1).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    std::function<void(const QUuid&)> onRemove;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double nameWidth() const;

    HeaderContext m_context;
    Tag m_tag;
    QFont m_font;
    SymbolButton* m_remove = nullptr;
    double m_opacity = 1;
};

} // namespace gloamer
