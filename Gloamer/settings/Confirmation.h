#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace gloamer {

class TextAlert;

// A question asked before something that cannot be undone.
struct Confirmation {
    QString title;
    QString message;
    QString destructiveTitle;
};

// Opens the question modal to `over`'s window, with the destructive button and "Cancel"; Cancel is the
// default button and Escape, so Return never deletes. `perform` runs once, only for the destructive
// button; `cancelled` runs for any other way the question closes.
TextAlert* confirmDestructive(QWidget* over, const Confirmation& confirmation, std::function<void()> perform,
    std::function<void()> cancelled = {});

} // namespace gloamer
