#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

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
  void Cancel() override { m_bCancel.store(true); }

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
  struct Reply {
    int code = 0;
    std::string status;              // the first line
    std::vector<std::string> lines;  // the lines after it, up to the closing "."
    bool terminated = false;         // the closing "." was there
  };

  // Sends one CDDB command and returns the raw reply body; throws CComError.
  std::string Request(const std::string& command);
  Reply ParseReply(const std::string& body) const;
  [[noreturn]] void ThrowServerError(const Reply& reply) const;
  // The full entry of category/discid, from the cache or the server.
  CRUNOCddbDiscPtr ReadEntry(const std::string& category, const std::string& discid);
  void CheckHello() const;

  RUNOCddbClientInfo m_info;
  RUNOCddbOptions m_options;
  bool m_bStarted = false;
  IRUNOCddbUI* m_pUI = nullptr;
  IRUNOCddbRunner* m_pRunner = nullptr;
  std::atomic<bool> m_bCancel{false};
  CRUNOCddbDiscPtr m_pMatchDisc;
  CRUNOCddbDiscsPtr m_pMatchDiscs;
};
