#pragma once

#include "model/Folder.h"
#include "panel/FolderReorder.h"
#include "panel/HeaderContext.h"
#include "panel/Tween.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDropEvent;
class QMenu;

namespace gloamer {

// The sideways-scrolling row of pills in the header: "Clipboard History", one pill per folder and the
// add-folder button. A click chooses what the cards show; clip cards dropped on a folder's pill are
// filed into it; a pill dragged sideways reorders the folders, its neighbours making room as it goes,
// and the new order is reported once when the drag ends. Its context menu opens the header's rename and
// delete alerts. The strip owns no data: folders and the active folder come in, every change leaves
// through a callback. The pills are drawn by the strip itself; positions are kept in the strip's content
// space, which scrolling does not change.
class FolderStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = FolderReorder::spacing;
    static constexpr double minimumDragDistance = 6;
    // The neighbours' glide while a pill is dragged: the spring of the design (response 0.28 s, damping
    // 0.85) as an ease-out of the same length; the spring overshoots by well under one per cent.
    static constexpr int reorderGlideMs = 280;
    static constexpr int scrollMs = 180;

    struct Callbacks {
        std::function<void(const std::optional<Folder>&)> onSelectFolder;
        std::function<void(const QUuid& clipID, const QUuid& folderID)> onDropItem;
        std::function<void(const QList<QUuid>&)> onReorderFolders;
        // The header's alerts.
        std::function<void()> onNewFolder;
        std::function<void(const Folder&)> onRenameFolder;
        std::function<void(const Folder&)> onDeleteFolder;
    };

    // What lies under a point.
    struct Hit {
        enum class Kind { none, history, folder, addButton };
        Kind kind = Kind::none;
        QUuid folderID;
    };

    FolderStrip(const HeaderContext& context, Callbacks callbacks, QWidget* parent = nullptr);
    ~FolderStrip() override;

    void setFolders(const QList<Folder>& folders);
    void setActiveFolderID(const std::optional<QUuid>& id);

    // Whether a drag may drop here. XDND shows the clip type to every client of the display, so by
    // default only drags this process started are taken.
    std::function<bool(const QDropEvent&)> isOwnDrag;

    const QList<Folder>& folders() const { return m_folders; }
    // The stored order, or the live order while a pill is dragged.
    QList<Folder> displayFolders() const;
    const std::optional<QUuid>& activeFolderID() const { return m_activeID; }
    const std::optional<QUuid>& dropTargetFolderID() const { return m_dropTarget; }
    std::optional<QUuid> draggingFolderID() const;
    const FolderReorder::Drag& drag() const { return m_drag; }
    // The pills' frames from the latest layout; frozen while a pill is dragged.
    const FolderReorder::Frames& folderFrames() const { return m_folderFrames; }

    // Geometry in content space.
    QRectF historyPillFrame() const;
    QRectF addButtonFrame() const;
    // Where a folder's pill is drawn now (its slot, moved by a glide or the drag); nothing when absent.
    std::optional<QRectF> drawnPillFrame(const QUuid& folderID) const;
    double pillScale(const QUuid& folderID) const;
    // Whether a removed folder's pill is still shrinking and fading where it stood.
    bool isLeaving(const QUuid& folderID) const;
    double contentWidth() const;
    double scrollOffset() const { return m_offset; }
    double maxScrollOffset() const;
    void setScrollOffset(double offset);
    bool isScrollAnimating() const { return m_scroll.isRunning(); }
    QPointF toContent(const QPointF& widgetPoint) const;
    QPointF toWidget(const QPointF& contentPoint) const;
    Hit hitAt(const QPointF& widgetPoint) const;

    // A clip drag entering or leaving a folder's pill, as that pill reports it.
    void pillTargeted(const QUuid& folderID, bool targeted);
    // Clips dropped on a folder's pill, one payload each; false (refused) when none is a clip id.
    bool dropOnPill(const QUuid& folderID, const QList<QByteArray>& payloads);

    // The reorder gesture of a folder's pill, positions in content space.
    void reorderChanged(const QUuid& folderID, double startX, double currentX);
    void reorderEnded();
    // A drag that ends without a release (Escape, a lost grab, the strip hidden): the state is reset
    // and no order is reported, so no pill stays lifted.
    void reorderCancelled();

    // "Rename Folder..." and "Delete Folder"; the caller owns the menu.
    QMenu* contextMenuFor(const Folder& folder);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct PillMotion;
    struct LeavingPill;
    enum class Glide { none, standard, reorder };

    double pillHeight() const;
    double contentTop() const;
    double pillWidth(const Folder& folder, bool active) const;
    double historyWidth(bool active) const;
    QList<QUuid> storedIDs() const;
    PillMotion& motion(const QUuid& id);
    void relayout(Glide glide);
    void scrollToActive();
    void resetDrag();
    void dragOver(const QPointF& widgetPoint, QDropEvent* event);
    const Folder* folder(const QUuid& id) const;
    void paintPill(QPainter& p, const Folder& folder, const AppearanceState& a) const;
    void paintPillAt(QPainter& p, const Folder& folder, const QRectF& frame, double drop, double active, double appear,
        bool dragging, const AppearanceState& a) const;
    const LeavingPill* leaving(const QUuid& id) const;
    void paintHistory(QPainter& p, const AppearanceState& a) const;
    void paintAddButton(QPainter& p, const AppearanceState& a) const;
    void paintFocusRing(QPainter& p, const QRectF& frame, const AppearanceState& a) const;

    HeaderContext m_context;
    Callbacks m_callbacks;
    QFont m_medium;
    QFont m_semibold;
    QList<Folder> m_folders;
    bool m_hasFolders = false;
    std::optional<QUuid> m_activeID;
    std::optional<QUuid> m_dropTarget;
    // The pill the pointer of a clip drag is over, as the strip tracks it.
    std::optional<QUuid> m_pillUnderDrag;
    FolderReorder::Drag m_drag;
    FolderReorder::Frames m_folderFrames;
    FolderReorder::Frames m_slots;
    QRectF m_historyFrame;
    QRectF m_addFrame;
    double m_contentWidth = 0;
    double m_offset = 0;
    Tween m_scroll;
    Tween m_historyActive;
    std::map<QUuid, std::unique_ptr<PillMotion>> m_motion;
    std::vector<std::unique_ptr<LeavingPill>> m_leaving;

    struct Press {
        Hit hit;
        QPointF widgetPoint;
        double contentX = 0;
        bool reordering = false;
    };
    std::optional<Press> m_press;
};

} // namespace gloamer
