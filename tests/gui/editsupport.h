#pragma once

// Shared fixture of the editing tests: a shown main window with the sample catalogue open
// (root "CD" with alpha {Inner {Deep}; discs Second, First, Empty}, Beta, zeta {Zeta Disc}
// and the root's own "Root Disc"), a reporter that answers as told, and small look-ups.

#include <QtTest>
#include <QtWidgets>
#include <functional>
#include <memory>

#include "catalogue/crunodoc.h"
#include "kit/crunotext.h"
#include "runoguitest.h"
#include "settings/crunorecentfilelist.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"

class CAnsweringReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    messages.push_back(message);
    return answer;
  }
  std::vector<RUNOMessage> messages;
  int answer = answerOK;
};

// Runs `action` on the first modal window that holds a child named `child`, from the event
// loop of that window.
inline void WhenModalWith(const QString& child, std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, child, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->findChild<QWidget*>(child)) return;
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start();
}

struct CEditWindow {
  RUNOTestFolders& folders;
  CAnsweringReporter reporter;
  CRUNORecentFileList recent{4, 40};
  CRUNODoc doc;
  std::unique_ptr<CRUNOFrame> frame;
  QString path;
  QStringList fileAnswers;  // what the file dialogs answer, in order (empty: cancel)

  explicit CEditWindow(RUNOTestFolders& testFolders) : folders(testFolders) {
    doc.SetReporter(&reporter);
    frame = std::make_unique<CRUNOFrame>(&doc, &recent);
    frame->SetFileDialogHook(
        [this](int, const QString&) { return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst(); });
    frame->show();
    frame->InitialUpdateFrame();
    path = WriteSampleCatalogue(folders.Path(QStringLiteral("sample.runo")));
    if (!frame->OpenDocumentFile(path)) qFatal("sample catalogue did not open");
  }
  ~CEditWindow() {
    // The window goes without asking.
    doc.SetModifiedFlag(false);
    frame.reset();
  }

  CRUNOArtistTree* Tree() const { return frame->GetArtistTree(); }
  CRUNODiscList* Discs() const { return frame->GetDiscList(); }
  CRUNOTransfer* Transfer() const { return frame->GetTransfer(); }
  QTreeWidgetItem* Item(const QString& label) const {
    if (label == QStringLiteral("CD")) return Tree()->GetRootItem();
    const QList<QTreeWidgetItem*> found = Tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  CRUNOArtist* Artist(const QString& label) const { return CRUNOArtistTree::GetArtist(Item(label)); }
  void Select(const QString& label) const {
    QTreeWidgetItem* item = Item(label);
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    Tree()->setCurrentItem(item);
  }
  void SelectRows(const QList<int>& rows) const {
    Discs()->clearSelection();
    for (int row : rows)
      Discs()->selectionModel()->select(Discs()->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Whether the command is offered while the pane is active.
  bool Enabled(QWidget* pane, int id) const {
    frame->SetActiveView(pane);
    frame->UpdateCommandUI();
    return frame->GetAction(id)->isEnabled();
  }
  // Runs the command from the pane, as the menu would (only when it is offered).
  void Run(QWidget* pane, int id) const {
    frame->SetActiveView(pane);
    frame->OnCommand(id);
  }
  static QStringList Labels(const QTreeWidgetItem* item) {
    QStringList labels;
    for (int i = 0; i < item->childCount(); ++i) labels << item->child(i)->text(0);
    return labels;
  }
  static QStringList DiscTitles(CRUNOArtist* artist) {
    QStringList titles;
    for (auto pos = artist->GetFirstDiscPosition(); pos;)
      titles << RUNOText::FromCatalogue(artist->GetNext(pos)->GetTitle());
    return titles;
  }
  static QStringList SubNames(CRUNOArtist* artist) {
    QStringList names;
    for (auto pos = artist->GetFirstSubArtistPosition(); pos;)
      names << RUNOText::FromCatalogue(artist->GetNext(pos)->NameView());
    return names;
  }
  QStringList RowTitles() const {
    QStringList titles;
    for (int row = 0; row < Discs()->rowCount(); ++row) titles << Discs()->item(row, 0)->text();
    return titles;
  }
  // Opens the tree's context menu at the point (over an item or empty space) with the
  // mouse, closing the menu once it shows.
  void ContextMenuAt(const QPoint& viewportPos) const {
    QTimer::singleShot(0, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPos, Tree()->viewport()->mapToGlobal(viewportPos));
    QApplication::sendEvent(Tree()->viewport(), &event);
  }
  QPoint PointOf(const QString& label) const { return Tree()->visualItemRect(Item(label)).center(); }
};
