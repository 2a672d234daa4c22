#pragma once

#include "platform/Pasteboard.h"

#include <QHash>
#include <QSet>


namespace gloamer {

// An in-memory clipboard for tests. Another application's copy is simulateCopy(); the program's own
// writes are recorded. A type can be offered without data (a promise its owner never keeps), and every
// content read is counted so a test can prove a concealed value was never fetched.
class SimulatedPasteboard final : public Pasteboard {
    Q_OBJECT
public:
    explicit SimulatedPasteboard(QObject* parent = nullptr);

    qint64 changeCount() const override { return m_changeCount; }
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;
    std::optional<QString> text() const override;
    std::optional<QImage> image() const override;
    void clear() override;
    void write(const PasteboardContent& content) override;
    std::optional<qint64> fetchCount() const override { return m_fetches; }
    // Each window stands for a client and a process of its own, unless made a connection of another
    // window's program (sameProgram). The receiver is the program of the window the keys went to;
    // where that is not known, any window but the program's own (ownWindow), the readers and the
    // bystanders; and a fetch by no window (a field of the program's own). Counted as the fetches
    // come, as the live clipboard counts them.
    std::optional<qint64> receiverFetchCount() const override;
    std::optional<qint64> receiverRequestCount() const override;
    // `pid` is not looked at: the window tells the process.
    void pasteGoesTo(quint64 window, qint64 pid) override;
    quint64 pasteWentTo() const { return m_receiver; }
    // Another application fetched a value of the program's writes (counting starts with the first),
    // through `window` when one is given.
    void simulateFetch(quint64 window = 0);
    // Another application asked only which types are on offer; a fetch is a request too.
    void simulateRequest(quint64 window = 0);
    // The client of `window` reads the clipboard along with pastes, as a screen reader does.
    void markReader(quint64 window) { m_readers.insert(window); }
    // `window` is a connection of the program that made `programWindow` (one it reads over).
    void sameProgram(quint64 window, quint64 programWindow) { m_sameProgram.insert(window, programWindow); }
    // Fetches and requests are counted from now on, none so far.
    void countFetches()
    {
        m_fetches = 0;
        m_receiverFetches = 0;
        m_receiverRequests = 0;
    }

    // Another client took the clipboard with this content.
    void simulateCopy(const PasteboardContent& content, const QStringList& promisedTypes = {});
    void simulateCopyText(const QString& text) { simulateCopy(PasteboardContent::fromText(text)); }
    // The same, its notice still on its way: only asking the owner tells of it (and counts it) until
    // deliverNotice().
    void simulateCopyUnnoticed(const QString& text);
    void deliverNotice();

    // Each copy's client is an owner of its own; the program's writes make it the owner.
    std::optional<quint64> owner() const override;
    static constexpr quint64 ownWindow = 1;

    const PasteboardContent& content() const { return m_content; }
    const QStringList& promisedTypes() const { return m_promised; }
    // Writes and clears made by the program, in order (a clear is recorded as empty content).
    const QList<PasteboardContent>& writes() const { return m_writes; }
    // How many times a value (data, text or image) was read since the last reset.
    int contentReads() const { return m_contentReads; }
    // What was read, in order: the type for data(), "text()" and "image()" for the others.
    const QStringList& readLog() const { return m_readLog; }
    void resetCounters()
    {
        m_contentReads = 0;
        m_readLog.clear();
        m_writes.clear();
    }

private:
    void raise();
    void takenBy(quint64 owner);

    PasteboardContent m_content;
    QStringList m_promised;
    mutable qint64 m_changeCount = 1; // raised too by an owner() that meets a new owner
    quint64 m_owner = 0;
    mutable quint64 m_countedOwner = 0; // the owner the change count stands for
    quint64 m_nextOwner = 0x2000001;
    mutable int m_contentReads = 0;
    mutable QStringList m_readLog;
    QList<PasteboardContent> m_writes;
    bool isReceiver(quint64 window) const;
    void request(quint64 window, bool fetch);

    std::optional<qint64> m_fetches;
    qint64 m_receiverFetches = 0;
    qint64 m_receiverRequests = 0;
    QSet<quint64> m_readers;
    quint64 m_receiver = 0;
    QSet<quint64> m_fetchedSinceWrite;
    QSet<quint64> m_bystanders;
    QHash<quint64, quint64> m_sameProgram;
};

} // namespace gloamer
