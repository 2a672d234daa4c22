#include "panel/ClipActions.h"

#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "design/Palette.h"
#include "panel/CardFaceRules.h"
#include "panel/ClipboardViewModel.h"
#include "panel/PanelActions.h"
#include "panel/SecretChoiceAction.h"
#include "platform/TextUtil.h"
#include "rules/Categorizer.h"
#include "stores/ClipPresentation.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

#include <algorithm>

namespace gloamer {

ClipActions::ClipActions(ClipboardViewModel& model) : m_model(model) { }

void ClipActions::activate(const ClipItem& item)
{
    const PanelEnvironment& env = m_model.environment();
    m_model.setSelectedID(item.id);
    if (!env.paster)
        return;
    // Learning comes before the paste: the paste hands the keyboard back to the field it learns for.
    if (item.renderType != RenderType::image && item.secretTier() <= SecretTier::suspect && env.actions)
        env.actions->recordPaste(item.content, item.secret && item.secret->fromOtherDevice);
    env.paster->activate(item);
}

void ClipActions::copy(const ClipItem& item)
{
    if (ClipboardMonitor* monitor = m_model.environment().monitor)
        monitor->copyToPasteboard(item);
}

void ClipActions::copyText(const ClipItem& item)
{
    ClipboardMonitor* monitor = m_model.environment().monitor;
    if (!monitor || !item.recognizedText || item.recognizedText->isEmpty())
        return;
    monitor->copyText(*item.recognizedText);
}

void ClipActions::remove(const ClipItem& item)
{
    const PanelEnvironment& env = m_model.environment();
    qsizetype position = -1;
    {
        const QList<ClipItem>& shown = m_model.filteredItems();
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i].id == item.id) {
                position = i;
                break;
            }
    }
    // Only the next card would be read otherwise, as if nothing had gone; and the card the keyboard
    // lands on is named in the same breath, since a reader cuts short the card it was reading to say
    // what went. Named before the removal: `item` may be the store's own, gone after it.
    QString said = QStringLiteral("Deleted, ") + ClipPresentation::headline(item);
    const QUuid id = item.id;
    if (const std::optional<QUuid> folder = m_model.activeFolderID()) {
        if (env.folderStore)
            env.folderStore->removeItem(id, *folder);
    } else if (env.store) {
        env.store->remove(id);
    }
    const QList<ClipItem>& shown = m_model.filteredItems();
    if (shown.isEmpty()) {
        m_model.setSelectedID(std::nullopt);
    } else if (position >= 0) {
        const ClipItem& next = shown[std::min(position, shown.size() - 1)];
        said += QStringLiteral(". ") + CardFaceRules::spokenText(next, env.settings && env.settings->revealSecrets());
        m_model.setSelectedID(next.id);
    }
    m_model.announce(said);
}

void ClipActions::commitEdit(const ClipItem& item, const QString& newContent, const std::optional<QString>& newTitle)
{
    const PanelEnvironment& env = m_model.environment();
    const QString trimmed = TextUtil::trimmingWhitespaceAndNewlines(newContent);
    // Both sides trimmed: leaving a clip that ends in a line break unchanged is no edit, and must
    // neither rewrite the history nor push a real entry off the undo stack.
    const bool contentChanged = !trimmed.isEmpty() && trimmed != TextUtil::trimmingWhitespaceAndNewlines(item.content.toString());
    const bool titleChanged = newTitle != item.customLabel;
    if (contentChanged || titleChanged) {
        const auto edit = [&](ClipItem& clip) {
            if (contentChanged)
                reclassifyContent(clip, newContent);
            if (titleChanged)
                clip.customLabel = newTitle;
        };
        if (env.store)
            env.store->update(item.id, edit);
        if (env.folderStore)
            env.folderStore->updateItemEverywhere(item.id, edit);
        m_model.announce(QStringLiteral("Saved"));
    }
    // An edit ended from outside (another card chosen, the search field clicked, the panel hiding)
    // commits as its editor goes; what the closer chose for the editing and the keyboard stays.
    if (m_model.editingID() == item.id) {
        m_model.setEditingID(std::nullopt);
        m_model.setFocus(ClipboardViewModel::Focus::grid);
    }
}

void ClipActions::createTag(const QString& name, const ClipItem& item)
{
    const PanelEnvironment& env = m_model.environment();
    if (!env.tagStore)
        return;
    const Tag tag = env.tagStore->add(name, Palette::tagColorHex(env.tagStore->tags().size()));
    const auto addTag = [&tag](ClipItem& clip) {
        if (!clip.tagIDs.contains(tag.id))
            clip.tagIDs.append(tag.id);
    };
    if (env.store)
        env.store->update(item.id, addTag);
    if (env.folderStore)
        env.folderStore->updateItemEverywhere(item.id, addTag);
}

void ClipActions::toggleTag(const Tag& tag, const ClipItem& item)
{
    const PanelEnvironment& env = m_model.environment();
    // Each stored copy is toggled by its own tags, which may differ from the card's.
    const auto toggle = [&tag](ClipItem& clip) {
        if (!clip.tagIDs.removeOne(tag.id))
            clip.tagIDs.append(tag.id);
    };
    if (env.store)
        env.store->update(item.id, toggle);
    if (env.folderStore)
        env.folderStore->updateItemEverywhere(item.id, toggle);
}

void ClipActions::applySecretChoice(SecretChoice choice, const ClipItem& item)
{
    const PanelEnvironment& env = m_model.environment();
    if (!env.store || !env.folderStore)
        return;
    SecretChoiceAction::apply(choice, item, *env.store, *env.folderStore, env.secretChoices, env.actions);
}

} // namespace gloamer
