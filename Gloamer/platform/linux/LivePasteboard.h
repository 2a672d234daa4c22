#pragma once

#include "platform/Pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>

namespace gloamer {

// The X11 CLIPBOARD selection (or, made so, the PRIMARY selection) through QClipboard. Qt learns of a new owner through XFixes and emits
// dataChanged within a millisecond or so; each such notice raises the change count and is passed on
// as changed(), so the capture monitor can look at once instead of waiting for its next poll.
// Each fetch is put down to the client that asked for it, seen in the display's request before Qt
// answers it, and that client to its process (the X-Resource extension): the program's own, a known
// reader of the clipboard, the application a paste's keys went to, or another program.
class LivePasteboard final : public Pasteboard, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `clipboard` defaults to the application's clipboard (a QGuiApplication must exist).
    explicit LivePasteboard(QClipboard* clipboard = nullptr, QObject* parent = nullptr);
    ~LivePasteboard() override;
    // The primary selection: what the user last highlighted, which xterm pastes.
    static std::unique_ptr<LivePasteboard> primarySelection();

    qint64 changeCount() const override { return m_changeCount; }
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;
    std::optional<QString> text() const override;
    std::optional<QImage> image() const override;
    void clear() override;
    void write(const PasteboardContent& content) override;
    std::optional<qint64> fetchCount() const override { return m_fetches; }
    std::optional<qint64> receiverFetchCount() const override { return m_receiverFetches; }
    std::optional<qint64> receiverRequestCount() const override;
    void pasteGoesTo(quint64 window, qint64 pid) override;
    // The window owning this pasteboard's own selection (CLIPBOARD or PRIMARY), asked of the X server.
    // A new owner found this way raises the change count at once; its notice, when it comes, does not
    // raise it again.
    std::optional<quint64> owner() const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    class CountedMimeData;
    // Marks the program's own reads, which Qt answers from the same data in process.
    struct OwnRead;
    // Who sent a selection request: the paste's receiver, the program itself, a known reader, or any
    // other program (a bystander among them).
    enum class Asker { receiver, program, reader, other };
    // What the server tells of a client: its process, and whether that is a known reader.
    struct Client {
        std::optional<qint64> pid;
        bool reader = false;
    };
    const Client& clientInfo(quint64 client) const;
    void forgetClients();
    void ownerChanged();
    std::optional<quint64> queryOwner() const;
    // The client part of a resource id: every window a client creates carries its client's.
    quint64 clientOf(quint64 window) const { return window & ~m_resourceMask; }
    Asker askerOf(quint64 client) const;
    void countFetch();

    QPointer<QClipboard> m_clipboard;
    QClipboard::Mode m_mode = QClipboard::Clipboard;
    qint64 m_changeCount = 1;
    bool m_writing = false;
    qint64 m_fetches = 0;
    // Fetches and requests of every kind, the list of types included, by receivers.
    qint64 m_receiverFetches = 0;
    qint64 m_receiverRequests = 0;
    // The client of the selection request being answered now; none between requests, where only a
    // field of the program's own reads the value.
    std::optional<quint64> m_asking;
    // The clients asked about since the last write (cached: one round trip per client, not per
    // request).
    mutable QHash<quint64, Client> m_clients;
    // The client of the window the paste keys went to last, and its application's processes.
    quint64 m_receiverClient = 0;
    QSet<qint64> m_receiverPids;
    // Who fetched since the last write (receivers and bystanders alike), and who fetched a value
    // before the keys that pasted it went: by process, or by client where the process is not told.
    QSet<quint64> m_fetchedSinceWrite;
    QSet<qint64> m_bystanderPids;
    QSet<quint64> m_bystanderClients;
    quint64 m_selectionAtom = 0;
    quint64 m_resourceMask = 0;
    quint64 m_ownClient = 0;
    bool m_knowsProcesses = false;
    mutable int m_ownReads = 0;
    // The owner when the count was last raised, and whether a query raised it ahead of the notice.
    mutable std::optional<quint64> m_countedOwner;
    mutable bool m_ownerAhead = false;
    mutable qint64 m_aheadCount = 0;
};

} // namespace gloamer
