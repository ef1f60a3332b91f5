#include "ui/crunocovergrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "ui/crunocovers.h"
#include "ui/crunodisclist.h"
#include "ui/crunothumbnails.h"

namespace {

constexpr int kCellWidth = 128;
// With the 96 pixel thumbnail a cell is 96 + 48 = 144 high: 4 pixels above the picture, the rest
// below it for the title.
constexpr int kCellHeight = CRUNOCoverGrid::kThumbnailSide + 48;

// Paints a cell: the thumbnail (or the placeholder) centred at the top, the title below it
// in at most two lines.
class CCoverDelegate final : public QStyledItemDelegate {
 public:
  CCoverDelegate(CRUNODiscList* list, CRUNOThumbnails* thumbnails, QObject* parent)
      : QStyledItemDelegate(parent), m_pList(list), m_pThumbnails(thumbnails) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kCellWidth, kCellHeight}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // A selected cell is filled with the selection colour (dimmed while the grid has no focus),
    // as a selected row of the list is.
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (selected) painter->fillRect(opt.rect.adjusted(1, 1, -1, -1), opt.palette.color(group, QPalette::Highlight));
    if (opt.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(opt);
      focus.rect = opt.rect.adjusted(1, 1, -1, -1);
      focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }

    const int side = CRUNOCoverGrid::kThumbnailSide;
    const QRect picture(opt.rect.left() + (opt.rect.width() - side) / 2, opt.rect.top() + 4, side, side);
    const CRUNODisc* disc = m_pList->GetDisc(index);
    const CRUNODoc* doc = m_pList->GetDocument();
    QPixmap thumbnail;
    if (disc && doc)
      thumbnail = m_pThumbnails->Get(doc->GetCovers().FolderHolding(disc->GetMediaId(), disc->GetToc()),
                                     disc->GetMediaId(), disc->GetToc());
    painter->save();
    if (!thumbnail.isNull()) {
      const QSize size = thumbnail.size().scaled(side, side, Qt::KeepAspectRatio);
      const QRect at(picture.left() + (side - size.width()) / 2, picture.top() + (side - size.height()) / 2,
                     size.width(), size.height());
      painter->drawPixmap(at, thumbnail);
    } else {
      // The placeholder: a quiet square with the disc's own small picture.
      painter->setPen(opt.palette.color(QPalette::Mid));
      painter->setBrush(opt.palette.color(QPalette::AlternateBase));
      painter->drawRect(picture.adjusted(0, 0, -1, -1));
      const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
      const QRect mark(picture.center() - QPoint(15, 15), QSize(32, 32));
      painter->drawPixmap(mark, icon.pixmap(16).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    const QRect textRect(opt.rect.left() + 4, picture.bottom() + 4, opt.rect.width() - 8,
                         opt.rect.bottom() - picture.bottom() - 6);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const QString title = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(opt.font);
    const QString shown = metrics.elidedText(title, Qt::ElideRight, textRect.width() * 2 - metrics.averageCharWidth());
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, shown);
    painter->restore();
  }

 private:
  CRUNODiscList* m_pList;
  CRUNOThumbnails* m_pThumbnails;
};

}  // namespace

CRUNOCoverGrid::CRUNOCoverGrid(CRUNODiscList* list)
    : QListView(list), m_pList(list), m_pThumbnails(new CRUNOThumbnails(kThumbnailSide, this)) {
  setObjectName(QStringLiteral("coverGrid"));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setWrapping(true);
  // Every cell is the same size: laying out thousands of discs costs next to nothing.
  setUniformItemSizes(true);
  setGridSize(QSize(kCellWidth + 8, kCellHeight + 8));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new CCoverDelegate(list, m_pThumbnails, this));
  // The list's own sorted rows and selection. A cell stands for its whole row, so a disc chosen
  // here is a selected row of the list whatever columns the list shows.
  setModel(list->model());
  setSelectionModel(list->selectionModel());
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setModelColumn(0);
  // A static list view neither drags nor takes drops by itself: discs are dragged out as from
  // the list, and image files are taken as covers.
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  connect(m_pThumbnails, &CRUNOThumbnails::Arrived, viewport(), [this] { viewport()->update(); });
  connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) m_pList->EditDiscRow(index.row());
  });
}

CRUNOCoverGrid::~CRUNOCoverGrid() = default;

void CRUNOCoverGrid::contextMenuEvent(QContextMenuEvent* event) {
  // The disc list's own menu, on the same selection.
  QCoreApplication::sendEvent(m_pList, event);
}

void CRUNOCoverGrid::startDrag(Qt::DropActions) { m_pList->OnBeginDragDiscs(); }

// Accepted wherever it enters, because a refused enter event would bring no move events; those
// then decide cell by cell.
void CRUNOCoverGrid::dragEnterEvent(QDragEnterEvent* event) { RUNOCovers::AcceptDroppedImage(event, true); }

void CRUNOCoverGrid::dragMoveEvent(QDragMoveEvent* event) {
  RUNOCovers::AcceptDroppedImage(event, indexAt(event->position().toPoint()).isValid());
}

void CRUNOCoverGrid::dropEvent(QDropEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const QString file = RUNOCovers::AcceptDroppedImage(event, index.isValid());
  // A file comes back only for a valid index, so the row handed on is a real one.
  if (!file.isEmpty()) m_pList->DropCoverFile(index.row(), file);
}
