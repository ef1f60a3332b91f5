/*
 * Puts a real main frame on the sample catalogue and lets GUI tests drive it by visible labels,
 * row numbers and command ids. The constructor shows the frame and opens the file, so the panes
 * are filled before a test begins. Label look-ups go through the tree's model, and commands run
 * against whichever pane was made active for them.
 */
#include "testwindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "kit/crunotext.h"
#include "runoguitest.h"
#include "ui/crunoartisttree.h"
#include "ui/crunodisclist.h"
#include "ui/crunotracklist.h"

CTestWindow::CTestWindow(Setup setup) {
  doc.SetReporter(&reporter);
  // The frame keeps working with doc, so doc must outlive it. Only the Editing setup passes the
  // recent list.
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
  // Resetting here destroys the frame while doc and the other members still exist, whatever their
  // order of declaration.
  frame.reset();
}

QWidget* CTestWindow::Pane(const QString& name) const {
  if (name == QStringLiteral("tree")) return frame->GetArtistTree();
  if (name == QStringLiteral("discs")) return frame->GetDiscList();
  return frame->GetTrackList();
}

QModelIndexList CTestWindow::Items(const QString& label) const {
  const QModelIndex root = Tree()->GetRootItem();
  if (!root.isValid()) return {};
  // The search starts at the root item, descends through all levels, and -1 asks for every match
  // instead of the first.
  return Tree()->model()->match(root, Qt::DisplayRole, label, -1,
                                Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive);
}

QPersistentModelIndex CTestWindow::Item(const QString& label) const {
  // "CD" stands for the root item whatever its text is. A label used more than once gives the
  // first match, and an unknown one an invalid index.
  if (label == QStringLiteral("CD")) return Tree()->GetRootItem();
  const QModelIndexList found = Items(label);
  return found.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(found.first());
}

CRUNOArtist* CTestWindow::Artist(const QString& label) const { return CRUNOArtistTree::GetArtist(Item(label)); }

void CTestWindow::Select(const QString& label) const {
  const QModelIndex item = Item(label);
  for (QModelIndex p = item.parent(); p.isValid(); p = p.parent()) Tree()->expand(p);
  Tree()->setCurrentIndex(item);
}

void CTestWindow::SelectRows(const QList<int>& rows) const {
  Discs()->clearSelection();
  // Rows are added one by one without clearing, so the selection ends up as exactly the given
  // rows.
  for (int row : rows)
    Discs()->selectionModel()->select(Discs()->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool CTestWindow::Enabled(QWidget* pane, int id) const {
  // The pane is made active before the update, so the state read is the one for that pane. It
  // stays active afterwards.
  frame->SetActiveView(pane);
  frame->UpdateCommandUI();
  return frame->GetAction(id)->isEnabled();
}

// Runs the command without looking at its enabled state; use Enabled to test that.
void CTestWindow::Run(QWidget* pane, int id) const {
  frame->SetActiveView(pane);
  frame->OnCommand(id);
}

QStringList CTestWindow::Labels(const QModelIndex& item) {
  QStringList labels;
  const QAbstractItemModel* model = item.model();
  // An invalid index has no model and gives an empty list.
  for (int i = 0; model && i < model->rowCount(item); ++i) labels << model->index(i, 0, item).data().toString();
  return labels;
}

QModelIndex CTestWindow::Child(const QModelIndex& item, int row) {
  return item.model() ? item.model()->index(row, 0, item) : QModelIndex();
}

QStringList CTestWindow::DiscTitles(CRUNOArtist* artist) {
  QStringList titles;
  // GetNext moves pos on, so the loop has no step of its own.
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
  // Queued before the event is sent, because a menu that runs its own event loop would keep
  // sendEvent from returning; the timer fires inside that loop and closes it.
  QTimer::singleShot(0, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPos, Tree()->viewport()->mapToGlobal(viewportPos));
  QApplication::sendEvent(Tree()->viewport(), &event);
}

// In viewport coordinates, as ContextMenuAt expects. The item's parents must be expanded, which
// Select does.
QPoint CTestWindow::PointOf(const QString& label) const { return Tree()->visualRect(Item(label)).center(); }
