#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/crunosearch.h"
#include "catalogue/irunorecordobserver.h"
#include "catalogue/irunoview.h"

class CRUNOArtist;
class CRUNOArtistTree;
class CRUNODisc;
class CRUNODiscList;
class CRUNODoc;
class CRUNOTrackList;
class CRUNOSearchModel;
class CRUNOTrack;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

// One search result as the window keeps it: the texts are copies, so the list shows them
// whatever happens to the records; the record pointers are used only while the catalogue is
// unchanged since the search (the document's change count says so).
struct RUNOSearchResult {
  RUNOSearch::Hit::Kind kind;
  RUNOSearch::Field field;
  const CRUNOArtist* pArtist;
  const CRUNODisc* pDisc;
  const CRUNOTrack* pTrack;
  std::string text;  // code page 932
  std::string path;  // code page 932, the artists' names below the root joined by "/"
  // The text and the path as shown (UTF-8) where a text or a name on the path is kept
  // exactly beside its best fit (see crunoexact.h); empty otherwise, as nearly always.
  std::string exact;
  std::string shownPath;
  RUNONameMatch::Form matched = RUNONameMatch::Form::text;  // the name's text, its reading or its romaji
};

// The search: a box and a field choice for the toolbar, and this pane (in a dock below the
// three panes) listing the results by kind, text, artist path and the form that matched (a
// name is found by its text, its reading or the reading's romaji), in the order the tree
// shows the artists. Typing starts a search
// after a short pause; it runs on a worker thread over the catalogue and hands its results
// back to the GUI thread. Choosing a result selects its artist in the tree, its disc in the
// disc list and its track in the track list.
//
// The worker reads a snapshot of the catalogue (its searched texts, copied on the GUI thread
// when a search starts and kept for the next ones while the catalogue is unchanged), never
// the records, so
// the catalogue may change or go while it runs. A changed catalogue (its change count moved)
// makes the results stale: they cannot be chosen, and the search runs again over a new
// snapshot.
class CRUNOSearchPane final : public QWidget, public IRUNOView, public IRUNORecordObserver {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOSearchPane)

 public:
  // The pause after the last key before the search starts.
  static constexpr int kDebounceMs = 40;

  explicit CRUNOSearchPane(QWidget* parent = nullptr);
  ~CRUNOSearchPane() override;

  void AttachDocument(CRUNODoc* doc);
  // The results in the tree's reading order (on) or its label order (off).
  void SetReadingOrder(bool on);
  // The panes a chosen result is shown in.
  void SetPanes(CRUNOArtistTree* tree, CRUNODiscList* discs, CRUNOTrackList* tracks);

  QLineEdit* GetSearchBox() const { return m_pSearchBox; }
  QComboBox* GetFieldBox() const { return m_pFieldBox; }
  QTableView* GetResultView() const { return m_pResultView; }
  int GetResultCount() const;
  const RUNOSearchResult* GetResult(int row) const;
  // The result last chosen, or -1.
  int GetCurrentResult() const { return m_nCurrent; }
  bool IsSearching() const { return m_worker.joinable(); }
  // True while a search waits for the typing to pause or runs.
  bool IsPending() const;
  // True when the results belong to the catalogue as it is now.
  bool IsCurrent() const;

  // 編集 > 検索: the box gets the focus with its text selected.
  void OnFind();
  // F3 (+1) and Shift+F3 (-1): the next or previous result, round the list.
  bool CanStep() const;
  // Enter in the box: the next result of what the box says now. A search still waiting for
  // the typing to pause starts at once (or one running goes on), and its first result is
  // chosen when it comes in.
  void OnEnter();
  void Step(int direction);
  // Selects the result's records in the panes; false when it is stale or gone.
  bool ShowResult(int row);
  // Selects the artist in the tree, then the disc in the disc list and the track in the
  // track list (each only when given and shown).
  static bool ShowRecord(CRUNOArtistTree* tree, CRUNODiscList* discs, CRUNOTrackList* tracks, const CRUNOArtist* artist,
                         const CRUNODisc* disc, const CRUNOTrack* track);

  // Looks whether the catalogue changed since the results were found.
  void CheckCatalogue();

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNORecordObserver: readings derived or set later find names the last search could not.
  void OnReadingsChanged() override;

 signals:
  // New results are in the list (possibly none).
  void resultsReady();
  // What the commands may do has changed (F3 may step now, or no longer).
  void CommandStateChanged();

 private:
  void ScheduleSearch(int delayMs);
  void StartSearch();
  void StopWorker();
  void OnResults(std::uint64_t serial, std::uint64_t changes, std::shared_ptr<std::vector<RUNOSearchResult>> results);
  void SetStatus();

  CRUNODoc* m_pDoc = nullptr;
  CRUNOArtistTree* m_pTree = nullptr;
  CRUNODiscList* m_pDiscs = nullptr;
  CRUNOTrackList* m_pTracks = nullptr;
  QLineEdit* m_pSearchBox;
  QComboBox* m_pFieldBox;
  QTableView* m_pResultView;
  QLabel* m_pStatus;
  CRUNOSearchModel* m_pModel;
  QTimer* m_pDebounce;
  std::thread m_worker;
  std::shared_ptr<std::atomic<bool>> m_pCancel;
  // Each started search gets the next serial; results of an older one are dropped.
  std::uint64_t m_nSerial = 0;
  // The document's change count the shown results were found at.
  std::uint64_t m_nResultChanges = 0;
  int m_nCurrent = -1;
  // Enter came while the search was pending: its results step to the first one.
  bool m_bStepOnResults = false;
  // The snapshot the searches read, and the document's change count it was taken at.
  // Its readings' forms are folded by the first search's worker (one worker at a time), with
  // those of the snapshot before it taken over: that one stays until the folding is done.
  std::shared_ptr<RUNOSearch::CSnapshot> m_pSnapshot;
  std::shared_ptr<const RUNOSearch::CSnapshot> m_pPrevious;
  std::uint64_t m_nSnapshotChanges = 0;
  // The readings' generation the snapshot was taken at (their changes do not count as the
  // catalogue's), and whether it is in the reading order.
  std::uint64_t m_nSnapshotReadings = 0;
  bool m_bSnapshotReading = false;
  bool m_bReadingOrder = false;
};
