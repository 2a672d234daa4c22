#pragma once

#include <QWidget>

namespace gloamer {

// The root view of the clipboard panel. The history cards, header and search live here once the
// panel itself is built; until then the panel shows its surface with nothing in it.
class ClipboardView : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardView(QWidget* parent = nullptr);
    ~ClipboardView() override;
};

} // namespace gloamer
