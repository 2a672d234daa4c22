// A small X client the capture and paste integration tests drive:
//   paste-target [--paste-after=MS]
//                         shows a focused line edit, prints "ready" once it has the focus,
//                         "text:<contents>" after every change and "key:<keys>" for every key press
//                         that reaches it ("key:Meta+D"); answers a line "sync" on standard
//                         input with "synced" once it has handled what the display sent before; a
//                         busy one fetches the clipboard for Ctrl+V only MS milliseconds after the key
//   form [extra] [address] shows a form (buddy labels, a password, a "Search…" box, a bare plain-text
//                         edit), prints "ready" once its first field has the focus and
//                         "field:<name>=<contents>" after every change; `extra` more labelled
//                         fields ("Extra 1:"...) make it as long as a benchmark wants; `address`
//                         adds an "E-mail address:" field after them
//   copy <text> [TYPE=VALUE ...] [--stall=MS | --exit-on-fetch]
//                         takes the clipboard with the text plus extra MIME types and keeps it until
//                         killed; prints "owned" once the clipboard is set, "listed" each time
//                         another client asks which types it offers and "served:<type>" each time
//                         another client fetches the data of a type. An owner slow to answer
//                         holds every fetch MS milliseconds (and prints "answered:<type>" once it
//                         answers); a vanishing one exits when first asked
//   use-after-free        reads memory it freed and exits: in a sanitized build, a report to hear
#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

// Tells which key presses reached the window, so a test sees that no other client grabbed them.
class KeyReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            say(QStringLiteral("key:") + QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText));
        }
        return QObject::eventFilter(watched, event);
    }
};

// Holds a paste back, as an application busy when the keys come gets round to it later.
class LatePaste : public QObject {
public:
    LatePaste(QLineEdit& edit, int delayMs) : m_edit(edit), m_delayMs(delayMs) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_delayMs > 0 && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            QTimer::singleShot(m_delayMs, &m_edit, [this] { m_edit.paste(); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit& m_edit;
    int m_delayMs;
};

int pasteTarget(QApplication& app, int pasteAfterMs)
{
    QLineEdit edit;
    // Filters installed last see the keys first: every key is still reported.
    LatePaste late(edit, pasteAfterMs);
    edit.installEventFilter(&late);
    KeyReporter keys;
    edit.installEventFilter(&keys);
    edit.setWindowTitle(QStringLiteral("Paste target"));
    edit.resize(400, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    auto* poll = new QTimer(&edit);
    QObject::connect(poll, &QTimer::timeout, [&edit, poll] {
        if (edit.hasFocus() && edit.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready"));
        } else {
            edit.activateWindow();
            edit.setFocus();
        }
    });
    poll->start(20);
    // Events from the display are handled before the input that arrives after them, so "synced"
    // tells the test that any key sent to this window earlier has shown up as a "text:" line.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            input.setEnabled(false);
        else if (QByteArray(buffer, int(n)).contains("sync"))
            say(QStringLiteral("synced"));
    });
    return app.exec();
}

int form(QApplication& app, int extra, bool address)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QFormLayout(&window);
    QLineEdit* first = nullptr;
    const auto field = [&](const QString& name, const QString& label, QLineEdit::EchoMode echo = QLineEdit::Normal) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setEchoMode(echo);
        QObject::connect(edit, &QLineEdit::textChanged,
            [name](const QString& text) { say(QStringLiteral("field:%1=%2").arg(name, text)); });
        layout->addRow(label, edit); // the label is the edit's buddy
        if (!first)
            first = edit;
        return edit;
    };
    field(QStringLiteral("first"), QStringLiteral("First name:"));
    field(QStringLiteral("email"), QStringLiteral("Email:"));
    field(QStringLiteral("password"), QStringLiteral("Password:"), QLineEdit::Password);
    field(QStringLiteral("search"), QString())->setPlaceholderText(QStringLiteral("Search\u2026"));
    field(QStringLiteral("city"), QStringLiteral("City:"));
    field(QStringLiteral("country"), QStringLiteral("Country:"));
    field(QStringLiteral("phone"), QStringLiteral("Phone:"));
    for (int i = 1; i <= extra; ++i)
        field(QStringLiteral("extra%1").arg(i), QStringLiteral("Extra %1:").arg(i));
    if (address)
        field(QStringLiteral("address"), QStringLiteral("E-mail address:"));
    auto* notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("notes"));
    layout->addRow(notes);
    window.resize(420, 360);
    window.show();
    window.activateWindow();
    first->setFocus();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&window, first, poll] {
        if (first->hasFocus() && window.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready"));
        } else {
            window.activateWindow();
            first->setFocus();
        }
    });
    poll->start(20);
    return app.exec();
}

// Reports every fetch, so a test can tell which values another client actually read, and every
// listing of the offered types ("listed"), so it can tell that a reader has looked at the clipboard.
class ReportingMimeData : public QMimeData {
public:
    std::chrono::milliseconds stall{0};
    bool exitOnFetch = false;

    QStringList formats() const override
    {
        if (m_owned)
            say(QStringLiteral("listed"));
        return QMimeData::formats();
    }
    void setOwned() { m_owned = true; }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        say(QStringLiteral("served:") + type);
        if (exitOnFetch)
            ::_exit(0);
        // The owner is busy: this client is the slow application under test.
        if (stall.count() > 0) {
            std::this_thread::sleep_for(stall);
            say(QStringLiteral("answered:") + type);
        }
        return QMimeData::retrieveData(type, preferred);
    }

private:
    bool m_owned = false;
};

int copy(QApplication& app, const QStringList& args)
{
    auto* mime = new ReportingMimeData;
    mime->setText(args.value(0));
    for (const QString& extra : args.mid(1)) {
        if (extra.startsWith(QLatin1String("--stall="))) {
            mime->stall = std::chrono::milliseconds(extra.mid(8).toInt());
            continue;
        }
        if (extra == QLatin1String("--exit-on-fetch")) {
            mime->exitOnFetch = true;
            continue;
        }
        const qsizetype equals = extra.indexOf(u'=');
        if (equals > 0)
            mime->setData(extra.left(equals), extra.mid(equals + 1).toUtf8());
    }
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    QTimer::singleShot(0, [mime] {
        mime->setOwned();
        say(QStringLiteral("owned"));
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("paste-target")) {
        const QString after = args.value(1);
        return pasteTarget(app, after.startsWith(QLatin1String("--paste-after=")) ? after.mid(14).toInt() : 0);
    }
    if (args.value(0) == QLatin1String("form"))
        return form(app, args.value(1).toInt(), args.value(2) == QLatin1String("address"));
    if (args.value(0) == QLatin1String("copy") && args.size() >= 2)
        return copy(app, args.mid(1));
    if (args.value(0) == QLatin1String("use-after-free")) {
        auto* values = new int[4]{1, 2, 3, 4};
        delete[] values;
        volatile int* freed = values;
        return freed[1] == 2 ? 0 : 1;
    }
    std::fprintf(stderr,
        "usage: capture_test_client paste-target [--paste-after=MS] | form [extra] [address] | copy <text> [TYPE=VALUE "
        "...]\n");
    return 2;
}
