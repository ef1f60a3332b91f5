#include "lookup/crunocddbcontrol.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbsource.h"
#include "lookup/crunocoverart.h"
#include "lookup/crunohttp.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunomusicbrainz.h"
#include "lookup/crunosubmission.h"

void RUNOCddbGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CRUNOCddbControl::CRUNOCddbControl() { RUNOCddbGlobalInit(); }

CRUNOCddbControl::~CRUNOCddbControl() = default;

void CRUNOCddbControl::SetClientInfo(const RUNOCddbClientInfo& info) { m_info = info; }
RUNOCddbOptions CRUNOCddbControl::GetOptions() const { return m_options; }
void CRUNOCddbControl::SetOptions(const RUNOCddbOptions& options) { m_options = options; }

void CRUNOCddbControl::Startup() {
  if (m_info.server.empty())
    throw CComError(RUNO_E_CDDB_CONFIG, "CDDB のインストール データにサーバ (server) がありません。");
  m_bStarted = true;
}

bool CRUNOCddbControl::GetStatus(int) { return m_bStarted; }
void CRUNOCddbControl::Shutdown() { m_bStarted = false; }

std::string CRUNOCddbControl::GetCDTOC(IRUNOCdAudio& device) { return device.ReadTableOfContents(); }

RUNOCddbClientInfo CRUNOCddbControl::ClientInfo() const {
  RUNOCddbClientInfo info = m_info;
  // The user's address, server and contact win over the installation data's.
  if (RUNOLookup::IsEmailAddress(m_lookup.email)) info.user = m_lookup.email;
  if (!m_lookup.cddbServer.empty()) info.server = m_lookup.cddbServer;
  if (!m_lookup.contact.empty()) info.mbContact = m_lookup.contact;
  return info;
}

bool CRUNOCddbControl::HasEmail() const { return CRUNOCddbSource::HasEmail(*this); }

RUNOHttpResult CRUNOCddbControl::Http(const RUNOHttpRequest& request) {
  RUNOHttpResult result;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      result = RUNOHttpGet(request, m_options, m_bCancel, [this](void* multi) {
        const std::lock_guard<std::mutex> lock(m_transferMutex);
        m_pTransfer = multi;
      });
    } catch (...) {
      // The runner takes work that does not throw; the failure crosses back here.
      failure = std::current_exception();
    }
  };
  if (m_pRunner)
    m_pRunner->Run(work);
  else
    work();
  if (failure) std::rethrow_exception(failure);
  return result;
}

void CRUNOCddbControl::Cancel() {
  m_bCancel.store(true);
  const std::lock_guard<std::mutex> lock(m_transferMutex);
  if (m_pTransfer) curl_multi_wakeup(static_cast<CURLM*>(m_pTransfer));
}

void CRUNOCddbControl::Progress(const std::string& text) {
  if (m_pUI) m_pUI->ShowProgress(text);
}

void CRUNOCddbControl::Note(const std::string& text) {
  if (m_pUI) m_pUI->ShowNote(text);
}

std::vector<CRUNOCddbDiscPtr> CRUNOCddbControl::LookupCandidates(const std::string& tocText,
                                                                 const RUNOLookupSearch& search) {
  m_bCancel.store(false);
  RUNOLookupRequest disc;
  disc.search = search;
  // A search may be made for a disc without a table of contents.
  if (!tocText.empty() || search.Empty()) disc.toc = CRUNOCddbToc::Parse(tocText);
  // The text form numbers the tracks from 1; a disc read whose tracks begin later says so.
  if (m_nFirstTrack > 1 && m_nFirstTrack + disc.toc.GetTrackCount() - 1 <= CRUNOCddbToc::kMaxTracks)
    disc.toc = CRUNOCddbToc(disc.toc.GetOffsets(), disc.toc.GetLeadout(), m_nFirstTrack);
  disc.lastTrackData = m_nDataTracks;
  disc.cdTextDisc = m_pCdTextDisc;
  // A control that was never given the user's order asks as it always did: the sources
  // asked always, then those needing an e-mail address.
  std::vector<std::string> order = m_lookup.order;
  if (!m_bLookupSet) {
    order.clear();
    for (const IRUNOLookupSource* source : RUNOLookupSources::All())
      if (!source->IsUserChosen()) order.emplace_back(source->Name());
    for (const IRUNOLookupSource* source : RUNOLookupSources::All())
      if (source->NeedsEmail()) order.emplace_back(source->Name());
  }
  std::vector<CRUNOCddbDiscPtr> all;
  std::optional<CComError> firstFailure;
  std::string failures;
  bool anyAnswered = false;  // a service said what it knows, even if that was nothing
  for (const std::string& name : order) {
    IRUNOLookupSource* source = RUNOLookupSources::Find(name);
    // A search is put to the sources that search; the TOC then only picks the medium.
    if (!source || ((!search.Empty() || disc.toc.GetTrackCount() == 0) && !source->Searches())) continue;
    const std::string title = source->Title();
    if (source->NeedsEmail() && m_bLookupSet && !HasEmail()) {
      if (m_pUI) m_pUI->ShowNote(title + ": 電子メール アドレスが設定されていないため問い合わせません。");
      continue;
    }
    std::vector<CRUNOCddbDiscPtr> found;
    try {
      found = source->Candidates(disc, *this);
    } catch (const CComError& e) {
      if (e.Error() == RUNO_E_ABORT) throw;
      // The next source may still know the disc; the failure is told if none does.
      const std::string why = e.Description().empty() ? e.ErrorMessage() : e.Description();
      Progress(title + ": " + why);
      if (m_pUI) m_pUI->ShowNote(title + ": サーバに接続できませんでした。");
      if (!firstFailure) firstFailure = e;
      if (!failures.empty()) failures += '\n';
      failures += title + ": サーバに接続できませんでした。\n" + why;
      continue;
    }
    if (source->NeedsNetwork()) anyAnswered = true;
    if (found.empty()) Progress(title + ": 見つかりませんでした。");
    for (const CRUNOCddbDiscPtr& candidate : found) candidate->m_source = source->Name();
    all.insert(all.end(), found.begin(), found.end());
    if (!all.empty() && !m_lookup.allSources) break;
  }
  // Nothing found and no service could be asked: the first failure's code, and what every
  // source said, each after its name. A service that answered "unknown" makes it a disc not
  // found instead.
  if (all.empty() && firstFailure && !anyAnswered) throw CComError(firstFailure->Error(), failures);
  RUNOLookup::MergeSameReleases(all);
  RUNOLookup::RankCandidates(all);
  return all;
}

int CRUNOCddbControl::LookupMediaByToc(const std::string& tocText, int) {
  m_pMatchDisc.reset();
  m_pMatchDiscs.reset();
  std::vector<CRUNOCddbDiscPtr> found = LookupCandidates(tocText);
  m_pCdTextDisc.reset();
  m_nDataTracks = 0;
  m_nFirstTrack = 1;
  return Matched(std::move(found));
}

int CRUNOCddbControl::LookupMediaBySearch(const std::string& tocText, const RUNOLookupSearch& search) {
  m_pMatchDisc.reset();
  m_pMatchDiscs.reset();
  if (search.Empty()) return matchNone;
  std::vector<CRUNOCddbDiscPtr> found = LookupCandidates(tocText, search);
  m_pCdTextDisc.reset();
  m_nDataTracks = 0;
  m_nFirstTrack = 1;
  return Matched(std::move(found));
}

int CRUNOCddbControl::Matched(std::vector<CRUNOCddbDiscPtr> found) {
  if (found.empty()) return matchNone;
  // One candidate that is the disc and is read in full fills it; anything else is a choice.
  if (found.size() == 1 && found.front()->m_bComplete && found.front()->m_match != RUNOLookupMatch::fuzzy) {
    m_pMatchDisc = std::move(found.front());
    return matchExact;
  }
  m_pMatchDiscs = std::make_shared<CRUNOCddbDiscs>();
  m_pMatchDiscs->m_discs = std::move(found);
  return matchMultiple;
}

CRUNOCddbDiscPtr CRUNOCddbControl::GetFullDiscInfo(const CRUNOCddbDisc& disc, int) {
  m_bCancel.store(false);
  // Each source completes its own candidates; a disc of no registered source is taken as
  // it is.
  if (IRUNOLookupSource* source = RUNOLookupSources::Find(disc.m_source)) return source->Complete(disc, *this);
  return std::make_shared<CRUNOCddbDisc>(disc);
}

CRUNOCddbDiscPtr CRUNOCddbControl::CreateDiscForToc(const std::string& tocText, const std::string& category,
                                                    const std::string& discid) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(tocText);
  auto disc = std::make_shared<CRUNOCddbDisc>();
  disc->m_strToc = toc.Text();
  disc->m_strCategory = category;
  disc->m_strDiscId = discid;
  disc->m_trackTitles.resize(static_cast<std::size_t>(toc.GetTrackCount()));
  return disc;
}

std::optional<std::string> CRUNOCddbControl::FetchCover(const std::string& releaseId) {
  m_bCancel.store(false);
  return RUNOCoverArt::FetchFront([this](const RUNOHttpRequest& request) { return Http(request); },
                                  m_info.coverartServer, releaseId, RUNOMusicBrainz::UserAgent(ClientInfo().mbContact),
                                  m_options);
}

RUNOCddbSubmission::Answer CRUNOCddbControl::SubmitEntry(const std::string& address, const RUNOXmcdEntry& entry,
                                                         const std::string& category, const std::string& email,
                                                         bool really) {
  m_bCancel.store(false);
  return RUNOCddbSubmission::Send(address, entry, category, email, really, m_options,
                                  [this](const RUNOHttpRequest& request) { return Http(request); });
}

const CRUNOCddbList& CRUNOCddbControl::GetGenreList(int) { return CRUNOCddbList::Genres(); }
const CRUNOCddbList& CRUNOCddbControl::GetLanguageList(int) { return CRUNOCddbList::Languages(); }
