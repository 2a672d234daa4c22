// Where the platform-neutral attribute names meet AT-SPI: the readers' facts are turned into roles,
// subroles, titles and values, and the few writes the program makes are carried out.
#include "platform/linux/LiveAccessibility.h"

#include "platform/AccessibilityNames.h"
#include "platform/PasswordWords.h"
#include "platform/linux/AtspiHandles.h"
#include "platform/linux/PendingReply.h"

#include <utility>

namespace gloamer {

using namespace atspi;

AccessibilityRead LiveAccessibility::read(const FieldNode& node, const QString& attribute)
{
    if (!ensureInitialized())
        return {{}, AXError::cannotComplete};
    AtspiAccessible* accessible = resolve(node);
    if (!accessible && node.path == u"/org/a11y/atspi/accessible/root") {
        refreshApplications();
        accessible = resolve(node);
    }
    if (!accessible)
        return {{}, AXError::invalidElement};
    const Ref<AtspiAccessible> held = hold(accessible);

    GError* raw = nullptr;
    if (attribute == AX::focusedUIElement)
        return focusedElement(node);
    if (attribute == AX::value || attribute == AX::numberOfCharacters || attribute == AX::focused) {
        int code = AXError::success;
        fetchRoleAndState(node, accessible, &code);
        if (code == AXError::cannotComplete)
            return {{}, code};
    }

    int roleError = AXError::success;
    const auto role = AtspiRole(roleOf(node, accessible, &roleError));
    if (roleError != AXError::success)
        return {{}, roleError};
    const bool password = role == ATSPI_ROLE_PASSWORD_TEXT;

    if (attribute == AX::role) {
        if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG
            || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_ALERT) {
            if (const auto parent = read(node, AX::parent).element()) {
                if (AtspiAccessible* parentAccessible = resolve(*parent)) {
                    int parentError = AXError::success;
                    if (roleOf(*parent, parentAccessible, &parentError) == ATSPI_ROLE_APPLICATION)
                        return {AX::window, AXError::success};
                }
            }
        }
        const auto editable = [&] { return hasStateNow(node, accessible, ATSPI_STATE_EDITABLE); };
        switch (role) {
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PASSWORD_TEXT:
            if (!password && !editable())
                return {AX::staticText, AXError::success};
            return {
                hasStateNow(node, accessible, ATSPI_STATE_MULTI_LINE) ? AX::textArea : AX::textField, AXError::success};
        case ATSPI_ROLE_COMBO_BOX:
            return {editable() ? AX::comboBox : QStringLiteral("AXPopUpButton"), AXError::success};
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_FRAME:
            return {AX::webArea, AXError::success};
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
        case ATSPI_ROLE_CAPTION:
            return {AX::staticText, AXError::success};
        case ATSPI_ROLE_CHECK_BOX:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
            return {QStringLiteral("AXCheckBox"), AXError::success};
        case ATSPI_ROLE_RADIO_BUTTON:
            return {QStringLiteral("AXRadioButton"), AXError::success};
        case ATSPI_ROLE_SLIDER:
            return {QStringLiteral("AXSlider"), AXError::success};
        case ATSPI_ROLE_DATE_EDITOR:
            return {QStringLiteral("AXDateField"), AXError::success};
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return {QStringLiteral("AXButton"), AXError::success};
        case ATSPI_ROLE_APPLICATION:
            return {QStringLiteral("AXApplication"), AXError::success};
        case ATSPI_ROLE_SCROLL_PANE:
        case ATSPI_ROLE_VIEWPORT:
            return {AX::scrollArea, AXError::success};
        case ATSPI_ROLE_PAGE_TAB:
            return {AX::tabPage, AXError::success};
        default:
            return {QStringLiteral("AXGroup"), AXError::success};
        }
    }

    if (attribute == AX::subrole) {
        if (!isTextRole(role))
            return {{}, AXError::noValue};
        if (password)
            return {AX::secureTextField, AXError::success};
        int code = AXError::success;
        const QHash<QString, QString>& attributes = attributesOf(node, accessible, &code);
        if (code == AXError::cannotComplete)
            return {{}, code};
        const QString inputType = attributes.value(QStringLiteral("text-input-type"));
        if (inputType == u"password")
            return {AX::secureTextField, AXError::success};
        if (inputType == u"search" || attributes.value(QStringLiteral("xml-roles")).split(u' ').contains(u"searchbox"))
            return {AX::searchField, AXError::success};
        // Entries that hide their text without saying so (GTK 4 with visibility off) are known by the
        // word that names them.
        int nameError = AXError::success;
        if (PasswordWords::mentionsPassword(nameOf(node, accessible, &nameError)))
            return {AX::secureTextField, AXError::success};
        if (const auto labelNode = labelOf(node, accessible, &code)) {
            if (AtspiAccessible* labelAccessible = resolve(*labelNode)) {
                if (PasswordWords::mentionsPassword(nameOf(*labelNode, labelAccessible, &nameError)))
                    return {AX::secureTextField, AXError::success};
            }
        }
        return {{}, AXError::noValue};
    }

    if (attribute == AX::identifier) {
        if (const auto it = m_idMemo.constFind(node); it != m_idMemo.constEnd())
            return {*it, AXError::success};
        Chars id(atspi_accessible_get_accessible_id(accessible, &raw));
        return textRead(std::move(id), raw);
    }
    if (attribute == AX::domIdentifier || attribute == AX::placeholderValue) {
        int code = AXError::success;
        const QHash<QString, QString>& attributes = attributesOf(node, accessible, &code);
        if (code != AXError::success)
            return {{}, code};
        QString value;
        if (attribute == AX::domIdentifier) {
            value = attributes.value(QStringLiteral("id"));
        } else {
            value = attributes.value(QStringLiteral("placeholder-text"));
            if (value.isEmpty())
                value = attributes.value(QStringLiteral("placeholder"));
        }
        return {value, value.isEmpty() ? AXError::noValue : AXError::success};
    }
    if (attribute == AX::titleUIElement) {
        int code = AXError::success;
        const std::optional<FieldNode> target = labelOf(node, accessible, &code);
        if (code != AXError::success)
            return {{}, code};
        if (!target)
            return {{}, AXError::noValue};
        return {*target, AXError::success};
    }
    if (attribute == AX::title) {
        int nameError = AXError::success;
        const QString name = nameOf(node, accessible, &nameError);
        AccessibilityRead title{name, nameError};
        if (nameError == AXError::success && name.isEmpty())
            title.error = AXError::noValue;
        if (const auto text = title.string(); text && isTextRole(role)) {
            // Some toolkits name an empty field by its placeholder: that is no title.
            if (read(node, AX::placeholderValue).string() == text)
                return {{}, AXError::noValue};
        }
        return title;
    }
    if (attribute == AX::description) {
        if (const auto it = m_descriptionMemo.constFind(node); it != m_descriptionMemo.constEnd())
            return {*it, AXError::success};
        Chars description(atspi_accessible_get_description(accessible, &raw));
        return textRead(std::move(description), raw);
    }
    if (attribute == AX::value || attribute == AX::numberOfCharacters) {
        if (password)
            return {{}, AXError::noValue}; // never asked for, whatever the caller wants
        Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        if (!text)
            return {{}, AXError::noValue};
        if (attribute == AX::numberOfCharacters) {
            const gint count = atspi_text_get_character_count(text.get(), &raw);
            Error error(raw);
            if (raw)
                return {{}, codeOf(raw)};
            return {qint64(count), AXError::success};
        }
        AccessibilityRead read = textOf(accessible, text.get());
        if (!isTextRole(role) || !hasStateNow(node, accessible, ATSPI_STATE_EDITABLE)) {
            // A web label that holds its field ("<label>Name <input></label>") stands for it by an
            // object replacement character: no part of its text.
            if (QString* shown = std::get_if<QString>(&read.value); shown && shown->contains(QChar(0xFFFC)))
                *shown = shown->remove(QChar(0xFFFC)).trimmed();
        }
        return read;
    }
    if (attribute == AX::url) {
        Ref<AtspiDocument> document(atspi_accessible_get_document_iface(accessible));
        if (!document)
            return {{}, AXError::noValue};
        for (const char* key : {"DocURL", "URI"}) {
            if (connectionOf(accessible)) {
                int code = AXError::success;
                const std::optional<QString> value = askOne(accessible, ATSPI_DBUS_INTERFACE_DOCUMENT,
                    "GetAttributeValue",
                    [key](DBusMessage* m) { dbus_message_append_args(m, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID); },
                    m_wait.get(), &code, replyText);
                if (code == AXError::cannotComplete)
                    return {{}, code};
                if (value && !value->isEmpty())
                    return {*value, AXError::success};
                continue;
            }
            Chars value(atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(key), &raw));
            if (raw) {
                Error error(raw);
                const int code = codeOf(raw);
                raw = nullptr;
                if (code == AXError::cannotComplete)
                    return {{}, code};
                continue;
            }
            if (value && *value.get())
                return {QString::fromUtf8(value.get()), AXError::success};
        }
        return {{}, AXError::noValue};
    }
    if (attribute == AX::children || attribute == AX::windows) {
        int code = AXError::success;
        auto children = childrenOf(accessible, &code);
        if (!children)
            return {{}, code};
        return {std::move(*children), AXError::success};
    }
    if (attribute == AX::childCount) {
        int code = AXError::success;
        DBusConnection* connection
            = _atspi_accessible_test_cache(accessible, ATSPI_CACHE_CHILDREN) ? nullptr : connectionOf(accessible);
        const std::optional<int> count = childCountOf(node, accessible, connection, &code);
        if (!count)
            return {{}, code};
        return {qint64(*count), AXError::success};
    }
    if (attribute == AX::focusedWindow) {
        int code = AXError::success;
        const std::optional<FieldNode> window = activeWindow(accessible, &code);
        if (code != AXError::success)
            return {{}, code};
        if (!window)
            return {{}, AXError::noValue};
        return {*window, AXError::success};
    }
    if (attribute == AX::parent) {
        if (connectionOf(accessible) && !_atspi_accessible_test_cache(accessible, ATSPI_CACHE_PARENT)) {
            int code = AXError::success;
            const std::optional<FieldNode> parent = askProperty(accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE,
                "Parent", m_wait.get(), &code, [this](DBusMessage* reply) { return variantElement(reply); });
            if (code != AXError::success)
                return {{}, code};
            if (!parent)
                return {{}, AXError::noValue};
            return {*parent, AXError::success};
        }
        Ref<AtspiAccessible> parent(atspi_accessible_get_parent(accessible, &raw));
        Error error(raw);
        if (raw)
            return {{}, codeOf(raw)};
        if (!parent)
            return {{}, AXError::noValue};
        return {remember(parent.get()), AXError::success};
    }
    if (attribute == AX::frame) {
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
        if (!component)
            return {{}, AXError::noValue};
        AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &raw);
        Error error(raw);
        if (raw || !rect) {
            g_free(rect);
            return {{}, raw ? codeOf(raw) : AXError::noValue};
        }
        const QRect frame(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return {frame, AXError::success};
    }
    if (attribute == AX::focused)
        return {hasStateNow(node, accessible, ATSPI_STATE_FOCUSED), AXError::success};
    if (attribute == AX::showing)
        return {hasStateNow(node, accessible, ATSPI_STATE_SHOWING), AXError::success};
    if (attribute == AX::visible)
        return {hasStateNow(node, accessible, ATSPI_STATE_VISIBLE), AXError::success};
    if (attribute == AX::selected)
        return {hasStateNow(node, accessible, ATSPI_STATE_SELECTED), AXError::success};
    if (attribute == AX::focusable)
        return {hasStateNow(node, accessible, ATSPI_STATE_FOCUSABLE), AXError::success};
    if (attribute == AX::scrollable) {
        Ref<AtspiAction> action(atspi_accessible_get_action_iface(accessible));
        if (!action)
            return {{}, AXError::noValue};
        const int count = atspi_action_get_n_actions(action.get(), &raw);
        if (raw) {
            Error error(raw);
            return {{}, codeOf(raw)};
        }
        // Chromium names them scrollUp, scrollDown, scrollLeft, scrollRight, scrollForward, scrollBackward.
        for (int i = 0; i < count; ++i) {
            Chars name(atspi_action_get_action_name(action.get(), i, &raw));
            if (raw) {
                Error error(raw);
                return {{}, codeOf(raw)};
            }
            if (name && g_str_has_prefix(name.get(), "scroll"))
                return {true, AXError::success};
        }
        return {false, AXError::success};
    }
    return {{}, AXError::attributeUnsupported};
}

int LiveAccessibility::write(const FieldNode& node, const QString& attribute, const AccessibilityValue& value)
{
    if (!ensureInitialized())
        return AXError::cannotComplete;
    AtspiAccessible* accessible = resolve(node);
    if (!accessible && node.path == u"/org/a11y/atspi/accessible/root") {
        refreshApplications();
        accessible = resolve(node);
    }
    if (attribute == AX::focused) {
        if (!accessible)
            return AXError::invalidElement;
        if (value != AccessibilityValue(true))
            return AXError::attributeUnsupported;
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
        if (!component)
            return AXError::attributeUnsupported;
        if (connectionOf(accessible)) {
            // Asked directly, for the answer's error name: GTK 4 answers NotSupported (it moves no
            // focus on request), which libatspi hands on without a name, like any other failure.
            int code = AXError::success;
            const std::optional<bool> moved = askOne(accessible, ATSPI_DBUS_INTERFACE_COMPONENT, "GrabFocus", {},
                nullptr, &code, [](DBusMessage* reply) -> std::optional<bool> {
                    dbus_bool_t answer = false;
                    if (!reply || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &answer, DBUS_TYPE_INVALID))
                        return std::nullopt;
                    return answer != 0;
                });
            if (code == AXError::success && moved == false)
                return AXError::attributeUnsupported;
            return code;
        }
        GError* raw = nullptr;
        atspi_component_grab_focus(component.get(), &raw);
        Error error(raw);
        return codeOf(raw);
    }
    if (attribute == QLatin1String("AXManualAccessibility")) {
        // Chromium builds its web tree once a client reads the application's attributes; asking its
        // active frame too covers browsers that wait for that.
        if (!accessible)
            return AXError::attributeUnsupported;
        GError* raw = nullptr;
        Table attributes(atspi_accessible_get_attributes(accessible, &raw));
        Error error(raw);
        if (raw)
            return codeOf(raw);
        const AccessibilityRead window = read(node, AX::focusedWindow);
        if (const auto frame = window.element()) {
            if (AtspiAccessible* frameAccessible = resolve(*frame))
                Table frameAttributes(atspi_accessible_get_attributes(frameAccessible, nullptr));
        }
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

bool LiveAccessibility::setTextContents(const FieldNode& node, const QString& text)
{
    if (!ensureInitialized())
        return false;
    AtspiAccessible* accessible = resolve(node);
    if (!accessible)
        return false;
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    if (!editable)
        return false;
    GError* raw = nullptr;
    const gboolean done = atspi_editable_text_set_text_contents(editable.get(), text.toUtf8().constData(), &raw);
    Error error(raw);
    return done && !raw;
}

} // namespace gloamer
