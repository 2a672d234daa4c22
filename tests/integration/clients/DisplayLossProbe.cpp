// Holds the program's display-loss handling on an X connection of its own and says on standard output
// what it did when the server goes, so a test can end the server at a chosen moment:
//   display_loss_probe in-loop        the event loop is running when the server goes
//   display_loss_probe after-loop     the loop has returned and the main thread meets the loss
//   display_loss_probe thread-after   the loop has returned and a reader thread meets the loss while
//                                     the main thread waits for it, as a destructor joining it does
//   display_loss_probe write-refused  as in-loop, and a line on standard input makes it send a request
//                                     (the test has broken the connection for writing by then)
//   display_loss_probe started-program FILE  a program it starts writes the signals it ignores to FILE
// The end work prints "end ran". "loop returned" tells the test the loop is over; the probe then waits
// for a line on standard input (sent once the server is gone) before it touches the connection.

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "platform/linux/DisplayLoss.h"

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void waitForTheGo()
{
    std::string line;
    std::getline(std::cin, line);
}

} // namespace

int main(int argc, char** argv)
{
    XInitThreads();
    const std::string mode = argc > 1 ? argv[1] : "";
    QCoreApplication app(argc, argv);
    gloamer::DisplayLoss loss;
    if (mode == "started-program" && argc > 2) {
        // Started the way the program starts a file manager or a settings tool: detached.
        QProcess child;
        child.setProgram(QStringLiteral("sh"));
        child.setArguments({QStringLiteral("-c"), QStringLiteral("grep '^SigIgn:' /proc/self/status")});
        child.setStandardOutputFile(QString::fromLocal8Bit(argv[2]));
        return child.startDetached() ? 0 : 3;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        say("no display");
        return 2;
    }
    // Stands for the quit road's own save, connected before the end work as the program's is.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say("saved on quit"); });
    loss.setEnd([] { say("end ran"); });

    if (mode == "in-loop" || mode == "write-refused") {
        QSocketNotifier input(0, QSocketNotifier::Read);
        input.setEnabled(mode == "write-refused");
        QObject::connect(&input, &QSocketNotifier::activated, [display, &input] {
            input.setEnabled(false);
            XSync(display, False);
            say("the request went");
        });
        QSocketNotifier readable(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(&readable, &QSocketNotifier::activated, [display] {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
        });
        QTimer::singleShot(0, [] { say("ready"); });
        app.exec();
        say("loop returned without a loss");
        return 1;
    }

    // The reader's own connection is made while the server is surely there: the test ends the server
    // as soon as it hears that the loop returned.
    Display* readerDisplay = mode == "thread-after" ? XOpenDisplay(nullptr) : nullptr;
    if (mode == "thread-after" && !readerDisplay) {
        say("no display");
        return 2;
    }
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    say("loop returned");
    if (mode == "after-loop") {
        waitForTheGo();
        XSync(display, False);
    } else if (mode == "thread-after") {
        std::thread reader([readerDisplay] {
            waitForTheGo();
            XSync(readerDisplay, False);
        });
        reader.join();
    }
    say("the connection still works");
    return 1;
}
