#pragma once

// The window fixture of the GUI tests: a shown main window with a fresh copy of the sample
// catalogue open from a temporary folder of its own (root "CD" with alpha {Inner {Deep};
// discs Second, First, Empty}, Beta, zeta {Zeta Disc} and the root's own "Root Disc"), a
// reporter that records and answers as told, file dialogs that answer from a list, and small
// look-ups on the panes.

#include <QList>
#include <QModelIndexList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "catalogue/crunodoc.h"
#include "runotestsupport.h"
#include "settings/crunorecentfilelist.h"
#include "ui/crunoframe.h"

class CRUNOArtist;
class CRUNOArtistTree;
class CRUNODiscList;
struct CRUNOTransfer;
class QWidget;

struct CTestWindow {
  // Editing: the frame keeps a recent-file list, as the program's frame does, and its file
  // dialogs answer from `fileAnswers`. Plain: the frame alone, with real file dialogs and no
  // recent-file list.
  enum class Setup { Editing, Plain };

  explicit CTestWindow(Setup setup = Setup::Editing);
  CTestWindow(const CTestWindow&) = delete;
  CTestWindow& operator=(const CTestWindow&) = delete;
  ~CTestWindow();

  // A file in the window's temporary folder.
  QString Path(const QString& name) const { return folder.filePath(name); }

  CRUNOArtistTree* Tree() const { return frame->GetArtistTree(); }
  CRUNODiscList* Discs() const { return frame->GetDiscList(); }
  CRUNOTransfer* Transfer() const { return frame->GetTransfer(); }
  // The pane named "tree", "discs" or "tracks".
  QWidget* Pane(const QString& name) const;
  // The tree item labelled `label` ("CD" is the root), searched through every level; it
  // follows its row through later changes, and is invalid when there is none.
  QPersistentModelIndex Item(const QString& label) const;
  // Every tree item labelled `label`, in tree order.
  QModelIndexList Items(const QString& label) const;
  CRUNOArtist* Artist(const QString& label) const;
  // Makes the item current, expanding its parents.
  void Select(const QString& label) const;
  void SelectRows(const QList<int>& rows) const;
  // Whether the command is offered while the pane is active.
  bool Enabled(QWidget* pane, int id) const;
  // Runs the command from the pane, as the menu would (only when it is offered).
  void Run(QWidget* pane, int id) const;
  // The labels of the item's children, in tree order.
  static QStringList Labels(const QModelIndex& item);
  // The item's child at `row`.
  static QModelIndex Child(const QModelIndex& item, int row);
  static QStringList DiscTitles(CRUNOArtist* artist);
  static QStringList SubNames(CRUNOArtist* artist);
  QStringList RowTitles() const;
  // Opens the tree's context menu at the point (over an item or empty space) with the
  // mouse, closing the menu once it shows.
  void ContextMenuAt(const QPoint& viewportPos) const;
  QPoint PointOf(const QString& label) const;

  QTemporaryDir folder;
  CRecordingReporter reporter;
  CRUNORecentFileList recent{4, 40};
  CRUNODoc doc;
  std::unique_ptr<CRUNOFrame> frame;
  QString path;             // the sample catalogue the window opened
  QStringList fileAnswers;  // what the file dialogs answer, in order (empty: cancel)
};
