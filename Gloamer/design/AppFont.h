#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

#include "design/FontWeight.h"

namespace gloamer {

class DebugLog;
class FallbackWarning;
class FontCache;

// The shipped faces: Geist for the interface (regular, medium, semibold) and Geist Mono for
// monospaced text (regular, semibold), registered for this process only at the first font request.
// Digits that line up come from "Geist Tabular", instances of the UI faces whose default digits are
// their tabular ones, made at build time (Qt 6.4 cannot switch the "tnum" feature on per font).
//
// Sizes are in points, the device-independent pixels the rest of the geometry uses. Every factory
// always returns a font: a missing face draws the system font and is reported once.
namespace AppFont {

// "Geist-Regular.ttf", "Geist-Medium.ttf", "Geist-SemiBold.ttf", "GeistMono-Regular.ttf",
// "GeistMono-SemiBold.ttf".
const QStringList& bundledFileNames();
// "GeistTabular-Regular.ttf", "GeistTabular-Medium.ttf", "GeistTabular-SemiBold.ttf".
const QStringList& tabularFileNames();

QFont ui(double size, FontWeight weight, bool tabularDigits = false);
QFont mono(double size, FontWeight weight);

// Face names by weight: medium selects Medium, semibold and heavier SemiBold, anything else Regular
// (monospaced: semibold and heavier SemiBold, anything else Regular).
QString postScriptName(FontWeight weight);
QString monoPostScriptName(FontWeight weight);
QString tabularPostScriptName(FontWeight weight);
// The Qt family and weight that select a face by its PostScript name; nothing for an unknown name.
struct FaceSelector {
    QString family;
    QFont::Weight weight = QFont::Normal;
};
std::optional<FaceSelector> faceSelector(const QString& postScriptName);

// The names of the faces registered for the process (triggers registration).
QStringList registration();

// The font folder: "fonts" beside the executable, else "../share/gloamer/fonts" from it; under a
// test harness only, also the folder the build stages the fonts in.
std::optional<QString> fontDirectory();
std::optional<QString> fontDirectory(const QStringList& roots, bool underTest, const QString& testDirectory);

// Registers the bundled (and tabular) files of a folder; the PostScript names of those registered.
// Unreadable files are skipped; a file this process already registered counts as registered.
QStringList registerDirectory(const QString& directory);
// Locates nothing itself: registers `directory` and writes the warnings for a missing folder or fewer
// than five UI and mono faces.
QStringList registerFonts(const std::optional<QString>& directory, DebugLog& log);
// The PostScript names in a font file (its "name" table); empty when it is no readable font.
QStringList postScriptNames(const QString& fontFile);

} // namespace AppFont

// The factories behind AppFont: one registration, one cache, one warning set. The process uses
// `shared()`; tests build their own with a registration of their choosing.
class FontLibrary {
public:
    using Registration = std::function<QStringList()>;

    FontLibrary(Registration registration, FontCache& cache, FallbackWarning& warnings);
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    static FontLibrary& shared();

    QFont ui(double size, FontWeight weight, bool tabularDigits);
    QFont mono(double size, FontWeight weight);
    // Runs the registration once (thread-safe) and returns its names.
    const QStringList& registeredNames();

private:
    std::optional<QFont> face(const QString& postScriptName, double size);

    Registration m_registration;
    FontCache& m_cache;
    FallbackWarning& m_warnings;
    std::once_flag m_once;
    QStringList m_names;
};

} // namespace gloamer
