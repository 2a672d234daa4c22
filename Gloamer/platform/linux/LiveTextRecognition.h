#pragma once

#include "platform/TextRecognition.h"

#include <QMutex>

#include <memory>
#include <optional>

namespace gloamer {

// Tesseract 5 with the installed traineddata files, opened with dlopen on the first recognition: the
// library and what it pulls in (Leptonica, image codecs, curl, OpenMP) cost a launch nothing, and a
// machine without it still runs, with recognition failing with a clear message. One engine instance is
// kept per language set and reused; calls are serialised by a lock (the recognizer calls from one
// worker anyway).
class LiveTextRecognition final : public TextRecognitionEngine {
public:
    // `library`: the file to open; the default is the soname of Tesseract 5.
    explicit LiveTextRecognition(QString library = QStringLiteral("libtesseract.so.5"));
    ~LiveTextRecognition() override;

    QStringList supportedLanguages() const override;
    std::expected<QStringList, QString> recognize(const QImage& image, const QStringList& languages) override;

private:
    struct Library;
    struct Engine;

    // The loaded library, or the reason it is missing; loaded once. Call with the lock held.
    std::expected<const Library*, QString> library() const;
    Engine* engineFor(const Library& library, const QString& languages, QString* error);

    const QString m_libraryName;
    mutable QMutex m_mutex;
    mutable std::optional<std::expected<std::unique_ptr<Library>, QString>> m_library;
    mutable std::optional<QStringList> m_supported;
    QString m_loadedLanguages;
    std::unique_ptr<Engine> m_engine;
};

} // namespace gloamer
