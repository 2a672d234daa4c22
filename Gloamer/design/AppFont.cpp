#include "design/AppFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRawFont>
#include <QScreen>
#include <QtEndian>

#include <cmath>

#include "core/DebugLog.h"
#include "design/FallbackWarning.h"
#include "design/FontCache.h"

#ifndef GLOAMER_INSTALLED_FONTS_DIR
#define GLOAMER_INSTALLED_FONTS_DIR "../share/gloamer/fonts"
#endif

namespace gloamer {

namespace {

struct Face {
    const char* postScriptName;
    const char* family;
    QFont::Weight weight;
};

constexpr Face kFaces[] = {
    {"Geist-Regular", "Geist", QFont::Normal},
    {"Geist-Medium", "Geist", QFont::Medium},
    {"Geist-SemiBold", "Geist", QFont::DemiBold},
    {"GeistMono-Regular", "Geist Mono", QFont::Normal},
    {"GeistMono-SemiBold", "Geist Mono", QFont::DemiBold},
    {"GeistTabular-Regular", "Geist Tabular", QFont::Normal},
    {"GeistTabular-Medium", "Geist Tabular", QFont::Medium},
    {"GeistTabular-SemiBold", "Geist Tabular", QFont::DemiBold},
};

// Application fonts are process-wide in Qt, and registering a file twice adds a duplicate family
// entry; this remembers what the process has registered (the "already registered" case counts as
// success, as it does for any second registration).
QMutex g_registeredLock;
QHash<QString, QStringList> g_registeredFiles; // canonical path -> PostScript names

QString uiSuffix(FontWeight weight)
{
    switch (weight) {
    case FontWeight::medium:
        return QStringLiteral("Medium");
    case FontWeight::semibold:
    case FontWeight::bold:
    case FontWeight::heavy:
    case FontWeight::black:
        return QStringLiteral("SemiBold");
    default:
        return QStringLiteral("Regular");
    }
}

// The DPI Qt resolves point sizes at when it draws on a widget or an image of the primary screen.
double fontResolutionDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::max(1.0, double(qRound(screen->logicalDotsPerInchY())));
    return 96;
}

void applySize(QFont& font, double size)
{
    // Sizes are in points of the geometry (device-independent pixels). Qt takes only whole pixel
    // sizes, so a fractional size (the key caps' 11.5 or 8.5) goes through the point size, chosen so
    // that it resolves to exactly that many pixels.
    const double clamped = std::max(1.0, size);
    if (clamped == std::floor(clamped))
        font.setPixelSize(int(clamped));
    else
        font.setPointSizeF(clamped * 72.0 / fontResolutionDpi());
}

// `family`, then the emoji families before the system's fallback.
void withEmoji(QFont& font, const QString& family)
{
    font.setFamilies(QStringList{family} + AppFont::emojiFamilies());
}

QFont systemFallback(double size, FontWeight weight, bool mono)
{
    QFont font = QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    withEmoji(font, font.family());
    applySize(font, size);
    font.setWeight(qtWeight(weight));
    return font;
}

quint16 be16(const QByteArray& data, qsizetype at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData()) + at);
}

} // namespace

namespace AppFont {

const QStringList& bundledFileNames()
{
    static const QStringList names{
        QStringLiteral("Geist-Regular.ttf"),
        QStringLiteral("Geist-Medium.ttf"),
        QStringLiteral("Geist-SemiBold.ttf"),
        QStringLiteral("GeistMono-Regular.ttf"),
        QStringLiteral("GeistMono-SemiBold.ttf"),
    };
    return names;
}

const QStringList& tabularFileNames()
{
    static const QStringList names{
        QStringLiteral("GeistTabular-Regular.ttf"),
        QStringLiteral("GeistTabular-Medium.ttf"),
        QStringLiteral("GeistTabular-SemiBold.ttf"),
    };
    return names;
}

const QStringList& emojiFamilies()
{
    static const QStringList families{
        QStringLiteral("Noto Color Emoji"),
        QStringLiteral("Twemoji"),
        QStringLiteral("Twitter Color Emoji"),
        QStringLiteral("JoyPixels"),
    };
    return families;
}

QString postScriptName(FontWeight weight)
{
    return QStringLiteral("Geist-") + uiSuffix(weight);
}

QString tabularPostScriptName(FontWeight weight)
{
    return QStringLiteral("GeistTabular-") + uiSuffix(weight);
}

QString monoPostScriptName(FontWeight weight)
{
    switch (weight) {
    case FontWeight::semibold:
    case FontWeight::bold:
    case FontWeight::heavy:
    case FontWeight::black:
        return QStringLiteral("GeistMono-SemiBold");
    default:
        return QStringLiteral("GeistMono-Regular");
    }
}

std::optional<FaceSelector> faceSelector(const QString& name)
{
    for (const Face& face : kFaces) {
        if (name == QLatin1String(face.postScriptName))
            return FaceSelector{QString::fromLatin1(face.family), face.weight};
    }
    return std::nullopt;
}

QStringList installedRoots()
{
    if (!QCoreApplication::instance())
        return {};
    const QString appDir = QCoreApplication::applicationDirPath();
    return {appDir + QStringLiteral("/fonts"), appDir + QStringLiteral("/" GLOAMER_INSTALLED_FONTS_DIR)};
}

std::optional<QString> fontDirectory(const QStringList& roots)
{
    for (const QString& root : roots) {
        if (!root.isEmpty() && QFileInfo(root).isDir())
            return QDir::cleanPath(root);
    }
    return std::nullopt;
}

QStringList postScriptNames(const QString& fontFile)
{
    QRawFont raw(fontFile, 12);
    if (!raw.isValid())
        return {};
    const QByteArray table = raw.fontTable("name");
    if (table.size() < 6)
        return {};
    const int count = be16(table, 2);
    const int stringsAt = be16(table, 4);
    QString fallback;
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        if (record + 12 > table.size())
            break;
        const int platform = be16(table, record);
        const int nameId = be16(table, record + 6);
        const int length = be16(table, record + 8);
        const qsizetype offset = stringsAt + be16(table, record + 10);
        if (nameId != 6 || offset + length > table.size())
            continue;
        const QByteArray bytes = table.mid(offset, length);
        if (platform == 3 || platform == 0) {
            QString text;
            for (qsizetype j = 0; j + 1 < bytes.size(); j += 2)
                text.append(QChar(be16(bytes, j)));
            return {text};
        }
        if (platform == 1 && fallback.isEmpty())
            fallback = QString::fromLatin1(bytes);
    }
    return fallback.isEmpty() ? QStringList{} : QStringList{fallback};
}

QStringList registerDirectory(const QString& directory)
{
    QStringList names;
    const QDir dir(directory);
    for (const QStringList* list : {&bundledFileNames(), &tabularFileNames()}) {
        for (const QString& fileName : *list) {
            const QFileInfo info(dir.filePath(fileName));
            if (!info.isFile() || !info.isReadable())
                continue;
            const QString path = info.canonicalFilePath();
            QMutexLocker locker(&g_registeredLock);
            if (auto it = g_registeredFiles.constFind(path); it != g_registeredFiles.constEnd()) {
                names << *it;
                continue;
            }
            if (QFontDatabase::addApplicationFont(path) < 0)
                continue;
            const QStringList found = postScriptNames(path);
            g_registeredFiles.insert(path, found);
            names << found;
        }
    }
    return names;
}

QStringList registerFonts(const std::optional<QString>& directory, DebugLog& log)
{
    const QString category = QStringLiteral("font");
    if (!directory) {
        log.warn(category, QStringLiteral("Geist fonts directory not found; drawing the system font"));
        return {};
    }
    const QStringList names = registerDirectory(*directory);
    const auto shipped = std::count_if(names.begin(), names.end(),
        [](const QString& name) { return !name.startsWith(QLatin1String("GeistTabular-")); });
    if (shipped < bundledFileNames().size())
        log.warn(category, QStringLiteral("registered %1 of 5 Geist faces").arg(shipped));
    return names;
}

void readSystemFonts()
{
    QFontDatabase::families();
}

} // namespace AppFont

FontLibrary::FontLibrary(Registration registration)
    : m_registration(std::move(registration)), m_ownCache(std::make_unique<FontCache>()),
      m_ownWarnings(std::make_unique<FallbackWarning>(DebugLog::shared())), m_cache(*m_ownCache),
      m_warnings(*m_ownWarnings)
{
}

FontLibrary::FontLibrary(Registration registration, FontCache& cache, FallbackWarning& warnings)
    : m_registration(std::move(registration)), m_cache(cache), m_warnings(warnings)
{
}

FontLibrary::~FontLibrary() = default;

const QStringList& FontLibrary::registeredNames()
{
    std::call_once(m_once, [this] { m_names = m_registration ? m_registration() : QStringList{}; });
    return m_names;
}

std::optional<QFont> FontLibrary::face(const QString& postScriptName, double size)
{
    if (!registeredNames().contains(postScriptName))
        return std::nullopt;
    const auto selector = AppFont::faceSelector(postScriptName);
    if (!selector)
        return std::nullopt;
    QFont font(selector->family);
    withEmoji(font, selector->family);
    font.setWeight(selector->weight);
    font.setStyle(QFont::StyleNormal);
    applySize(font, size);
    return font;
}

QFont FontLibrary::ui(double size, FontWeight weight, bool tabularDigits)
{
    const QString name = AppFont::postScriptName(weight);
    const FontCache::Key key{name, size, weight, tabularDigits, false};
    return m_cache.font(key, [&]() -> QFont {
        auto plain = face(name, size);
        if (!plain) {
            m_warnings.warn(name);
            return systemFallback(size, weight, false);
        }
        if (!tabularDigits)
            return *plain;
        const QString tabularName = AppFont::tabularPostScriptName(weight);
        if (auto tabular = face(tabularName, size))
            return *tabular;
        m_warnings.warnOnce(tabularName, tabularName + QStringLiteral(" is not available; digits stay proportional"));
        return *plain;
    });
}

QFont FontLibrary::mono(double size, FontWeight weight)
{
    const QString name = AppFont::monoPostScriptName(weight);
    const FontCache::Key key{name, size, weight, false, true};
    return m_cache.font(key, [&]() -> QFont {
        if (auto font = face(name, size))
            return *font;
        m_warnings.warn(name);
        return systemFallback(size, weight, true);
    });
}

} // namespace gloamer
