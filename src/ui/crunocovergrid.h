#pragma once

#include <QListView>

class CRUNODiscList;
class CRUNOThumbnails;

// The disc list as a grid of covers (表示 > 大きいアイコン): a list view in icon mode laid over
// the disc list's table, showing the table's own model through the table's own selection
// model, so every command of the disc list works on the same selection either way. Each cell
// shows the disc's cover thumbnail (a placeholder while it loads and when there is none) and
// its title. Image files dropped on a cell become that disc's cover.
class CRUNOCoverGrid final : public QListView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOCoverGrid)

 public:
  static constexpr int kThumbnailSide = 96;

  explicit CRUNOCoverGrid(CRUNODiscList* list);
  ~CRUNOCoverGrid() override;

  CRUNOThumbnails* GetThumbnails() const { return m_pThumbnails; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  CRUNODiscList* m_pList;
  CRUNOThumbnails* m_pThumbnails;
};
