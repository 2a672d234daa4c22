#pragma once

#include "model/ClipItem.h"
#include "model/Tag.h"
#include "platform/Scheduler.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QHBoxLayout;

namespace gloamer {

class Appearance;
class FontLibrary;

// The editor's multi-line text: Ctrl+Return commits (the main Return key only; Return and the keypad's
// Enter break the line) and Escape cancels; both are used up here, so Escape never reaches the panel.
class CommitTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommitTextEdit(QWidget* parent = nullptr);

    std::function<void()> onCommit;
    std::function<void()> onCancel;

    // Keeps the field at least one whole line of its font high.
    void holdOneLine();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int kInsetX = 2, kInsetY = 4;
};

// One tag of the editor's strip: a capsule with the tag's colour dot and name, ticked and tinted while
// the clip carries the tag. Checked exactly then: a click asks for the change (`clicked`) and the
// toggle follows the clip once its tags have changed.
class TagToggle : public QAbstractButton {
    Q_OBJECT
public:
    TagToggle(const Tag& tag, bool on, FontLibrary* fonts, Appearance* appearance, QWidget* parent = nullptr);

    const Tag& tag() const { return m_tag; }
    bool isOn() const { return isChecked(); }
    void setOn(bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override { }

private:
    Tag m_tag;
    bool m_following = false;
    FontLibrary* m_fonts = nullptr;
    Appearance* m_appearance = nullptr;
};

// A clip's text and title edited in place, inside its card: an "Editing" label, the title field, the
// text, the clip's tags as toggles and a hint. It reports once, a commit (Ctrl+Return in the text,
// Return in the title, or `finish()` when its owner removes it) or a cancel (Escape in either field);
// whatever comes after is ignored. The drafts start from the clip and are kept while the editor lives.
class InlineCardEditor : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const Tag&)> onToggleTag;
        // The text exactly as typed; the title trimmed, nothing when that leaves it empty.
        std::function<void(const QString& text, const std::optional<QString>& title)> onCommit;
        std::function<void()> onCancel;
    };

    static inline const QString hint = QStringLiteral("Ctrl+Return to save - Esc to cancel");

    InlineCardEditor(const ClipItem& item, const QList<Tag>& allTags, Callbacks callbacks, FontLibrary* fonts,
        Appearance* appearance, Scheduler* scheduler, QWidget* parent = nullptr);
    ~InlineCardEditor() override;

    QUuid clipID() const { return m_item.id; }
    // The clip as its card holds it now, with the card's callbacks: the toggles follow its tags; the
    // drafts stay.
    void setItem(const ClipItem& item, const QList<Tag>& allTags, Callbacks callbacks);

    // The owner removes the editor: a commit unless it already reported.
    void finish() { commitOnce(); }
    void commitOnce();
    void cancelOnce();
    bool isFinished() const { return m_finished; }

    CommitTextEdit* textEdit() const { return m_text; }
    QLineEdit* titleField() const { return m_title; }
    QList<TagToggle*> tagToggles() const { return m_toggles; }
    bool showsTagStrip() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTagStrip();
    void applyStyle();
    void takeKeyboard();

    ClipItem m_item;
    QList<Tag> m_allTags;
    Callbacks m_callbacks;
    FontLibrary* m_fonts = nullptr;
    Appearance* m_appearance = nullptr;
    bool m_finished = false;
    QLabel* m_editingLabel = nullptr;
    QLineEdit* m_title = nullptr;
    CommitTextEdit* m_text = nullptr;
    QWidget* m_textSurface = nullptr;
    QWidget* m_tagStrip = nullptr;
    QHBoxLayout* m_tagRow = nullptr;
    QList<TagToggle*> m_toggles;
    QLabel* m_hint = nullptr;
    ScheduledTask m_focusTask;
};

} // namespace gloamer
