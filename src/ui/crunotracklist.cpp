#include "ui/crunotracklist.h"

#include <QHeaderView>
#include <algorithm>

#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "kit/crunotext.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"
#include "ui/crunolistsetup.h"

CRUNOTrackList::CRUNOTrackList(CRUNOFrame* frame, QWidget* parent) : QTableWidget(parent), m_pFrame(frame) {
  setObjectName(QStringLiteral("trackList"));
  RUNOListSetup::SetReportStyle(this, true);
}

CRUNOTrackList::~CRUNOTrackList() {
  if (m_pDoc) m_pDoc->RemoveView(this);
}

void CRUNOTrackList::AttachDocument(CRUNODoc* doc) {
  m_pDoc = doc;
  doc->AddView(this);
}

void CRUNOTrackList::OnInitialUpdate() {
  OnUpdate(nullptr, HINT_CLEAR_ALL, nullptr);
  m_pImageList.Create(QStringLiteral(":/runo/images/track.png"), 16, QColor(128, 0, 0));
  m_icon = m_pImageList.GetIcon(0);
  setColumnCount(3);
  setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("Title"), QStringLiteral("Time")});
  horizontalHeader()->resizeSection(0, 40);
  horizontalHeader()->resizeSection(1, std::max(0, viewport()->width() - 100));
  horizontalHeader()->resizeSection(2, 40);
}

void CRUNOTrackList::SetRow(int row, CRUNOTrack* track) {
  auto* index = new QTableWidgetItem(m_icon, RUNOText::FromCatalogue(track->IndexView()));
  index->setData(kTrackRole, QVariant::fromValue<void*>(track));
  setItem(row, 0, index);
  setItem(row, 1, new QTableWidgetItem(RUNOText::FromCatalogue(track->TitleView())));
  setItem(row, 2, new QTableWidgetItem(RUNOText::FromCatalogue(track->TimeView())));
}

void CRUNOTrackList::InsertTrackRow(int row, CRUNOTrack* track) {
  insertRow(row);
  SetRow(row, track);
}

void CRUNOTrackList::OnUpdate(IRUNOView*, int hint, CRUNOItem* object) {
  clearContents();
  setRowCount(0);
  if (hint != HINT_SHOW_DISC || !object) return;
  const auto* disc = static_cast<const CRUNODisc*>(object);
  setRowCount(static_cast<int>(disc->GetTrackCount()));
  int row = 0;
  for (auto pos = disc->GetFirstTrackPosition(); pos; ++row) SetRow(row, disc->GetNext(pos));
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

bool CRUNOTrackList::OnCommand(int id) {
  switch (id) {
    case ID_ADD_ARTIST:
    case ID_ADD_DISC:
      return true;
    default:
      return false;
  }
}
