#include "app/CaptureWiring.h"

#include "app/SecretUpkeep.h"
#include "app/SuiteContext.h"
#include "capture/ClipboardMonitor.h"
#include "capture/ImageTextRecognizer.h"
#include "capture/Paster.h"
#include "core/DebugLog.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"
#include "stores/SettingsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/TextUtil.h"

namespace gloamer {

CaptureWiring::CaptureWiring(
    const CapturePlatform& platform, QString dataDirectory, StoreWriter& storeWriter, QObject* parent)
    : QObject(parent), m_platform(platform), m_dataDirectory(std::move(dataDirectory)), m_storeWriter(storeWriter)
{
}

CaptureWiring::~CaptureWiring()
{
    uninstall();
    // The paste engine refers to the monitor; it goes first.
    m_paster.reset();
    m_monitor.reset();
}

SecretChoiceStore& CaptureWiring::secretChoices()
{
    if (!m_choices) {
        m_choices = std::make_unique<SecretChoiceStore>(
            m_dataDirectory + QStringLiteral("/secret-choices.json"), m_storeWriter);
        NotificationCenter* notifications = &m_platform.notifications;
        connect(m_choices.get(), &SecretChoiceStore::saveFailed, this,
            [notifications] { notifications->post(AppNotification::storeSaveFailed); });
    }
    return *m_choices;
}

ImageTextRecognizer& CaptureWiring::recognizer()
{
    if (!m_recognizer)
        m_recognizer = std::make_unique<ImageTextRecognizer>(m_platform.textRecognition, m_platform.scheduler);
    return *m_recognizer;
}

void CaptureWiring::setHidePanel(std::function<void()> hidePanel)
{
    m_hidePanel = std::move(hidePanel);
    if (m_paster)
        m_paster->setHidePanel(m_hidePanel);
}

void CaptureWiring::setRequestOnboarding(std::function<bool()> requestOnboarding)
{
    m_requestOnboarding = std::move(requestOnboarding);
    if (m_paster)
        m_paster->setRequestOnboarding(m_requestOnboarding);
}

void CaptureWiring::install(SuiteContext& context)
{
    if (m_installed)
        return;
    m_context = &context;
    if (!m_upkeep)
        m_upkeep = std::make_unique<SecretUpkeep>(context.store, context.folderStore, secretChoices());
    m_upkeep->watchSecretValues();

    if (!m_monitor) {
        m_monitor = std::make_unique<ClipboardMonitor>(context.store, m_platform.pasteboard, m_platform.clipboardReader,
            m_platform.frontmost, m_platform.scheduler);
        m_paster = std::make_unique<Paster>(
            *m_monitor, m_platform.keys, m_platform.trust, m_platform.frontmost, m_platform.scheduler);
        m_paster->setHidePanel(m_hidePanel);
        m_paster->setRequestOnboarding(m_requestOnboarding);
        if (m_platform.primarySelection && m_platform.primarySelectionReader)
            m_paster->setPrimarySelection(*m_platform.primarySelection, *m_platform.primarySelectionReader);
    }
    m_monitor->start();
    installHooks();
    m_installed = true;
    // The fix-ups read the whole history, so they wait for it when it still decodes.
    context.store.whenLoaded(this, [this] {
        if (m_installed && m_upkeep)
            m_upkeep->applyPostLoadFixups();
    });
}

void CaptureWiring::installHooks()
{
    SuiteContext& context = *m_context;
    QPointer<FolderStore> folders(&context.folderStore);
    QPointer<SettingsStore> settings(&context.settings);
    QPointer<SecretChoiceStore> choices(&secretChoices());
    QPointer<CaptureWiring> self(this);

    context.store.setImageRetainedElsewhere(
        [folders](const QString& fileName) { return folders && folders->holdsImage(fileName); });
    context.store.setRetentionDaysProvider([settings] { return settings ? settings->retentionDays() : 0; });

    m_monitor->setCaptureSuppressedCheck([settings](const std::optional<QString>& bundleID) {
        if (!settings)
            return false;
        return settings->monitoringPaused() || settings->isIgnoredApp(bundleID);
    });
    m_monitor->setMarkedNotSecretCheck([choices](const QString& value) {
        if (!choices || choices->notSecretSet().isEmpty())
            return false;
        return choices->notSecretSet().contains(SecretChoiceStore::fingerprint(value, choices->salt()));
    });
    m_monitor->setMarkedSecretCheck([self](const QString& value) { return self && self->isMarkedSecretValue(value); });
    m_monitor->setImageCapturedHandler([self](const QUuid& id) {
        if (self)
            self->recognizeText(id);
    });
}

void CaptureWiring::uninstall()
{
    if (!m_installed)
        return;
    m_installed = false;
    if (m_monitor)
        m_monitor->stop();
    if (m_upkeep) {
        m_upkeep->stopWatching();
        m_upkeep->cancelRefresh();
    }
}

void CaptureWiring::refreshSecretState()
{
    if (m_upkeep)
        m_upkeep->refreshSecretState();
}

bool CaptureWiring::isMaskedValue(const QString& value) const
{
    return m_upkeep && m_upkeep->isMaskedValue(value);
}

bool CaptureWiring::isMarkedSecretValue(const QString& value) const
{
    return m_upkeep && m_upkeep->isMarkedSecretValue(value);
}

void CaptureWiring::recognizeText(const QUuid& clipID)
{
    if (!m_installed || !m_context)
        return;
    if (!m_context->settings.imageTextRecognitionEnabled())
        return;
    const ClipItem* clip = m_context->store.find(clipID);
    if (!clip || clip->recognizedText || !clip->imageFileName)
        return;
    const auto path = m_context->store.images().path(*clip->imageFileName);
    if (!path)
        return;
    const auto started = m_platform.scheduler.uptime();
    // The picture of a new copy is read once the store writer has put its file in place.
    m_context->store.images().whenWritten(this, [this, path = *path, clipID, started] {
        if (!m_installed)
            return;
        QPointer<CaptureWiring> self(this);
        recognizer().recognize(path, this, [self, clipID, started](const QString& text) {
            if (!self)
                return;
            const auto took
                = std::chrono::duration_cast<std::chrono::milliseconds>(self->m_platform.scheduler.uptime() - started);
            self->attachRecognizedText(text, clipID, took);
        });
    });
}

void CaptureWiring::attachRecognizedText(const QString& text, const QUuid& clipID, std::chrono::milliseconds took)
{
    if (!m_installed || !m_context)
        return;
    m_context->store.attachRecognizedText(clipID, text);
    m_context->folderStore.updateItemEverywhere(clipID, [&text](ClipItem& item) { item.recognizedText = text; });
    DebugLog::shared().info(QStringLiteral("ocr"), [&] {
        return QStringLiteral("attached clip=%1 chars=%2 in %3ms")
            .arg(uuidText(clipID).left(8))
            .arg(TextUtil::characterCount(text))
            .arg(took.count());
    });
    emit recognizedTextAttached(clipID);
}

} // namespace gloamer
