#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace gloamer {

// One MIME type with its bytes, as offered on the clipboard.
struct PasteboardEntry {
    QString type;
    QByteArray data;
    bool operator==(const PasteboardEntry&) const = default;
};

// What gets written to the clipboard: one item made of typed entries, optionally with an image that
// the live form serves in every image format the toolkit knows. The X11 clipboard has a single item,
// so a snapshot of it is one PasteboardContent too.
struct PasteboardContent {
    std::vector<PasteboardEntry> entries;
    std::optional<QImage> image;

    static PasteboardContent fromText(const QString& text);
    static PasteboardContent fromImage(const QImage& image);

    // Appends (or replaces) one typed entry; markers are entries with empty or small data.
    PasteboardContent& set(const QString& type, const QByteArray& data);
    bool has(const QString& type) const;
    std::optional<QByteArray> data(const QString& type) const;
    std::optional<QString> text() const;
    bool isEmpty() const { return entries.empty() && !image; }

    bool operator==(const PasteboardContent& other) const
    {
        // QImage has no defaulted comparison of its own worth trusting across formats.
        return entries == other.entries && image.has_value() == other.image.has_value()
            && (!image || *image == *other.image);
    }
};

inline constexpr const char* kPlainTextType = "text/plain";
inline constexpr const char* kPlainTextUtf8Type = "text/plain;charset=utf-8";
inline constexpr const char* kPngType = "image/png";

// The general clipboard (on X11: the CLIPBOARD selection). Main thread only.
//
// changeCount() is a counter raised on every change of owner or content, including the program's own
// writes; after write() or clear() returns, changeCount() already includes that write, so a caller
// can adopt it at once. types() reads only the list of offered types, never content: privacy markers
// are checked with it before any value is fetched.
class Pasteboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Pasteboard() override = default;

    virtual qint64 changeCount() const = 0;

    // MIME types on offer, without the selection protocol's own targets (TARGETS, TIMESTAMP...).
    virtual QStringList types() const = 0;
    bool hasType(const QString& type) const { return types().contains(type); }

    // The bytes of one type; nullopt when the owner offers the type but delivers nothing (a failed
    // conversion, a vanished owner). Empty bytes are a real answer for marker types.
    virtual std::optional<QByteArray> data(const QString& type) const = 0;

    // Plain text, when any text type is on offer.
    virtual std::optional<QString> text() const = 0;

    // An image, when any image type is on offer and decodes.
    virtual std::optional<QImage> image() const = 0;

    // Empties the clipboard (the program takes ownership of an empty selection).
    virtual void clear() = 0;

    // Replaces the whole content with `content` and takes ownership of the clipboard.
    virtual void write(const PasteboardContent& content) = 0;

    // How many times other applications have fetched a value of the program's own writes so far (a
    // paste fetches once); nullopt where the clipboard cannot tell.
    virtual std::optional<qint64> fetchCount() const { return std::nullopt; }
    // Those of the fetches the paste's receiver made: the application the keys went to
    // (pasteGoesTo), over whichever of its connections it reads, never another program, however its
    // read is timed. Where the keys' window is not known, any program but the bystanders counts, a
    // late reader among them. The rule is decided by each clipboard; all fetches where it cannot tell
    // who fetched.
    virtual std::optional<qint64> receiverFetchCount() const { return fetchCount(); }

    // The paste keys go to `window` (0: not known), an application of process `pid` (0: not known),
    // right after this call: the receiver's fetches count from here. Whoever else fetched the value
    // since the program's last write did so before any paste asked for it: a bystander from now on,
    // remembered from one paste to the next, for pastes whose window is not known.
    virtual void pasteGoesTo(quint64 window, qint64 pid)
    {
        Q_UNUSED(window);
        Q_UNUSED(pid);
    }

    // How many requests of any kind, the list of offered types included, the same clients have sent
    // for the program's own writes so far. An application reads a paste in several requests and may
    // drop it should the clipboard change before it is through: it is through once it stops asking.
    // nullopt where the clipboard cannot tell.
    virtual std::optional<qint64> receiverRequestCount() const { return std::nullopt; }

    // Who owns the clipboard at this moment, asked of the clipboard itself rather than learned from
    // its notices (which arrive only as the event loop turns); nullopt where it cannot tell.
    virtual std::optional<quint64> owner() const { return std::nullopt; }

signals:
    // The owner or the content changed (another client copied, or the program wrote). Emitted after
    // changeCount() has been raised.
    void changed();
};

} // namespace gloamer
