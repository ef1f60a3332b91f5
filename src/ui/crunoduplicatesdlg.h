#pragma once

#include <QDialog>

#include "catalogue/crunosearch.h"

class CRUNOFrame;
class QTreeWidget;
class QTreeWidgetItem;

// The duplicate discs "重複ディスク": two branches, the discs that share a table of contents
// (the same pressing) and the discs with the same artist and title but other tables of
// contents, each with its groups and every group's discs (title, disc artist, artist path).
// Choosing a disc (double-click or Enter) selects it in the window behind; the dialog stays
// open. It is modal, so the catalogue cannot change under the list.
class CRUNODuplicatesDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODuplicatesDlg)

 public:
  // A disc item's branch (0 the same table of contents, 1 the same title), its group's place
  // in the branch and its place in the group.
  static constexpr int kBranchRole = Qt::UserRole;
  static constexpr int kGroupRole = Qt::UserRole + 1;
  static constexpr int kDiscRole = Qt::UserRole + 2;

  explicit CRUNODuplicatesDlg(CRUNOFrame* frame);

  QTreeWidget* GetList() const { return m_pList; }
  // Selects the disc of the item in the window; false for a branch or group item.
  bool ChooseItem(QTreeWidgetItem* item);

 private:
  void OnInitDialog();
  void AddBranch(const QString& title, const std::vector<RUNOSearch::DuplicateGroup>& groups, int kind);

  CRUNOFrame* m_pFrame;
  QTreeWidget* m_pList;
  RUNOSearch::Duplicates m_duplicates;
};
