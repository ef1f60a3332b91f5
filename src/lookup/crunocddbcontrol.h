#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "lookup/crunohttp.h"
#include "lookup/crunolookup.h"
#include "lookup/irunocddbcontrol.h"
#include "lookup/irunolookupsource.h"

// Initialises libcurl once for the whole program; safe to call any number of times.
void RUNOCddbGlobalInit();

class CRUNOCddbToc;
struct RUNORequestSpacing;

// The CDDB control: the disc look-up over the registered sources (RUNOLookupSources) that
// the look-up options name, in their order, every HTTP request with libcurl on the runner,
// cancellable. The control is the sources' context: it lends them the network, its options
// and the progress line.
class CRUNOCddbControl final : public IRUNOCddbControl, private IRUNOLookupContext {
 public:
  CRUNOCddbControl();
  CRUNOCddbControl(const CRUNOCddbControl&) = delete;
  CRUNOCddbControl& operator=(const CRUNOCddbControl&) = delete;
  ~CRUNOCddbControl() override;

  void SetClientInfo(const RUNOCddbClientInfo& info) override;
  RUNOCddbOptions GetOptions() const override;
  void SetOptions(const RUNOCddbOptions& options) override;
  void Startup() override;
  bool GetStatus(int again) override;
  void Shutdown() override;

  void SetUI(IRUNOCddbUI* ui) override { m_pUI = ui; }
  void SetRunner(IRUNOCddbRunner* runner) override { m_pRunner = runner; }
  void SetLookupOptions(const RUNOLookupOptions& options) override {
    m_lookup = options;
    m_bLookupSet = true;
  }
  RUNOLookupOptions GetLookupOptions() const override { return m_lookup; }
  void SetCdTextDisc(CRUNOCddbDiscPtr disc) override { m_pCdTextDisc = std::move(disc); }
  void SetLastTrackData(int dataTracks) override { m_nDataTracks = dataTracks; }
  void SetFirstTrack(int first) override { m_nFirstTrack = first; }
  // The clock and the spacing state of the MusicBrainz requests (tests); null = the steady
  // clock and the process's spacing.
  void SetClock(IRUNOClock* clock, RUNORequestSpacing* spacing) {
    m_pClock = clock;
    m_pSpacing = spacing;
  }
  // Every candidate of the look-up's sources for a table of contents, ranked by
  // RUNOLookup::RankCandidates (LookupMediaByToc without the match code); throws as it does.
  std::vector<CRUNOCddbDiscPtr> LookupCandidates(const std::string& toc, const RUNOLookupSearch& search = {});
  // True when a CDDB hello address is known (the options' e-mail, else the installation
  // data's user).
  bool HasEmail() const;
  // Sets the cancel flag and wakes the transfer in progress, so it ends at once.
  void Cancel() override;

  std::string GetCDTOC(IRUNOCdAudio& device) override;
  int LookupMediaByToc(const std::string& toc, int flags) override;
  int LookupMediaBySearch(const std::string& toc, const RUNOLookupSearch& search) override;
  CRUNOCddbDiscPtr GetMatchedDisc() override { return m_pMatchDisc; }
  CRUNOCddbDiscsPtr GetMatchedDiscs() override { return m_pMatchDiscs; }
  CRUNOCddbDiscPtr GetFullDiscInfo(const CRUNOCddbDisc& disc, int flags) override;
  CRUNOCddbDiscPtr CreateDiscForToc(const std::string& toc, const std::string& category,
                                    const std::string& discid) override;
  // From the installation data's [coverart] server, through the runner like every request.
  std::optional<std::string> FetchCover(const std::string& releaseId) override;
  RUNOCddbSubmission::Answer SubmitEntry(const std::string& address, const RUNOXmcdEntry& entry,
                                         const std::string& category, const std::string& email, bool really) override;
  const CRUNOCddbList& GetGenreList(int flags) override;
  const CRUNOCddbList& GetLanguageList(int flags) override;

 private:
  // IRUNOLookupContext: what the sources use.
  RUNOHttpResult Http(const RUNOHttpRequest& request) override;
  const RUNOCddbOptions& Options() const override { return m_options; }
  RUNOCddbClientInfo ClientInfo() const override;
  void Progress(const std::string& text) override;
  void Note(const std::string& text) override;
  const std::atomic<bool>& CancelFlag() const override { return m_bCancel; }
  IRUNOClock* Clock() const override { return m_pClock; }
  RUNORequestSpacing* Spacing() const override { return m_pSpacing; }
  // The match code of a look-up's candidates, which become the match.
  int Matched(std::vector<CRUNOCddbDiscPtr> found);

  RUNOCddbClientInfo m_info;
  RUNOCddbOptions m_options;
  bool m_bStarted = false;
  IRUNOCddbUI* m_pUI = nullptr;
  IRUNOCddbRunner* m_pRunner = nullptr;
  std::atomic<bool> m_bCancel{false};
  std::mutex m_transferMutex;   // guards m_pTransfer between the transfer and Cancel
  void* m_pTransfer = nullptr;  // the libcurl multi handle (CURLM*) of the transfer in progress
  RUNOLookupOptions m_lookup;
  bool m_bLookupSet = false;
  CRUNOCddbDiscPtr m_pCdTextDisc;
  int m_nDataTracks = 0;
  int m_nFirstTrack = 1;
  IRUNOClock* m_pClock = nullptr;
  RUNORequestSpacing* m_pSpacing = nullptr;
  CRUNOCddbDiscPtr m_pMatchDisc;
  CRUNOCddbDiscsPtr m_pMatchDiscs;
};
