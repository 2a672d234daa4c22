#include "settings/Confirmation.h"

#include "design/TextAlert.h"

#include <QPointer>
#include <QPushButton>

namespace gloamer {

TextAlert* confirmDestructive(
    QWidget* over, const Confirmation& confirmation, std::function<void()> perform, std::function<void()> cancelled)
{
    TextAlert::Content content;
    content.title = confirmation.title;
    content.message = confirmation.message;
    content.defaultButton = QStringLiteral("Cancel");
    content.cancelButton = std::nullopt;
    content.destructiveButton = confirmation.destructiveTitle;
    if (over)
        content.palette = over->palette();
    TextAlert* alert = TextAlert::open(over, content,
        [perform = std::move(perform), cancelled = std::move(cancelled)](const TextAlert::Result& result) {
            if (result.choice == TextAlert::Choice::destructive) {
                if (perform)
                    perform();
            } else if (cancelled) {
                cancelled();
            }
        });
    // Return presses the focused button; keep it on Cancel.
    if (QPushButton* destructive = alert->button(TextAlert::Choice::destructive))
        destructive->setAutoDefault(false);
    if (QPushButton* cancel = alert->button(TextAlert::Choice::defaultButton))
        cancel->setFocus();
    return alert;
}

} // namespace gloamer
