/*
 * Shows the tracks of one disc in a read-only table and the disc's cover in a label set from
 * outside. A view update picks the disc and hands it to the track model; later record changes come
 * back through the model's discChanged signal. Both paths refresh the cover and fit the columns
 * again.
 */
#include "ui/crunotracklist.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "kit/crunocolumns.h"
#include "kit/crunocoverloader.h"
#include "kit/crunotext.h"
#include "ui/crunocommands.h"
#include "ui/crunolistsetup.h"
#include "ui/crunotracktablemodel.h"

CRUNOTrackList::CRUNOTrackList(QWidget* parent)
    : CJXReportList(parent),
      m_pModel(new CRUNOTrackTableModel(this)),
      m_dragged(horizontalHeader(), {kIndexColumn, kTimeColumn}),
      m_pCoverLoader(new CRUNOCoverLoader(kCoverHeight, this)) {
  setObjectName(QStringLiteral("trackList"));
  m_pModel->setObjectName(QStringLiteral("trackModel"));
  setModel(m_pModel);
  RUNOListSetup::SetReportStyle(this, true);
  // The disc changed (its dialog's OK, an undo) or left the catalogue: its rows and cover
  // are shown again.
  connect(m_pModel, &CRUNOTrackTableModel::discChanged, this, [this] {
    RefreshCover();
    FitColumns();
  });
  connect(m_pCoverLoader, &CRUNOCoverLoader::Loaded, this, &CRUNOTrackList::RefreshCover);
}

CRUNOTrackList::~CRUNOTrackList() {
  // The model is a child object and is destroyed only after this body, so it is detached here; its
  // own destructor then no longer calls the document, which must still be alive at this point.
  if (m_pDoc) m_pDoc->RemoveView(this);
  m_pModel->AttachDocument(nullptr);
}

void CRUNOTrackList::AttachDocument(CRUNODoc* doc) {
  m_pDoc = doc;
  doc->AddView(this);
  m_pModel->AttachDocument(doc);
}

void CRUNOTrackList::OnInitialUpdate() {
  // HINT_CLEAR_ALL names no disc, so the list starts empty.
  OnUpdate(nullptr, HINT_CLEAR_ALL, nullptr);
  m_pImageList.Create(QStringLiteral(":/runo/images/track.png"), 16, QColor(128, 0, 0));
  m_icon = m_pImageList.GetIcon(0);
  m_pModel->SetIcon(m_icon);
  horizontalHeader()->setSectionResizeMode(kIndexColumn, QHeaderView::Interactive);
  horizontalHeader()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(kTimeColumn, QHeaderView::Interactive);
  FitColumns();
}

void CRUNOTrackList::SetDraggedWidths(const QList<int>& widths) {
  m_dragged.SetWidths(widths);
  FitColumns();
}

void CRUNOTrackList::FitColumns() {
  // The widest index and time shown, and never less than two digits and "00:00".
  QStringList indexes{QStringLiteral("00")};
  QStringList times{QStringLiteral("00:00")};
  for (int row = 0; row < m_pModel->rowCount(); ++row) {
    indexes.append(m_pModel->index(row, kIndexColumn).data().toString());
    times.append(m_pModel->index(row, kTimeColumn).data().toString());
  }
  // The widths go in the order Index, Time, matching the columns given to m_dragged in the
  // constructor. Only Index adds the icon's width, since the model gives no other column an icon.
  m_dragged.Fit({RUNOColumns::FitWidth(this, indexes, kNarrowColumn, iconSize().width()),
                 RUNOColumns::FitWidth(this, times, kNarrowColumn)});
}

int CRUNOTrackList::GetRowCount() const { return m_pModel->rowCount(); }

const CRUNOTrack* CRUNOTrackList::GetTrack(int row) const { return m_pModel->GetTrack(row); }

int CRUNOTrackList::FindTrackRow(const CRUNOTrack* track) const { return m_pModel->FindRow(track); }

void CRUNOTrackList::SelectTrackRow(int row) {
  const QModelIndex index = m_pModel->index(row, 0);
  // A row out of range leaves the selection as it was.
  if (!index.isValid()) return;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void CRUNOTrackList::OnUpdate(IRUNOView*, int hint, CRUNOItem* object) {
  // The object is taken as a disc only under HINT_SHOW_DISC; another hint empties the list.
  m_pModel->ShowDisc(hint == HINT_SHOW_DISC ? static_cast<const CRUNODisc*>(object) : nullptr);
  RefreshCover();
  if (m_pModel->GetDisc()) FitColumns();
}

void CRUNOTrackList::RefreshCover() {
  if (!m_pCoverLabel) return;
  QString path;
  // The loader's Loaded signal leads back here, and the path is found from the disc shown now, so
  // a picture that finishes late for an earlier disc is not put on this one.
  const CRUNODisc* disc = m_pModel->GetDisc();
  if (disc && m_pDoc) path = QString::fromStdString(m_pDoc->GetCovers().Find(disc->GetMediaId(), disc->GetToc()));
  // Ready from the cache, or asked for and shown when the loader has it.
  const QPixmap cover = m_pCoverLoader->GetFile(path);
  m_pCoverLabel->setPixmap(cover);
  m_pCoverLabel->setVisible(!cover.isNull());
}

bool CRUNOTrackList::OnUpdateCommand(int id, bool& enabled) {
  switch (id) {
    case ID_ADD_ARTIST:
    case ID_ADD_DISC:
      enabled = false;
      return true;
    default:
      return false;
  }
}

// Claims the commands that OnUpdateCommand disables and does nothing, so they do not pass on to
// the frame.
bool CRUNOTrackList::OnCommand(int id) {
  switch (id) {
    case ID_ADD_ARTIST:
    case ID_ADD_DISC:
      return true;
    default:
      return false;
  }
}
