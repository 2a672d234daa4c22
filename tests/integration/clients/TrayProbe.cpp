// Shows the program's tray icon as the program does at its start: the menu's source is set and the icon
// asked to show while the application has not yet launched, and it launches before the event loop
// turns, which adds an entry. Says "shown" once the icon is asked to show and "chosen <title>" for each
// entry picked from the menu, on standard output.

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

#include "platform/linux/LiveTrayIcon.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    gloamer::LiveTrayIcon tray;
    bool launched = false;
    auto chosen = [](const char* title) {
        return [title] {
            std::printf("chosen %s\n", title);
            std::fflush(stdout);
        };
    };
    tray.setMenuProvider([&] {
        std::vector<gloamer::TrayMenuEntry> entries;
        if (launched) {
            entries.push_back(gloamer::TrayMenuEntry::item("Show / Hide Clipboard", chosen("Show / Hide Clipboard")));
            entries.push_back(gloamer::TrayMenuEntry::makeSeparator());
        }
        entries.push_back(gloamer::TrayMenuEntry::item("Settings...", chosen("Settings...")));
        entries.push_back(gloamer::TrayMenuEntry::makeSeparator());
        entries.push_back(gloamer::TrayMenuEntry::item("Quit Gloamer", chosen("Quit Gloamer"), "Ctrl+Q"));
        return entries;
    });
    // A plain light square: the test finds the icon on the panel by it.
    QPixmap mark(22, 22);
    mark.fill(Qt::white);
    tray.setIcon(QIcon(mark));
    tray.show();
    launched = true;
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}
