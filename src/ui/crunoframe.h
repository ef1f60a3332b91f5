#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "kit/cjxbitmapmenu.h"
#include "kit/cjxframewndex.h"
#include "kit/cjximagelist.h"
#include "kit/cjxkeyboardlocks.h"
#include "settings/crunosettings.h"
#include "ui/crunotransfer.h"

class CRUNOArtist;
class CRUNOArtistTree;
class CRUNODisc;
class CRUNOTrack;
class CRUNODiscDlg;
class CRUNODiscFilterBar;
class CRUNODiscList;
class CRUNODoc;
class CRUNOReadingKeeper;
class CRUNORecentFileList;
class CRUNOSearchPane;
class CRUNOStatisticsDlg;
class CRUNOTrackList;
class IRUNOCommandTarget;
class QAction;
class QDockWidget;
class QFileDialog;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

// The main window: menus, toolbars, status bar and the three panes (artist tree on the left,
// disc list above the track list on the right). It routes every command to the active pane
// first and then to itself, keeps each command's enabling up to date, and owns what the panes
// share: the settings, the disc dialog and the pending cut or copy.
class CRUNOFrame final : public CJXFrameWndEx {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOFrame)

 public:
  // Asks for a file name for Open (proposed is empty), Save As, XML export or import, the CSV
  // and HTML exports, or the statistics window's picture; empty when cancelled.
  using FileDialogHook = std::function<QString(int command, const QString& proposed)>;
  // The way the next/previous pane commands go round the three panes.
  enum class PaneDirection { Next, Previous };
  // The context menus: the artist tree's (with the "add" submenu) and the disc list's.
  enum class ContextMenu { Artist, Disc };

  explicit CRUNOFrame(CRUNODoc* doc, CRUNORecentFileList* recentFiles = nullptr, QWidget* parent = nullptr);
  ~CRUNOFrame() override;

  CRUNODoc* GetDocument() const { return m_pDoc; }
  CRUNOArtistTree* GetArtistTree() const { return m_pArtistTree; }
  CRUNODiscList* GetDiscList() const { return m_pDiscList; }
  CRUNOTrackList* GetTrackList() const { return m_pTrackList; }
  // Keeps the readings of the catalogue's names derived (see crunoreadingkeeper.h).
  CRUNOReadingKeeper* GetReadingKeeper() const { return m_pReadingKeeper.get(); }
  CRUNOSearchPane* GetSearchPane() const { return m_pSearchPane; }
  QDockWidget* GetSearchDock() const { return m_pSearchDock; }
  QToolBar* GetSearchBar() const { return m_wndSearchBar; }
  QSplitter* GetMainSplitter() const { return m_wndSplitterMain; }
  QSplitter* GetRightSplitter() const { return m_wndSplitterRight; }
  QToolBar* GetToolBar() const { return m_wndToolBar; }
  CJXBitmapMenu* GetBitmapMenu() { return &m_menu; }
  QAction* GetAction(int id) const;
  QLabel* GetMessagePane() const { return m_pMessagePane; }
  // The filter bar over the disc list (表示 > フィルタ), and the status bar's count of the
  // discs it shows ("N / M 枚を表示").
  CRUNODiscFilterBar* GetFilterBar() const { return m_pFilterBar; }
  QLabel* GetDiscCountPane() const { return m_pDiscCountPane; }
  // The tree and the disc list in the readings' order (on) or the names' (off); kept in the
  // settings.
  void SetReadingOrder(bool on);
  bool IsReadingOrder() const { return m_bReadingOrder; }
  CRUNOSettings* GetSettings() { return &m_settings; }
  // The statistics window while it is open.
  CRUNOStatisticsDlg* GetStatisticsDlg() const;

  // Services for the panes. The disc dialog's answer is Accepted after OK, which has
  // written the disc.
  QDialog::DialogCode RunDiscDialog(CRUNODisc* disc);
  // Selects the artist in the tree, then the disc in the disc list and the track in the track
  // list (each only when given and shown); false when one of them is not shown.
  bool ShowRecord(const CRUNOArtist* artist, const CRUNODisc* disc, const CRUNOTrack* track);
  bool CanAddDisc() const;
  // Moves the focus to the next or previous pane: tree, disc list, track list and round.
  void ActivatePane(PaneDirection direction);
  CRUNOTransfer* GetTransfer() { return &m_transfer; }
  QWidget* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(QWidget* view);
  // A context menu, drawn with pictures; the caller owns it.
  QMenu* CreateContextMenu(ContextMenu popup, QWidget* parent);

  // Command routing: the active pane first, then the frame.
  void OnCommand(int id);
  // Sets every command's enabled and checked state from the active pane and the frame.
  void UpdateCommandUI();
  // The same, once control returns to the event loop.
  void RequestCommandUpdate();

  // File commands.
  bool OpenDocumentFile(const QString& path);
  bool DoSave(bool saveAs);
  // Before the catalogue is replaced or the window closes: asks whether to save unsaved
  // changes (Yes saves, No drops them, Cancel stops). True when the caller may go on.
  bool SaveModified();
  // The file dialog of `command` (ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_EXPORT_XML, ID_IMPORT_XML,
  // ID_EXPORT_CSV_DISCS, ID_EXPORT_CSV_TRACKS, ID_EXPORT_HTML, ID_VIEW_STATISTICS for its PNG).
  QString AskFileName(int command, const QString& proposed);
  // Where a file dialog opens: the current catalogue's folder, else the one last chosen,
  // else the home folder.
  QString StartFolder() const;
  // The box an XML command shows when it fails: "error", stop icon, OK.
  void ReportXmlError();
  // Imports the XML file at `path` below `target` with the progress dialog up (percent read,
  // Cancel); the records are added through the document as one edit "インポート". True when
  // records were added; false when cancelled (nothing changed) or when the file could not be
  // read (reported, nothing changed).
  bool ImportXml(CRUNOArtist& target, const QString& path);
  // The reading part of the import: the file's records below `target`, which is no record of
  // the catalogue (a holder), with the same progress dialog, answers and messages.
  bool ReadXml(CRUNOArtist& target, const QString& path);
  void SetFileDialogHook(FileDialogHook hook) { m_fileDialogHook = std::move(hook); }
  // Whether the CSV export guards cells a spreadsheet would run as formulas: a check box in the
  // CSV save dialog, on unless the user turns it off.
  bool IsCsvFormulaGuard() const { return m_bCsvFormulaGuard; }
  // Where the lock indicators' state comes from (the keyboard, unless a test says otherwise),
  // and their update from it.
  using LockReader = std::function<std::optional<CJXKeyboardLocks>()>;
  void SetLockReader(LockReader reader);
  void UpdateLockIndicators();
  // Gives the panes their first content, once the document is ready.
  void InitialUpdateFrame();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Shift+F10 on a pane opens its context menu, as the Menu key does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createToolBars();
  void createStatusBar();
  void OnCreateClient();
  // Gives the artist tree what it needs from the window: the pending cut or copy, the disc
  // dialog, the context menu, the XML commands and the commands' update.
  void WireArtistTree();
  // Gives the disc list what it needs from the window, as for the tree, plus whether a disc can
  // be added, a new disc and a dropped cover.
  void WireDiscList();
  // The window's geometry, toolbars and splitter positions, from and to the settings.
  void RestoreLayout();
  void SaveLayout() const;
  void RefreshRecentFiles();
  static void FitFileDialogColumns(QFileDialog& dialog);
  bool OnFrameCommand(int id);
  bool OnUpdateFrameCommand(int id, bool& enabled) const;
  IRUNOCommandTarget* ActiveTarget() const;
  void OnOptions();
  void OnAppAbout();
  void OnAddDisc();
  void OnViewDuplicates();
  // The filter bar shown or hidden, the choice kept in the settings.
  void OnViewFilter();
  void UpdateDiscCount();
  // Fills the empty discs of the selection or of the selected artist in one run.
  void OnBatchFill();
  // Opens the statistics window, or brings it to the front.
  void OnViewStatistics();
  // The taking-in window over the selected artist, modal.
  void OnTakeIn();
  // Undo (true) or redo (false) of the last edit; the selected artist stays selected when it
  // is still in the catalogue.
  void OnUndo(bool undo);

  CRUNODoc* m_pDoc;
  CRUNORecentFileList* m_pRecentFiles;
  QSplitter* m_wndSplitterRight = nullptr;
  QSplitter* m_wndSplitterMain = nullptr;
  QToolBar* m_wndToolBar = nullptr;
  QToolBar* m_wndSearchBar = nullptr;
  QDockWidget* m_pSearchDock = nullptr;
  CRUNOSearchPane* m_pSearchPane = nullptr;
  CRUNOSettings m_settings;
  std::unique_ptr<CRUNODiscDlg> m_discDlg;
  std::unique_ptr<CRUNOReadingKeeper> m_pReadingKeeper;
  CRUNOTransfer m_transfer;
  CJXBitmapMenu m_menu;

  CJXImageList m_menuImages;
  CJXImageList m_toolbarImages;
  CJXImageList m_fullScreenImages;
  std::map<int, QAction*> m_actions;
  QMenu* m_pFileMenu = nullptr;
  QLabel* m_pMessagePane = nullptr;
  QLabel* m_pIndicators[4] = {};  // カナ, CAP, NUM, SCRL
  QLabel* m_pDiscCountPane = nullptr;
  CRUNODiscFilterBar* m_pFilterBar = nullptr;
  bool m_bReadingOrder = false;
  LockReader m_lockReader;
  CRUNOArtistTree* m_pArtistTree = nullptr;
  CRUNODiscList* m_pDiscList = nullptr;
  CRUNOTrackList* m_pTrackList = nullptr;
  QPointer<QWidget> m_pActiveView;
  FileDialogHook m_fileDialogHook;
  QString m_strLastFolder;         // the folder of the file last chosen in a file dialog
  bool m_bCsvFormulaGuard = true;  // the CSV save dialog's choice, kept for the session
  bool m_bUpdatePending = false;
  QMetaObject::Connection m_focusConnection;  // the active pane follows the focus
  QPointer<CRUNOStatisticsDlg> m_pStatisticsDlg;
};
