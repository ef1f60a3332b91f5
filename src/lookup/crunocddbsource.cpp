#include "lookup/crunocddbsource.h"

#include <algorithm>
#include <chrono>

#include "disc/ccomerror.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbcache.h"
#include "lookup/crunocddbcharset.h"
#include "lookup/crunocddbprotocol.h"
#include "runoversion.h"

namespace {

// A reply larger than this is not a CDDB reply.
constexpr std::size_t kMaxCddbReplyBytes = 1u << 20;
// Candidates whose entries are read for the choice; the others show their query line.
constexpr std::size_t kMaxEntriesRead = 20;

bool ContainsNoCase(std::string_view text, std::string_view word) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  return lower(text).find(lower(word)) != std::string::npos;
}

void CheckHello(const IRUNOLookupContext& context) {
  if (!CRUNOCddbSource::HasEmail(context))
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバに送る電子メール アドレスが設定されていません。\n"
                    "オプションの「CD データベース」に有効な電子メール アドレスを設定してください。");
}

// The end of one look-up's time at the server: every request of it gets what is left.
class CDeadline {
 public:
  explicit CDeadline(const IRUNOLookupContext& context)
      : m_clock(context.Clock() ? *context.Clock() : RUNOSteadyClock()),
        m_end(m_clock.Now() + std::chrono::milliseconds(std::max(context.Options().lookupDeadlineMs, 1L))) {}
  // The milliseconds left; throws RUNO_E_CDDB_TIMEOUT when none are.
  long Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - m_clock.Now()).count();
    if (left <= 0)
      throw CComError(RUNO_E_CDDB_TIMEOUT,
                      "CDDB サーバが時間内に応答しませんでした。しばらくしてからもう一度取得してください。");
    return static_cast<long>(std::min<long long>(left, 1LL << 30));
  }

 private:
  IRUNOClock& m_clock;
  std::chrono::steady_clock::time_point m_end;
};

// Sends one CDDB command and returns the raw reply body.
std::string Request(IRUNOLookupContext& context, const CDeadline& deadline, const std::string& command) {
  CheckHello(context);
  RUNOHttpRequest request{RUNOCddbRequestUrl(context.ClientInfo(), command), std::string("RUNO/") + RUNO_VERSION_TEXT,
                          std::string(), kMaxCddbReplyBytes};
  request.timeoutMs = deadline.Left();
  RUNOHttpResult result = context.Http(request);
  RUNOThrowHttpError(result, context.Options(), "CDDB", request.url);
  return std::move(result.body);
}

[[noreturn]] void ThrowServerError(const RUNOCddbReply& reply) {
  const std::string status = RUNOCddbServerText(reply.status);
  if (reply.code == 409 || reply.code == 431 || (reply.code == 500 && ContainsNoCase(status, "developer email")))
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバがクライアントの電子メール アドレスを受け付けませんでした: " + status +
                        "\nオプションの「CD データベース」に有効な電子メール アドレスを設定してください。");
  throw CComError(RUNO_E_CDDB_SERVER, "CDDB サーバがエラーを返しました: " + status);
}

// The full entry of category/discid, from the cache or the server (kept in the cache).
CRUNOCddbDiscPtr ReadEntry(IRUNOLookupContext& context, const CDeadline& deadline, const std::string& category,
                           const std::string& discid) {
  if (!CRUNOCddbCache::IsValidCategory(category) || !CRUNOCddbCache::IsValidDiscId(discid))
    throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: カテゴリ " + RUNOCddbServerText(category) +
                                           ", ディスク ID " + RUNOCddbServerText(discid));
  const CRUNOCddbCache cache(context.Options().cacheFolder);
  if (auto entry = cache.Read(category, discid))
    return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(*entry, category, discid));
  const RUNOCddbReply reply = RUNOParseCddbReply(Request(context, deadline, "cddb read " + category + " " + discid));
  if (reply.code == 401)
    throw CComError(RUNO_E_CDDB_NOTFOUND, "CDDB サーバにディスク情報 " + category + "/" + discid + " がありません。");
  if (reply.code != 210) ThrowServerError(reply);
  if (!reply.terminated) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。");
  std::string entry;
  for (const std::string& line : reply.lines) entry += line + '\n';
  cache.Store(category, discid, entry);
  return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(entry, category, discid));
}

// A query line names the disc only; the choice shows each candidate's own genre, year and
// track count, which only the entry holds: each entry is read now and kept in the cache, so
// taking one later costs nothing and the same choice comes up again offline.
void ReadCandidateFacts(IRUNOLookupContext& context, const CDeadline& deadline, std::vector<CRUNOCddbDiscPtr>& discs) {
  for (std::size_t i = 0; i < discs.size() && i < kMaxEntriesRead; ++i) {
    CRUNOCddbDiscPtr& disc = discs[i];
    try {
      auto full = ReadEntry(context, deadline, disc->m_strCategory, disc->m_strDiscId);
      full->m_strToc = disc->m_strToc;
      full->m_source = disc->m_source;
      full->m_match = disc->m_match;
      if (full->GetTrackCount() > 0) full->m_nTrackCount = full->GetTrackCount();
      disc = std::move(full);
    } catch (const CComError& e) {
      // A cancel ends the look-up, and so does the end of its time: the candidates found
      // so far stay on offer. An entry that cannot be read stays on offer with its query
      // line; choosing it reads it again and reports that failure.
      if (e.Error() == RUNO_E_ABORT) throw;
      if (e.Error() == RUNO_E_CDDB_TIMEOUT) break;
    }
  }
}

}  // namespace

std::string CRUNOCddbSource::OptionText() const { return std::string(Title()) + " (電子メール アドレスが必要です)"; }

bool CRUNOCddbSource::HasEmail(const IRUNOLookupContext& context) {
  return context.ClientInfo().user.find('@') != std::string::npos;
}

std::vector<CRUNOCddbDiscPtr> CRUNOCddbSource::Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) {
  context.Progress("CDDB に問い合わせています…");
  const CRUNOCddbToc& toc = disc.toc;
  const CRUNOCddbCache cache(context.Options().cacheFolder);
  std::string command = "cddb query " + toc.GetDiscIdText() + " " + std::to_string(toc.GetTrackCount());
  for (std::uint32_t offset : toc.GetOffsets()) command += " " + std::to_string(offset);
  command += " " + std::to_string(toc.GetSeconds());
  const CDeadline deadline(context);
  const RUNOCddbReply reply = RUNOParseCddbReply(Request(context, deadline, command));

  // The match lines that are not UTF-8 are read in one code page, detected over all of them.
  std::string foreign = reply.status;
  for (const std::string& line : reply.lines)
    if (!RUNOCodec::IsValidUtf8(line)) foreign += line + "\n";
  const RUNOCddbCharset::Set set =
      RUNOCodec::IsValidUtf8(foreign) ? RUNOCddbCharset::Set::latin1 : RUNOCddbCharset::Detect(foreign);
  // "categ discid dtitle"
  auto matchLine = [&](const std::string& raw) {
    const std::string line = RUNOCodec::IsValidUtf8(raw) ? raw : RUNOCddbCharset::ToUtf8(raw, set);
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos)
      throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + RUNOCddbServerText(line));
    auto found = std::make_shared<CRUNOCddbDisc>();
    found->m_strCategory = line.substr(0, a);
    found->m_strDiscId = line.substr(a + 1, b - a - 1);
    found->SetDiscTitle(line.substr(b + 1));
    found->m_strGenreId = found->m_strCategory;
    found->m_strToc = toc.Text();
    found->m_match = reply.code == 211 ? RUNOLookupMatch::fuzzy : RUNOLookupMatch::exact;
    found->m_nTrackCount = toc.GetTrackCount();
    if (!CRUNOCddbCache::IsValidCategory(found->m_strCategory) || !CRUNOCddbCache::IsValidDiscId(found->m_strDiscId))
      throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + RUNOCddbServerText(line));
    return found;
  };

  switch (reply.code) {
    case 200: {
      // "200 categ discid dtitle"; a bare "200" is a bad reply, which matchLine says.
      const auto head = matchLine(reply.status.size() > 4 ? reply.status.substr(4) : std::string());
      auto found = ReadEntry(context, deadline, head->m_strCategory, head->m_strDiscId);
      found->m_strToc = toc.Text();
      cache.Remember(toc, head->m_strCategory, head->m_strDiscId);
      return {std::move(found)};
    }
    case 210:
    case 211: {
      if (!reply.terminated) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。");
      std::vector<CRUNOCddbDiscPtr> discs;
      for (const std::string& line : reply.lines) discs.push_back(matchLine(line));
      ReadCandidateFacts(context, deadline, discs);
      cache.RememberOrder(toc, discs);
      return discs;
    }
    case 202:
      return {};
    default:
      ThrowServerError(reply);
  }
}

CRUNOCddbDiscPtr CRUNOCddbSource::Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) {
  return CompleteEntry(candidate, context);
}

CRUNOCddbDiscPtr CRUNOCddbSource::CompleteEntry(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) {
  if (candidate.m_strCategory.empty()) return std::make_shared<CRUNOCddbDisc>(candidate);
  auto full = ReadEntry(context, CDeadline(context), candidate.m_strCategory, candidate.m_strDiscId);
  full->m_strToc = candidate.m_strToc;
  full->m_source = candidate.m_source;
  full->m_match = candidate.m_match;
  if (!candidate.m_strToc.empty()) {
    // The chosen entry answers this table of contents from now on, offline too.
    try {
      CRUNOCddbCache(context.Options().cacheFolder)
          .Remember(CRUNOCddbToc::Parse(candidate.m_strToc), candidate.m_strCategory, candidate.m_strDiscId);
    } catch (const CComError&) {
      // The note only lets a later look-up of this table of contents find the entry
      // offline; the entry itself is read and stored, so the fetch goes on without it.
    }
  }
  return full;
}
