#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

#include "catalogue/irunoreporter.h"
#include "kit/crunomessagebox.h"
#include "lookup/crunobatchfill.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/gui/crunofetchsession.h"

class CRUNOArtist;
class CRUNOCddbControl;
class CRUNODisc;
class CRUNODoc;
class CRUNOSettings;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// 編集 > 未入力のディスクを一括取得: looks up the empty discs of a selection (or of an artist's
// subtree) one after another through the sources in the user's order, on a worker thread,
// one disc per step of a fetch session. One exact match fills the disc at once; several
// candidates or close matches wait in the review list, where the user picks one per disc (in
// the choice dialog), skips it or leaves it for later. Every fill of one opening of the window
// is one edit of the catalogue, so one undo takes them all back. Cancel ends the run after the
// disc in progress; what was filled stays.
class CRUNOBatchFillDlg final : public QDialog, private IRUNOFetchProgress {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOBatchFillDlg)

 public:
  // The discs the run is for: `discs` when given, else every disc of `artist`'s subtree.
  struct Scope {
    CRUNOArtist* artist = nullptr;
    std::vector<CRUNODisc*> discs;
  };
  // What became of the discs so far.
  struct Counts {
    int filled = 0;
    int ambiguous = 0;
    int notFound = 0;
    int failed = 0;
    int left = 0;
  };

  // Borrowed: the document whose discs are filled (its reporter shows the boxes, message
  // boxes when it has none) and the settings (sources, proxy).
  CRUNOBatchFillDlg(QWidget* parent, CRUNODoc& doc, const CRUNOSettings* settings);
  ~CRUNOBatchFillDlg() override;

  void SetScope(Scope scope);
  // The discs the run would ask now (the box of discs asked by their title decides).
  std::vector<RUNOBatchDisc> Targets() const;
  // Starts the run (the start button); false when nothing is to be asked or it runs already.
  bool Start();
  bool IsRunning() const { return m_bRunning; }
  const Counts& GetCounts() const { return m_counts; }
  // Fills the review list with discs that wait for a choice (the run's own, or a benchmark's).
  void AddToReview(std::vector<std::pair<RUNOBatchDisc, std::vector<CRUNOCddbDiscPtr>>> waiting);
  QTreeWidget* ReviewList() const { return m_pReview; }

  // The first remaining value of the estimate in seconds: the average time per disc so far
  // times the discs left (none before the first disc is done).
  static QString EstimateText(qint64 elapsedMs, int done, int left);

 public slots:
  void reject() override;

 signals:
  // A disc's look-up has come back and its outcome is shown (tests wait on it).
  void discDone();
  // The run has ended: all asked, or cancelled.
  void runEnded();

 private:
  // One review entry: the disc and what it may be filled with.
  struct Waiting {
    RUNOBatchDisc job;
    std::vector<CRUNOCddbDiscPtr> candidates;
  };
  enum class Work { look, take };
  struct Step {
    Work work = Work::look;
    RUNOBatchDisc job;
    CRUNOCddbDiscPtr chosen;          // take: the candidate chosen
    QTreeWidgetItem* item = nullptr;  // take: the review row
  };

  void OnStart();
  void OnCancel();
  void OnPick();
  void OnSkip();
  void OnLater();
  void UpdateButtons();
  void ShowCounts();
  bool SetUpControl();
  // Starts the next step: a pick first, then the next disc; ends the run when none is left.
  void Next();
  void Done(Step step, std::shared_ptr<RUNOBatchOutcome> outcome);
  // Puts the filled copy into the catalogue, as a step of the run's one edit.
  void Apply(const RUNOBatchDisc& job, RUNOBatchOutcome& outcome);
  void EndRun();
  // Closes the run's edit (once); the window's fills are then one undo step.
  void CloseEdit();
  QTreeWidgetItem* CurrentWaiting() const;
  void SelectNextOpen(QTreeWidgetItem* after);
  // What the run is for, with the count of discs it would ask.
  void ShowScope();
  // IRUNOFetchProgress: the session's lines (GUI thread).
  void Finish() override {}
  void ShowText(const std::string& text) override;

  CRUNODoc& m_doc;
  const CRUNOSettings* m_pSettings;
  CRUNOMessageBox m_box;
  IRUNOReporter& m_reporter;
  CRUNOFetchSession m_session;
  std::unique_ptr<CRUNOCddbControl> m_pControl;
  Scope m_scope;
  std::deque<RUNOBatchDisc> m_pending;
  std::deque<Step> m_picks;
  std::vector<Waiting> m_waiting;  // by the row's index (its UserRole)
  Counts m_counts;
  int m_nDone = 0;
  QElapsedTimer m_clock;
  bool m_bRunning = false;
  bool m_bCancelled = false;
  bool m_bEditOpen = false;
  bool m_bClosed = false;  // closed: a look-up that comes back late fills nothing

  QLabel* m_pScope = nullptr;
  QCheckBox* m_pByTitle = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QLabel* m_pCounts = nullptr;
  QLabel* m_pStatus = nullptr;
  QTreeWidget* m_pReview = nullptr;
  QPushButton* m_pStart = nullptr;
  QPushButton* m_pCancel = nullptr;
  QPushButton* m_pPick = nullptr;
  QPushButton* m_pSkip = nullptr;
  QPushButton* m_pLater = nullptr;
  QPushButton* m_pClose = nullptr;
};
