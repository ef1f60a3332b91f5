#include "lookup/crunocddbcontrol.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "io/crunocodec.h"
#include "lookup/ccdaudio.h"
#include "lookup/ccomerror.h"
#include "lookup/crunocddbcache.h"
#include "lookup/crunocddbprotocol.h"
#include "lookup/crunocddbtoc.h"
#include "lookup/crunocdtext.h"
#include "lookup/crunocoverart.h"
#include "lookup/crunohttp.h"
#include "lookup/crunomusicbrainz.h"
#include "runoversion.h"

namespace {

// A reply larger than this is not a CDDB reply.
constexpr std::size_t kMaxCddbReplyBytes = 1u << 20;

// The order of the candidates: exact matches, then the disc's own text, then fuzzy ones.
int MatchRank(RUNOLookupMatch match) {
  switch (match) {
    case RUNOLookupMatch::exact:
      return 0;
    case RUNOLookupMatch::cdtext:
      return 1;
    case RUNOLookupMatch::fuzzy:
      return 2;
  }
  return 3;
}

const char* SourceTitle(RUNOLookupSource source) {
  switch (source) {
    case RUNOLookupSource::cdtext:
      return "CD-Text";
    case RUNOLookupSource::cache:
      return "キャッシュ";
    case RUNOLookupSource::mb:
      return "MusicBrainz";
    case RUNOLookupSource::cddb:
      return "CDDB";
  }
  return "";
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  return lower(text).find(lower(word)) != std::string::npos;
}

}  // namespace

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

void CRUNOCddbControl::CheckHello() const {
  if (!HasEmail())
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバに送る電子メール アドレスが設定されていません。\n"
                    "オプションの「CD データベース」に有効な電子メール アドレスを設定してください。");
}

RUNOCddbClientInfo CRUNOCddbControl::HelloInfo() const {
  RUNOCddbClientInfo info = m_info;
  // The user's address and server win over the installation data's.
  if (RUNOLookup::IsEmailAddress(m_lookup.email)) info.user = m_lookup.email;
  if (!m_lookup.cddbServer.empty()) info.server = m_lookup.cddbServer;
  return info;
}

bool CRUNOCddbControl::HasEmail() const { return HelloInfo().user.find('@') != std::string::npos; }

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

std::string CRUNOCddbControl::Request(const std::string& command) {
  CheckHello();
  const RUNOHttpRequest request{RUNOCddbRequestUrl(HelloInfo(), command), std::string("RUNO/") + RUNO_VERSION_TEXT,
                                std::string(), kMaxCddbReplyBytes};
  RUNOHttpResult result = Http(request);
  RUNOThrowHttpError(result, m_options, "CDDB", request.url);
  return std::move(result.body);
}

void CRUNOCddbControl::Cancel() {
  m_bCancel.store(true);
  const std::lock_guard<std::mutex> lock(m_transferMutex);
  if (m_pTransfer) curl_multi_wakeup(static_cast<CURLM*>(m_pTransfer));
}

void CRUNOCddbControl::ThrowServerError(const RUNOCddbReply& reply) const {
  const std::string status = RUNOCddbServerText(reply.status);
  if (reply.code == 409 || reply.code == 431 || (reply.code == 500 && ContainsNoCase(status, "developer email")))
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバがクライアントの電子メール アドレスを受け付けませんでした: " + status +
                        "\nオプションの「CD データベース」に有効な電子メール アドレスを設定してください。");
  throw CComError(RUNO_E_CDDB_SERVER, "CDDB サーバがエラーを返しました: " + status);
}

CRUNOCddbDiscPtr CRUNOCddbControl::ReadEntry(const std::string& category, const std::string& discid, bool store) {
  if (!CRUNOCddbCache::IsValidCategory(category) || !CRUNOCddbCache::IsValidDiscId(discid))
    throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: カテゴリ " + RUNOCddbServerText(category) +
                                           ", ディスク ID " + RUNOCddbServerText(discid));
  const CRUNOCddbCache cache(m_options.cacheFolder);
  if (auto entry = cache.Read(category, discid))
    return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(*entry, category, discid));
  // An entry read for a choice is kept in memory; the disk cache gets only the one chosen.
  const std::string key = category + "/" + discid;
  if (const auto read = m_candidateEntries.find(key); read != m_candidateEntries.end()) {
    if (store) cache.Store(category, discid, read->second);
    return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(read->second, category, discid));
  }
  const RUNOCddbReply reply = RUNOParseCddbReply(Request("cddb read " + category + " " + discid));
  if (reply.code == 401)
    throw CComError(RUNO_E_CDDB_NOTFOUND, "CDDB サーバにディスク情報 " + category + "/" + discid + " がありません。");
  if (reply.code != 210) ThrowServerError(reply);
  if (!reply.terminated) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。");
  std::string entry;
  for (const std::string& line : reply.lines) entry += line + '\n';
  if (store)
    cache.Store(category, discid, entry);
  else
    m_candidateEntries[key] = entry;
  return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(entry, category, discid));
}

std::vector<CRUNOCddbDiscPtr> CRUNOCddbControl::AskCddb(const CRUNOCddbToc& toc) {
  const CRUNOCddbCache cache(m_options.cacheFolder);
  std::string command = "cddb query " + toc.GetDiscIdText() + " " + std::to_string(toc.GetTrackCount());
  for (std::uint32_t offset : toc.GetOffsets()) command += " " + std::to_string(offset);
  command += " " + std::to_string(toc.GetSeconds());
  const RUNOCddbReply reply = RUNOParseCddbReply(Request(command));

  // "categ discid dtitle"
  auto matchLine = [&](const std::string& raw) {
    const std::string line = RUNOCodec::IsValidUtf8(raw) ? raw : RUNOCodec::Latin1ToUtf8(raw);
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos)
      throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + RUNOCddbServerText(line));
    auto disc = std::make_shared<CRUNOCddbDisc>();
    disc->m_strCategory = line.substr(0, a);
    disc->m_strDiscId = line.substr(a + 1, b - a - 1);
    disc->SetDiscTitle(line.substr(b + 1));
    disc->m_strGenreId = disc->m_strCategory;
    disc->m_strToc = toc.Text();
    disc->m_match = reply.code == 211 ? RUNOLookupMatch::fuzzy : RUNOLookupMatch::exact;
    disc->m_nTrackCount = toc.GetTrackCount();
    if (!CRUNOCddbCache::IsValidCategory(disc->m_strCategory) || !CRUNOCddbCache::IsValidDiscId(disc->m_strDiscId))
      throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + RUNOCddbServerText(line));
    return disc;
  };

  switch (reply.code) {
    case 200: {
      // "200 categ discid dtitle"; a bare "200" is a bad reply, which matchLine says.
      const auto head = matchLine(reply.status.size() > 4 ? reply.status.substr(4) : std::string());
      auto disc = ReadEntry(head->m_strCategory, head->m_strDiscId);
      disc->m_strToc = toc.Text();
      cache.Remember(toc, head->m_strCategory, head->m_strDiscId);
      return {std::move(disc)};
    }
    case 210:
    case 211: {
      if (!reply.terminated) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。");
      std::vector<CRUNOCddbDiscPtr> discs;
      for (const std::string& line : reply.lines) discs.push_back(matchLine(line));
      ReadCandidateFacts(discs);
      cache.RememberOrder(toc, discs);
      return discs;
    }
    case 202:
      return {};
    default:
      ThrowServerError(reply);
  }
}

void CRUNOCddbControl::ReadCandidateFacts(std::vector<CRUNOCddbDiscPtr>& discs) {
  // A query line names the disc only; the choice shows each candidate's own genre, year and
  // track count, which only the entry holds: each entry is read now and kept in the cache, so
  // taking one later costs nothing and the same choice comes up again offline.
  constexpr std::size_t kMaxEntriesRead = 20;
  for (std::size_t i = 0; i < discs.size() && i < kMaxEntriesRead; ++i) {
    CRUNOCddbDiscPtr& disc = discs[i];
    try {
      auto full = ReadEntry(disc->m_strCategory, disc->m_strDiscId);
      full->m_strToc = disc->m_strToc;
      full->m_source = disc->m_source;
      full->m_match = disc->m_match;
      if (full->GetTrackCount() > 0) full->m_nTrackCount = full->GetTrackCount();
      disc = std::move(full);
    } catch (const CComError& e) {
      // A cancel ends the look-up. An entry that cannot be read stays on offer with its
      // query line; choosing it reads it again and reports that failure.
      if (e.Error() == RUNO_E_ABORT) throw;
    }
  }
}

std::vector<CRUNOCddbDiscPtr> CRUNOCddbControl::AskCache(const CRUNOCddbToc& toc) {
  std::vector<CRUNOCddbDiscPtr> found = CRUNOCddbCache(m_options.cacheFolder).FindByToc(toc);
  // MusicBrainz replies kept by an earlier look-up of this disc.
  if (!m_options.mbCacheFolder.empty()) {
    const CRUNOCddbToc audio = RUNOMusicBrainz::AudioToc(toc, m_bLastTrackData);
    const std::string discid = RUNOMusicBrainz::DiscId(audio);
    if (const auto reply = CRUNOMbCache(m_options.mbCacheFolder).Read(discid)) {
      if (auto discs = RUNOMusicBrainz::ParseReply(*reply, discid, audio)) {
        for (const CRUNOCddbDiscPtr& d : *discs) {
          d->m_strToc = toc.Text();
          d->m_trackTitles.resize(static_cast<std::size_t>(toc.GetTrackCount()));
          d->m_trackLengths.resize(d->m_trackTitles.size());
        }
        found.insert(found.end(), discs->begin(), discs->end());
      }
    }
  }
  for (const CRUNOCddbDiscPtr& disc : found) disc->m_source = RUNOLookupSource::cache;
  return found;
}

std::vector<CRUNOCddbDiscPtr> CRUNOCddbControl::AskMusicBrainz(const CRUNOCddbToc& toc) {
  const std::string contact = !m_lookup.contact.empty() ? m_lookup.contact : m_info.mbContact;
  CRUNOMusicBrainzClient client(
      m_info.mbServer, RUNOMusicBrainz::UserAgent(contact),
      [this](const RUNOHttpRequest& request) { return Http(request); }, m_options);
  client.SetClock(m_pClock, m_pSpacing);
  client.SetProgress(m_pUI);
  client.SetCancel(&m_bCancel);
  std::string reply;
  auto discs = client.Lookup(toc, &reply, m_bLastTrackData);
  if (!discs.empty() && !m_options.mbCacheFolder.empty())
    CRUNOMbCache(m_options.mbCacheFolder).Store(RUNOMusicBrainz::DiscId(toc, m_bLastTrackData), reply);
  return discs;
}

void CRUNOCddbControl::Progress(const std::string& text) {
  if (m_pUI) m_pUI->ShowProgress(text);
}

std::vector<CRUNOCddbDiscPtr> CRUNOCddbControl::LookupCandidates(const std::string& tocText) {
  m_bCancel.store(false);
  m_candidateEntries.clear();
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(tocText);
  // A control that was never given the user's order asks as it always did.
  const std::vector<RUNOLookupSource> order =
      m_bLookupSet ? m_lookup.order : std::vector<RUNOLookupSource>{RUNOLookupSource::cache, RUNOLookupSource::cddb};
  std::vector<CRUNOCddbDiscPtr> all;
  std::optional<CComError> firstFailure;
  std::string failures;
  bool anyAnswered = false;  // a service said what it knows, even if that was nothing
  for (const RUNOLookupSource source : order) {
    std::vector<CRUNOCddbDiscPtr> found;
    try {
      switch (source) {
        case RUNOLookupSource::cdtext:
          if (m_pCdTextDisc) {
            auto disc = std::make_shared<CRUNOCddbDisc>(*m_pCdTextDisc);
            disc->m_strToc = toc.Text();
            found.push_back(std::move(disc));
          } else {
            Progress("CD-Text: ディスクに CD-Text がありません。");
          }
          break;
        case RUNOLookupSource::cache:
          found = AskCache(toc);
          break;
        case RUNOLookupSource::mb:
          found = AskMusicBrainz(toc);
          break;
        case RUNOLookupSource::cddb:
          if (m_bLookupSet && !HasEmail()) {
            Progress("CDDB: 電子メール アドレスが設定されていないため問い合わせません。");
            continue;
          }
          Progress("CDDB に問い合わせています…");
          found = AskCddb(toc);
          for (const CRUNOCddbDiscPtr& disc : found) disc->m_source = RUNOLookupSource::cddb;
          break;
      }
    } catch (const CComError& e) {
      if (e.Error() == RUNO_E_ABORT) throw;
      // The next source may still know the disc; the failure is told if none does.
      Progress(std::string(SourceTitle(source)) + ": " +
               (e.Description().empty() ? e.ErrorMessage() : e.Description()));
      if (!firstFailure) firstFailure = e;
      if (!failures.empty()) failures += '\n';
      failures += e.Description().empty() ? e.ErrorMessage() : e.Description();
      continue;
    }
    if (source == RUNOLookupSource::mb || source == RUNOLookupSource::cddb) anyAnswered = true;
    if (found.empty()) Progress(std::string(SourceTitle(source)) + ": 見つかりませんでした。");
    all.insert(all.end(), found.begin(), found.end());
    if (!all.empty() && !m_lookup.allSources) break;
  }
  // Nothing found and no service could be asked: the first failure's code, and what every
  // source said. A service that answered "unknown" makes it a disc not found instead.
  if (all.empty() && firstFailure && !anyAnswered) throw CComError(firstFailure->Error(), failures);
  std::stable_sort(all.begin(), all.end(), [](const CRUNOCddbDiscPtr& a, const CRUNOCddbDiscPtr& b) {
    return MatchRank(a->m_match) < MatchRank(b->m_match);
  });
  return all;
}

int CRUNOCddbControl::LookupMediaByToc(const std::string& tocText, int) {
  m_pMatchDisc.reset();
  m_pMatchDiscs.reset();
  std::vector<CRUNOCddbDiscPtr> found = LookupCandidates(tocText);
  m_pCdTextDisc.reset();
  m_bLastTrackData = false;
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

CRUNOCddbDiscPtr CRUNOCddbControl::ChooseDisc(const CRUNOCddbDiscs& discs) {
  if (!m_pUI) return nullptr;
  return discs.GetDisc(m_pUI->ChooseDisc(discs));
}

CRUNOCddbDiscPtr CRUNOCddbControl::GetFullDiscInfo(const CRUNOCddbDisc& disc, int) {
  m_bCancel.store(false);
  // CDDB entries (and cached ones) are read by category and disc id; the other sources
  // give their discs whole.
  if (disc.m_source == RUNOLookupSource::cdtext || disc.m_source == RUNOLookupSource::mb || disc.m_strCategory.empty())
    return std::make_shared<CRUNOCddbDisc>(disc);
  auto full = ReadEntry(disc.m_strCategory, disc.m_strDiscId);
  full->m_strToc = disc.m_strToc;
  full->m_source = disc.m_source;
  full->m_match = disc.m_match;
  if (!disc.m_strToc.empty()) {
    // The chosen entry answers this table of contents from now on, offline too.
    try {
      CRUNOCddbCache(m_options.cacheFolder)
          .Remember(CRUNOCddbToc::Parse(disc.m_strToc), disc.m_strCategory, disc.m_strDiscId);
    } catch (const CComError&) {
      // The note only lets a later look-up of this table of contents find the entry
      // offline; the entry itself is read and stored, so the fetch goes on without it.
    }
  }
  return full;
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

int CRUNOCddbControl::InvokeDiscEditor(CRUNOCddbDisc& disc, int flags) {
  return m_pUI ? m_pUI->EditDisc(disc, flags) : 0;
}

std::optional<std::string> CRUNOCddbControl::FetchCover(const std::string& releaseId) {
  m_bCancel.store(false);
  const std::string contact = !m_lookup.contact.empty() ? m_lookup.contact : m_info.mbContact;
  return RUNOCoverArt::FetchFront([this](const RUNOHttpRequest& request) { return Http(request); },
                                  m_info.coverartServer, releaseId, RUNOMusicBrainz::UserAgent(contact), m_options);
}

const CRUNOCddbList& CRUNOCddbControl::GetGenreList(int) { return CRUNOCddbList::Genres(); }
const CRUNOCddbList& CRUNOCddbControl::GetLanguageList(int) { return CRUNOCddbList::Languages(); }
