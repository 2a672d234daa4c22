#include "platform/linux/XSettingsTheme.h"

#include "platform/linux/XFixesNotice.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace gloamer {

namespace {

constexpr char kThemeName[] = "Net/ThemeName";

// The settings of one manager are a few kilobytes; a property larger than this is no settings list.
constexpr long kMaxPropertyWords = 256 * 1024;

// Reads the fields of an _XSETTINGS_SETTINGS property in the byte order its first byte names, never
// past its end.
class SettingsReader {
public:
    explicit SettingsReader(const QByteArray& data) : m_data(data) {}

    bool ok() const { return m_ok; }
    void setBigEndian(bool big) { m_big = big; }

    std::uint32_t card(int size)
    {
        if (!take(size))
            return 0;
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = std::uint8_t(m_data[m_at - size + (m_big ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    // A string and the padding that brings it to a multiple of four bytes.
    QByteArray string(std::uint32_t length)
    {
        const std::uint32_t padded = (length + 3) & ~std::uint32_t(3);
        if (padded < length || !take(qsizetype(padded)))
            return {};
        return m_data.mid(m_at - qsizetype(padded), qsizetype(length));
    }

    bool skip(qsizetype size) { return take(size); }

private:
    bool take(qsizetype size)
    {
        if (!m_ok || size < 0 || size > m_data.size() - m_at) {
            m_ok = false;
            return false;
        }
        m_at += size;
        return true;
    }

    const QByteArray& m_data;
    qsizetype m_at = 0;
    bool m_big = false;
    bool m_ok = true;
};

} // namespace

std::optional<QString> xsettingsString(const QByteArray& property, const QByteArray& name)
{
    enum : std::uint32_t { kInteger = 0, kString = 1, kColor = 2 };
    SettingsReader in(property);
    const std::uint32_t order = in.card(1);
    if (order != LSBFirst && order != MSBFirst)
        return std::nullopt;
    in.setBigEndian(order == MSBFirst);
    in.skip(3);
    in.card(4); // serial
    const std::uint32_t count = in.card(4);
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint32_t type = in.card(1);
        in.skip(1);
        const QByteArray settingName = in.string(in.card(2));
        in.card(4); // last-change serial
        if (type == kString) {
            const QByteArray value = in.string(in.card(4));
            if (in.ok() && settingName == name)
                return QString::fromUtf8(value);
        } else if (type == kInteger) {
            in.skip(4);
        } else if (type == kColor) {
            in.skip(8);
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool themeNameIsDark(const QString& name)
{
    static const QRegularExpression darkWord(QStringLiteral("(^|[^a-z])dark($|[^a-z])"),
        QRegularExpression::CaseInsensitiveOption);
    return darkWord.match(name).hasMatch();
}

XSettingsTheme::XSettingsTheme(QObject* parent) : QObject(parent)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    Display* display = x11->display();
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &m_xfixesEventBase, &errorBase))
        return;
    m_display = display;
    const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(DefaultScreen(display));
    m_selection = XInternAtom(display, selection.constData(), False);
    m_settingsAtom = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    // A manager that starts, restarts or quits changes the selection's owner; the notices say so.
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), m_selection,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
            | XFixesSelectionClientCloseNotifyMask);
    QCoreApplication::instance()->installNativeEventFilter(this);
    followOwner();
}

XSettingsTheme::~XSettingsTheme()
{
    if (m_display && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void XSettingsTheme::followOwner()
{
    XGrabServer(m_display);
    m_owner = XGetSelectionOwner(m_display, m_selection);
    // Selected under the grab, so the owner cannot leave between being found and being watched. Qt
    // watches the same window for its own settings with the same mask.
    if (m_owner != None)
        XSelectInput(m_display, m_owner, PropertyChangeMask | StructureNotifyMask);
    XUngrabServer(m_display);
    XFlush(m_display);
    readSettings();
}

void XSettingsTheme::readSettings()
{
    QString name;
    if (m_owner != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_owner, m_settingsAtom, 0, kMaxPropertyWords, False, m_settingsAtom, &type,
                &format, &items, &after, &data)
                == Success
            && data) {
            if (type == m_settingsAtom && format == 8 && after == 0)
                name = xsettingsString(QByteArray(reinterpret_cast<const char*>(data), qsizetype(items)), kThemeName)
                           .value_or(QString());
            XFree(data);
        }
    }
    if (name == m_themeName)
        return;
    m_themeName = name;
    emit themeNameChanged(name);
}

bool XSettingsTheme::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int type = event->response_type & 0x7f;
    if (type == m_xfixesEventBase + XFixesSelectionNotify) {
        if (static_cast<const XFixesSelectionNotice*>(message)->selection != m_selection)
            return false;
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (m_owner == None || notify->window != m_owner || notify->atom != m_settingsAtom)
            return false;
    } else {
        return false;
    }
    // Outside the filter: reading the property talks to the server.
    QMetaObject::invokeMethod(
        this,
        [this, type] {
            if (type == XCB_PROPERTY_NOTIFY)
                readSettings();
            else
                followOwner();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace gloamer
