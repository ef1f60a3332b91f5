#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/crunosidecar.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/irunocddbcontrol.h"
#include "lookup/irunolookupsource.h"

class CRUNODisc;
class IRUNOCdAudio;
class IRUNOReporter;
namespace RUNODiscFields {
enum class Id;
}

// Whatever shows the fetch going on: its progress lines, and the end of a whole fetch run
// on one thread (OnFetchDiscInfo tells Finish once, on every path; the disc dialog learns of
// the end of each step from its session instead).
class IRUNOFetchProgress {
 public:
  virtual ~IRUNOFetchProgress() = default;
  virtual void Finish() = 0;
  // A line saying what the look-up does now (a source skipped, a wait for the service).
  virtual void ShowText(const std::string& text) { (void)text; }
};

// True when the disc editor's result flags say the user changed the disc.
inline bool RUNOIsDiscChanged(int editorFlags) {
  return (editorFlags & (RUNO_EDIT_CHANGED | RUNO_EDIT_CHANGED_TRACKS)) != 0;
}

// Appends one track per track of `release` to `disc`, numbered from 1 and timed by the lengths
// the source gives (a track without one has no time): the tracks of a disc known without its CD.
void RUNOAddReleaseTracks(const CRUNOCddbDisc& release, CRUNODisc& disc);

// Set-up of the control: client information, cache folder and the proxy of the settings
// (an empty host name means no proxy, whatever the other fields hold). Throws CComError.
void RUNOSetUpCddbControl(IRUNOCddbControl& control, const RUNOCddbClientInfo& info, const RUNOCddbSettings& settings);
// The readiness wait: the start-up call, then status queries, at most `maxQueries`;
// throws CComError RUNO_E_CDDB_NOTREADY when the control never reports ready.
void RUNOWaitForCddb(IRUNOCddbControl& control, int maxQueries = 1000);

// The two decisions of the user in a fetch: the choice among several candidates and the
// editor for a disc that has no match. The command line and the tests answer them from
// their own data, on the fetch's thread (OnFetchDiscInfo); the disc dialog asks the user on
// the GUI thread between the fetch's steps.
class IRUNOFetchChoices {
 public:
  virtual ~IRUNOFetchChoices() = default;
  // The chosen disc's position (from 1), or 0 for none.
  virtual int ChooseDisc(const CRUNOCddbDiscs& discs) = 0;
  // The disc editor on `disc` (editable in place); returns the result flags.
  virtual int EditDisc(CRUNOCddbDisc& disc, int flags) {
    (void)disc;
    (void)flags;
    return 0;
  }
};

// What the look-up step of a fetch leaves to do.
enum class RUNOFetchFound {
  ended,   // the fetch is over: the disc was filled, or a failure was reported
  choice,  // several candidates (GetCandidates): the user chooses, then Take
  none,    // no match, reported: the editor opens on GetCddbDisc
};

// One disc's fetch, without a window, in steps that never wait for the user:
//   Look    reads what the record lacks from the CD (its identity, tracks, table of
//           contents, CD-Text), looks the disc up and fills the working copy from an exact
//           match (and asks for its cover); else it leaves a choice or the editor to do;
//   Take    completes the chosen candidate through its source and fills the working copy
//           (and asks for its cover).
// Both report their failures through the reporter and may run on a worker thread; the
// choice and the editor belong to the caller's thread. OnFetchDiscInfo runs the whole fetch
// on one thread. The disc dialog owns one and hands it the control, the settings and its
// working copy before each fetch; all pointers are borrowed.
class CRUNOCddbFetch final {
 public:
  CRUNOCddbFetch(IRUNOReporter* reporter, IRUNOCdAudio& cd) : m_reporter(reporter), m_cd(cd) {}
  CRUNOCddbFetch(const CRUNOCddbFetch&) = delete;
  CRUNOCddbFetch& operator=(const CRUNOCddbFetch&) = delete;
  ~CRUNOCddbFetch() { CloseDevice(); }

  void SetControl(IRUNOCddbControl* control) { m_pCddb = control; }
  void SetSettings(const RUNOCddbSettings* settings) { m_pSettings = settings; }
  void SetDisc(CRUNODisc* disc) { m_pDisc = disc; }
  void SetProgress(IRUNOFetchProgress* progress) { m_pProgressDlg = progress; }
  // With a search, Look reads no disc: it asks the sources that search by what is printed on
  // the disc (its barcode, catalogue number, or title and artist), the record's table of
  // contents, when it has one, picking the medium; one exact candidate fills the record at
  // once, several leave a choice. An empty search (the default) reads and looks up the disc.
  void SetSearch(RUNOLookupSearch search) { m_search = std::move(search); }
  const RUNOLookupSearch& GetSearch() const { return m_search; }

  // The look-up step; the device is closed when it returns.
  RUNOFetchFound Look();
  // The candidates of a Look that left a choice, ranked.
  const CRUNOCddbDiscs& GetCandidates() const { return m_candidates; }
  // Fills the working copy from candidate `choice` (from 1) in full; 0 (none chosen) reports
  // that no disc was found.
  void Take(int choice);
  // The whole fetch on the calling thread, the decisions taken by `choices` (none: no disc
  // is chosen, the editor does not open). Always ends with Finish on the progress.
  void OnFetchDiscInfo(IRUNOFetchChoices* choices = nullptr);
  // Reads what the record lacks from the CD. False after a failure, already reported;
  // the device may be open either way (CloseDevice closes it).
  bool ReadCdInfo();
  void CloseDevice();
  // Copies the disc's texts into the record (UTF-8 to code page 932). In a search's fetch, a
  // record without a table of contents first gets the disc's tracks in place of its own, one
  // per track of the disc, timed by the lengths the source gives.
  void FillFromCddbDisc(const CRUNOCddbDisc& disc);
  // The look-up's value (UTF-8) for a field of the disc-field table; `track` from 1 for a
  // track's field. Empty for a field no look-up fills.
  std::string Fetched(const CRUNOCddbDisc& disc, RUNODiscFields::Id id, int track) const;
  // True when the last fetch filled the record's texts: false after a failure, no match,
  // or a choice or editor left without a disc.
  bool IsFilled() const { return m_bFilled; }

  // The CDDB disc of the last fetch (filled, chosen, or made for the editor).
  CRUNOCddbDiscPtr GetCddbDisc() const { return m_pCddbDisc; }
  void ResetCddbDisc() { m_pCddbDisc.reset(); }
  void SetCddbDisc(CRUNOCddbDiscPtr disc) { m_pCddbDisc = std::move(disc); }
  bool IsDeviceOpen() const { return m_bDeviceOpen; }
  // What the sidecar keeps of the last fetch's disc (release id, barcode or the disc's
  // catalogue number, source); empty without a fetched disc.
  CRUNOSidecar::Entry GetSidecarEntry() const;
  // With covers on, a fetch that filled the disc from a release also asks the Cover Art
  // Archive for its front cover, as part of the same fetch.
  void SetFetchCovers(bool fetch) { m_bFetchCovers = fetch; }
  // The cover the last fetch brought: none when the disc has no release id or the archive
  // has no cover for it, or when asking failed (GetCoverError then says why; a cancel ends
  // the whole fetch instead).
  const std::optional<std::string>& GetFetchedCover() const { return m_cover; }
  const std::string& GetCoverError() const { return m_strCoverError; }
  // The disc's catalogue number (MCN) read with its CD-Text at the last fetch, if any.
  const std::string& GetCatalogueNumber() const { return m_strCatalogue; }

 private:
  bool OpenDevice();
  RUNOFetchFound Lookup();
  RUNOFetchFound Search();
  // Runs one step's work with every failure reported (a COM error with its text, anything
  // else as unexpected).
  template <class F>
  bool Guarded(F&& work);
  // Hands the CD's own text to the control when its order asks CD-Text.
  void ReadCdText(const std::string& toc);
  void FetchCover();

  CRUNOErrorReporter m_reporter;
  IRUNOCdAudio& m_cd;
  IRUNOCddbControl* m_pCddb = nullptr;
  const RUNOCddbSettings* m_pSettings = nullptr;
  CRUNODisc* m_pDisc = nullptr;
  IRUNOFetchProgress* m_pProgressDlg = nullptr;
  CRUNOCddbDiscPtr m_pCddbDisc;
  CRUNOCddbDiscs m_candidates;
  std::uint32_t m_nDeviceId = 0;
  bool m_bDeviceOpen = false;
  bool m_bFilled = false;
  std::string m_strCatalogue;
  RUNOLookupSearch m_search;
  bool m_bFetchCovers = false;
  std::optional<std::string> m_cover;
  std::string m_strCoverError;
};
