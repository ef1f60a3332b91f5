#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "cddb/crunocddbprotocol.h"
#include "cddb/irunocddbcontrol.h"

// Initialises libcurl once for the whole program; safe to call any number of times.
void RUNOCddbGlobalInit();

// The CDDB control: the CDDB protocol (cddb query / cddb read through cddb.cgi, protocol
// level 6) over HTTP with libcurl, with the local cache consulted first and filled with
// every entry read.
class CRUNOCddbControl final : public IRUNOCddbControl {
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
  // Sets the cancel flag and wakes the transfer in progress, so it ends at once.
  void Cancel() override;

  std::string GetCDTOC(IRUNOCdAudio& device) override;
  int LookupMediaByToc(const std::string& toc, int flags) override;
  CRUNOCddbDiscPtr GetMatchedDisc() override { return m_pMatchDisc; }
  CRUNOCddbDiscsPtr GetMatchedDiscs() override { return m_pMatchDiscs; }
  CRUNOCddbDiscPtr ChooseDisc(const CRUNOCddbDiscs& discs) override;
  CRUNOCddbDiscPtr GetFullDiscInfo(const CRUNOCddbDisc& disc, int flags) override;
  CRUNOCddbDiscPtr CreateDiscForToc(const std::string& toc, const std::string& category,
                                    const std::string& discid) override;
  int InvokeDiscEditor(CRUNOCddbDisc& disc, int flags) override;
  const CRUNOCddbList& GetGenreList(int flags) override;
  const CRUNOCddbList& GetLanguageList(int flags) override;

 private:
  // Sends one CDDB command through the runner and returns the raw reply body; throws
  // CComError.
  std::string Request(const std::string& command);
  [[noreturn]] void ThrowServerError(const RUNOCddbReply& reply) const;
  // The full entry of category/discid, from the cache or the server.
  CRUNOCddbDiscPtr ReadEntry(const std::string& category, const std::string& discid);
  void CheckHello() const;

  RUNOCddbClientInfo m_info;
  RUNOCddbOptions m_options;
  bool m_bStarted = false;
  IRUNOCddbUI* m_pUI = nullptr;
  IRUNOCddbRunner* m_pRunner = nullptr;
  std::atomic<bool> m_bCancel{false};
  std::mutex m_transferMutex;   // guards m_pTransfer between the transfer and Cancel
  void* m_pTransfer = nullptr;  // the libcurl multi handle (CURLM*) of the transfer in progress
  CRUNOCddbDiscPtr m_pMatchDisc;
  CRUNOCddbDiscsPtr m_pMatchDiscs;
};
