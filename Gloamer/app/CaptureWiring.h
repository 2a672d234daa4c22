#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>

namespace gloamer {

class AccessibilityTrust;
class ClipboardMonitor;
class FrontmostApplication;
class ImageTextRecognizer;
class KeySender;
class NotificationCenter;
class Paster;
class Pasteboard;
class Scheduler;
class SecretChoiceStore;
class SecretUpkeep;
class ClipboardReader;
class StoreWriter;
class SuiteContext;
class TextRecognitionEngine;

// The platform objects capture and paste run on. Owned by the caller, which outlives the wiring.
struct CapturePlatform {
    Pasteboard& pasteboard;
    ClipboardReader& clipboardReader;
    FrontmostApplication& frontmost;
    KeySender& keys;
    AccessibilityTrust& trust;
    TextRecognitionEngine& textRecognition;
    Scheduler& scheduler;
    // Where a failed save of the secret choices is reported.
    NotificationCenter& notifications;
    // The primary selection and its reader; null: no paste goes through it.
    Pasteboard* primarySelection = nullptr;
    ClipboardReader* primarySelectionReader = nullptr;
};

// The capture side of the clipboard module: what activation installs and deactivation removes.
//
// install() runs, in order: watch the history and folders for values held secret; start the capture
// monitor (built once, on the first install); the history's hooks (retention days, images still held
// by folders); the monitor's hooks (paused capture or ignored application, not-secret choices, values
// marked secret, text recognition of new images); the post-load fix-ups (folder migration, secret
// re-scoring, pruning expired clips). uninstall() stops the poll, the secret-value watch and a running
// re-scoring; the monitor, its hooks and the last secret-value sets stay for the next install. Both are
// idempotent. Main thread only.
class CaptureWiring : public QObject {
    Q_OBJECT
public:
    // The secret-choice store lives in `dataDirectory` and is saved by `storeWriter`, which outlives
    // the wiring.
    CaptureWiring(
        const CapturePlatform& platform, QString dataDirectory, StoreWriter& storeWriter, QObject* parent = nullptr);
    ~CaptureWiring() override;

    void install(SuiteContext& context);
    void uninstall();
    bool isInstalled() const { return m_installed; }

    // Built on the first install; null before it.
    ClipboardMonitor* monitor() const { return m_monitor.get(); }
    Paster* paster() const { return m_paster.get(); }
    SecretUpkeep* secretUpkeep() const { return m_upkeep.get(); }

    // "<data directory>/secret-choices.json", built on first use and kept.
    SecretChoiceStore& secretChoices();
    ImageTextRecognizer& recognizer();

    // Installed on the paste engine now or at the first install, whichever is later.
    void setHidePanel(std::function<void()> hidePanel);
    void setRequestOnboarding(std::function<bool()> requestOnboarding);

    // Reloads the not-secret choices and re-scores history and folders (after activation and after a
    // backup import).
    void refreshSecretState();

    // The value (in normal form) is held secret somewhere in the history or the folders / was marked
    // secret by the user. False before the first install.
    bool isMaskedValue(const QString& value) const;
    bool isMarkedSecretValue(const QString& value) const;

    // Recognises the text of a newly captured image clip when recognition is on and the clip has none
    // yet; the result is attached to the clip and its folder copies.
    void recognizeText(const QUuid& clipID);
    void attachRecognizedText(const QString& text, const QUuid& clipID, std::chrono::milliseconds took);

signals:
    // Recognised text was attached to a clip (also when it was empty).
    void recognizedTextAttached(const QUuid& clipID);

private:
    void installHooks();

    CapturePlatform m_platform;
    QString m_dataDirectory;
    StoreWriter& m_storeWriter;
    SuiteContext* m_context = nullptr;
    bool m_installed = false;
    std::unique_ptr<SecretChoiceStore> m_choices;
    std::unique_ptr<ClipboardMonitor> m_monitor;
    std::unique_ptr<Paster> m_paster;
    std::unique_ptr<SecretUpkeep> m_upkeep;
    std::unique_ptr<ImageTextRecognizer> m_recognizer;
    std::function<void()> m_hidePanel;
    std::function<bool()> m_requestOnboarding;
};

} // namespace gloamer
