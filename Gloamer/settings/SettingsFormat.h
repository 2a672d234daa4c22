#pragma once

#include <QString>

namespace gloamer::SettingsFormat {

// A size in the file style: "Zero KB", "1 byte", "999 bytes", then 1000-based units, KB whole, MB to
// one decimal and GB and above to two, without trailing zeros ("12 MB", "1.23 GB").
QString bytes(qint64 count);

// The facts of a build as the Support footer names them; an empty one is shown as "-".
struct BuildFacts {
    QString version;
    QString buildNumber;
    QString commit;
    QString branch;
    QString date;
};
BuildFacts currentBuild();
// "Gloamer 0.1.0 (12) · abc1234 · main · 2026-12-14".
QString buildLine(const BuildFacts& facts);

} // namespace gloamer::SettingsFormat
