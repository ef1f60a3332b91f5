#include "testwindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QTreeWidgetItem>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "kit/crunotext.h"
#include "runoguitest.h"
#include "ui/crunoartisttree.h"
#include "ui/crunodisclist.h"
#include "ui/crunotracklist.h"

CTestWindow::CTestWindow(Setup setup) {
  doc.SetReporter(&reporter);
  frame = std::make_unique<CRUNOFrame>(&doc, setup == Setup::Editing ? &recent : nullptr);
  if (setup == Setup::Editing)
    frame->SetFileDialogHook(
        [this](int, const QString&) { return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst(); });
  frame->show();
  frame->InitialUpdateFrame();
  path = WriteSampleCatalogue(Path(QStringLiteral("sample.runo")));
  if (!frame->OpenDocumentFile(path)) qFatal("sample catalogue did not open");
}

CTestWindow::~CTestWindow() {
  // The window goes without asking.
  doc.SetModifiedFlag(false);
  frame.reset();
}

QWidget* CTestWindow::Pane(const QString& name) const {
  if (name == QStringLiteral("tree")) return frame->GetArtistTree();
  if (name == QStringLiteral("discs")) return frame->GetDiscList();
  return frame->GetTrackList();
}

QTreeWidgetItem* CTestWindow::Item(const QString& label) const {
  if (label == QStringLiteral("CD")) return Tree()->GetRootItem();
  const QList<QTreeWidgetItem*> found = Tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

CRUNOArtist* CTestWindow::Artist(const QString& label) const { return CRUNOArtistTree::GetArtist(Item(label)); }

void CTestWindow::Select(const QString& label) const {
  QTreeWidgetItem* item = Item(label);
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
  Tree()->setCurrentItem(item);
}

void CTestWindow::SelectRows(const QList<int>& rows) const {
  Discs()->clearSelection();
  for (int row : rows)
    Discs()->selectionModel()->select(Discs()->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool CTestWindow::Enabled(QWidget* pane, int id) const {
  frame->SetActiveView(pane);
  frame->UpdateCommandUI();
  return frame->GetAction(id)->isEnabled();
}

void CTestWindow::Run(QWidget* pane, int id) const {
  frame->SetActiveView(pane);
  frame->OnCommand(id);
}

QStringList CTestWindow::Labels(const QTreeWidgetItem* item) {
  QStringList labels;
  for (int i = 0; i < item->childCount(); ++i) labels << item->child(i)->text(0);
  return labels;
}

QStringList CTestWindow::DiscTitles(CRUNOArtist* artist) {
  QStringList titles;
  for (auto pos = artist->GetFirstDiscPosition(); pos;)
    titles << RUNOText::FromCatalogue(artist->GetNext(pos)->GetTitle());
  return titles;
}

QStringList CTestWindow::SubNames(CRUNOArtist* artist) {
  QStringList names;
  for (auto pos = artist->GetFirstSubArtistPosition(); pos;)
    names << RUNOText::FromCatalogue(artist->GetNext(pos)->NameView());
  return names;
}

QStringList CTestWindow::RowTitles() const {
  QStringList titles;
  for (int row = 0; row < Discs()->GetRowCount(); ++row) titles << Discs()->model()->index(row, 0).data().toString();
  return titles;
}

void CTestWindow::ContextMenuAt(const QPoint& viewportPos) const {
  QTimer::singleShot(0, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPos, Tree()->viewport()->mapToGlobal(viewportPos));
  QApplication::sendEvent(Tree()->viewport(), &event);
}

QPoint CTestWindow::PointOf(const QString& label) const { return Tree()->visualItemRect(Item(label)).center(); }
