#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <expected>
#include <functional>
#include <optional>

namespace gloamer {

class Scheduler;
class TextRecognitionEngine;

// Reads the text in a stored image file, on a serial worker of its own (recognitions never overlap and
// never block the main thread), and keeps only what may be stored: lines that score as possible secrets
// are dropped, and an image showing a private-key block yields nothing at all. Recognised text never
// goes to the log.
class ImageTextRecognizer : public QObject {
    Q_OBJECT
public:
    // Images are recognised at no more than this many pixels along their longer side.
    static constexpr int maxPixelSize = 4000;
    static constexpr qsizetype maxLineLength = 65536;
    // Larger images are not read at all: the largest screenshot a desktop makes fits well within.
    static constexpr int maxSourcePixelSize = 16384;

    // `preferredLanguages`: BCP 47 names, most preferred first; empty means the system's UI languages.
    ImageTextRecognizer(TextRecognitionEngine& engine, Scheduler& scheduler, QStringList preferredLanguages = {},
        QObject* parent = nullptr);
    ~ImageTextRecognizer() override;

    // Recognises the image at `path` on the worker and hands the storable text (empty when there is
    // none or recognition failed) to `done` on the main thread, unless `context` is gone by then.
    void recognize(const QString& path, QObject* context, std::function<void(const QString&)> done);

    // The same, synchronously on the calling thread (the worker's body).
    QString recognizeNow(const QString& path);

    // Waits until queued recognitions have run (tests, shutdown).
    void waitForIdle();

    // The image to recognise, downscaled to maxPixelSize along its longer side when larger; else the
    // warning to record.
    static std::expected<QImage, QString> decode(const QString& path);
    // The engine languages to ask for, in the order of the preferred languages; empty: engine default.
    static QStringList recognitionLanguages(const QStringList& supported, const QStringList& preferred);
    // The part of recognised text that may be stored; empty when nothing may be.
    static QString storableText(const QString& text);

private:
    TextRecognitionEngine& m_engine;
    Scheduler& m_scheduler;
    QStringList m_preferred;
    QThreadPool m_worker;
};

} // namespace gloamer
