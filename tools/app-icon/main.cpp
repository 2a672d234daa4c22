// Writes the application's icon, the mark on its tile, as an SVG file: gloamer_app_icon <file.svg>.
// Run at build time, so the installed icon always matches the mark the program draws.
#include "design/GloamerMark.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gloamer_app_icon <file.svg>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(gloamer::GloamerIconTile::svg()) < 0 || !file.flush()) {
        std::fprintf(stderr, "gloamer_app_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
