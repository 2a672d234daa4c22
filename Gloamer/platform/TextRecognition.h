#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <expected>

namespace gloamer {

// On-device text recognition of one decoded image. recognize() is called on a worker thread, one call
// at a time; implementations must not touch the GUI. Lines come in reading order, one entry per
// recognised line (its single best reading).
class TextRecognitionEngine {
public:
    virtual ~TextRecognitionEngine() = default;

    // Languages the engine can recognise, in its own naming (Tesseract: "eng", "deu"...).
    virtual QStringList supportedLanguages() const = 0;

    // `languages` empty: the engine's default. The error text is a short description for the log.
    virtual std::expected<QStringList, QString> recognize(const QImage& image, const QStringList& languages) = 0;
};

} // namespace gloamer
