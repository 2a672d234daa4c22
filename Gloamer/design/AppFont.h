#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "design/FontWeight.h"

namespace gloamer {

class DebugLog;
class FallbackWarning;
class FontCache;

// The shipped faces: Geist for the interface (regular, medium, semibold) and Geist Mono for
// monospaced text (regular, semibold), registered for this process only at the first font request
// made of the font library (below).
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

// Colour emoji families, tried in this order right after the face a font asks for. Fontconfig's own
// fallback for an emoji may be a monochrome symbol font (Symbola) that has the single emoji but none of
// the sequences joined by U+200D, skin tones or flags: it would draw "👩‍💻" as a woman and a laptop.
// A family the machine lacks is skipped.
const QStringList& emojiFamilies();

// Where the program looks for its fonts: "fonts" beside the executable (the build's staging folder),
// then the install's font folder relative to it ("../share/gloamer/fonts"). Empty before the
// application object exists.
QStringList installedRoots();
// The first of `roots` that is a folder.
std::optional<QString> fontDirectory(const QStringList& roots);

// Registers the bundled (and tabular) files of a folder; the PostScript names of those registered.
// Unreadable files are skipped; a file this process already registered counts as registered.
QStringList registerDirectory(const QString& directory);
// Locates nothing itself: registers `directory` and writes the warnings for a missing folder or fewer
// than five UI and mono faces.
QStringList registerFonts(const std::optional<QString>& directory, DebugLog& log);
// The PostScript names in a font file (its "name" table); empty when it is no readable font.
QStringList postScriptNames(const QString& fontFile);
// Reads the system's font list now. Qt reads the whole Fontconfig list at the first font lookup
// of the process, tens of milliseconds; done on a worker at launch, the first window does not wait
// for it. Thread-safe.
void readSystemFonts();

} // namespace AppFont

// The font factories: one registration, one cache, one warning set. main builds the one library of
// the process (registering the installed fonts) and hands it down to whatever draws text; a test
// builds its own with a registration of its choosing.
class FontLibrary {
public:
    using Registration = std::function<QStringList()>;

    // A library with a cache and a warning set of its own (warnings go to the debug log).
    explicit FontLibrary(Registration registration);
    // Over a cache and a warning set the caller keeps alive.
    FontLibrary(Registration registration, FontCache& cache, FallbackWarning& warnings);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    QFont ui(double size, FontWeight weight, bool tabularDigits = false);
    QFont mono(double size, FontWeight weight);
    // Runs the registration once (thread-safe) and returns its names.
    const QStringList& registeredNames();

private:
    std::optional<QFont> face(const QString& postScriptName, double size);

    Registration m_registration;
    std::unique_ptr<FontCache> m_ownCache;
    std::unique_ptr<FallbackWarning> m_ownWarnings;
    FontCache& m_cache;
    FallbackWarning& m_warnings;
    std::once_flag m_once;
    QStringList m_names;
};

} // namespace gloamer
