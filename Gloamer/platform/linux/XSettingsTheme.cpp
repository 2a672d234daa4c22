#include "platform/linux/XSettingsTheme.h"

#include "platform/linux/XFixesNotice.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>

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

bool themeNameIsHighContrast(const QString& name)
{
    static const QRegularExpression highContrast(
        QStringLiteral("high[ _-]?contrast|contrast[ _-]?high"), QRegularExpression::CaseInsensitiveOption);
    return highContrast.match(name).hasMatch();
}

namespace {

// Theme files are small; a chain of imports deeper than this is a loop or no theme. A theme in
// ~/.themes is whatever the user downloaded and is read at start: each file is read once, however often
// it is imported, and the whole read stops at a few files' worth.
constexpr int kMaxImportDepth = 4;
constexpr qint64 kMaxStyleSheetBytes = 4 * 1024 * 1024;
constexpr int kMaxThemeFiles = 64;
constexpr qint64 kMaxThemeBytes = 8 * 1024 * 1024;

struct ThemeRead {
    QSet<QString> read;
    QHash<QString, QString> definitions;
    qint64 bytesLeft = kMaxThemeBytes;
};

// Every `@define-color name value;` of a style sheet and of the sheets it imports, in the order the
// sheet gives them: a later definition wins.
void collectColourDefinitions(const QString& path, int depth, ThemeRead& theme)
{
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (depth > kMaxImportDepth || !info.isFile() || file.isEmpty() || theme.read.contains(file)
        || theme.read.size() >= kMaxThemeFiles)
        return;
    theme.read.insert(file);
    QFile sheet(path);
    if (!sheet.open(QIODevice::ReadOnly) || sheet.size() > kMaxStyleSheetBytes || sheet.size() > theme.bytesLeft)
        return;
    // Bounded even where the size said nothing (a link to a device).
    const QByteArray bytes = sheet.read(qMin(kMaxStyleSheetBytes, theme.bytesLeft));
    theme.bytesLeft -= bytes.size();
    QString css = QString::fromUtf8(bytes);
    static const QRegularExpression comment(QStringLiteral(R"(/\*.*?\*/)"),
        QRegularExpression::DotMatchesEverythingOption);
    css.remove(comment);
    static const QRegularExpression rule(
        QStringLiteral(R"re(@import\s+url\(\s*["']?([^"')]+)["']?\s*\)|@define-color\s+([\w-]+)\s+([^;]+);)re"));
    for (auto it = rule.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(1) > 0) {
            const QString imported = match.captured(1).trimmed();
            if (!imported.contains(u':'))
                collectColourDefinitions(info.dir().filePath(imported), depth + 1, theme);
        } else {
            theme.definitions.insert(match.captured(2), match.captured(3).trimmed());
        }
    }
}

// A colour as the sheet gives it: a literal, or the name of another definition. Functions of colours
// (shade, mix, alpha) are left unread.
std::optional<QColor> resolveColour(const QHash<QString, QString>& definitions, const QString& name)
{
    QString value = definitions.value(name);
    for (int hops = 0; value.startsWith(u'@') && hops < 8; ++hops)
        value = definitions.value(value.mid(1));
    if (value.isEmpty() || value.startsWith(u'@') || value.contains(u'('))
        return std::nullopt;
    const QColor colour = QColor::fromString(value);
    return colour.isValid() ? std::optional(colour) : std::nullopt;
}

} // namespace

std::optional<bool> themeColoursAreDark(const QString& name, const QStringList& themeRoots)
{
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return std::nullopt;
    for (const QString& root : themeRoots) {
        const QString sheet = root + u'/' + name + QStringLiteral("/gtk-3.0/gtk.css");
        if (!QFileInfo::exists(sheet))
            continue;
        ThemeRead theme;
        collectColourDefinitions(sheet, 0, theme);
        const QHash<QString, QString>& definitions = theme.definitions;
        const auto ground = resolveColour(definitions, QStringLiteral("theme_bg_color"))
                                .or_else([&] { return resolveColour(definitions, QStringLiteral("bg_color")); });
        const auto text = resolveColour(definitions, QStringLiteral("theme_fg_color"))
                              .or_else([&] { return resolveColour(definitions, QStringLiteral("fg_color")); });
        if (!ground || !text)
            return std::nullopt;
        // As the palette is judged: a window colour darker than its text.
        return ground->lightness() < text->lightness();
    }
    return std::nullopt;
}

QStringList gtkThemeRoots()
{
    QStringList roots{QDir::homePath() + QStringLiteral("/.themes")};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        roots << data + QStringLiteral("/themes");
    return roots;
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
    m_dark = themeNameIsDark(name) || themeColoursAreDark(name, gtkThemeRoots()).value_or(false);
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
