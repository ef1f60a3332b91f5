#include "cddb/crunocddbcontrol.h"

#include <curl/curl.h>

#include <exception>
#include <mutex>

#include "cddb/ccdaudio.h"
#include "cddb/ccomerror.h"
#include "cddb/crunocddbcache.h"
#include "cddb/crunocddbtoc.h"
#include "io/crunocodec.h"
#include "runoversion.h"

namespace {

// A reply larger than this is not a CDDB reply.
constexpr std::size_t kMaxReplyBytes = 1u << 20;

struct Transfer {
  std::string body;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->body.size() + n > kMaxReplyBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

std::string ToUtf8(const std::string& bytes) {
  return RUNOCodec::IsValidUtf8(bytes) ? bytes : RUNOCodec::Latin1ToUtf8(bytes);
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

// A server text short enough for a message box.
std::string Shorten(std::string text) {
  if (text.size() > 200) text = text.substr(0, 200) + "…";
  return text;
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
  if (m_info.user.find('@') == std::string::npos)
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバに送る電子メール アドレスが設定されていません。\n"
                    "インストール データ (cddb.ini) の user に有効な電子メール アドレスを設定してください。");
}

std::string CRUNOCddbControl::Request(const std::string& command) {
  CheckHello();
  Transfer transfer;
  transfer.cancel = &m_bCancel;
  CURLcode rc = CURLE_OK;
  long httpCode = 0;
  char errorText[CURL_ERROR_SIZE] = {};
  std::exception_ptr failure;
  const bool viaProxy = !m_options.proxyHost.empty();

  auto work = [&] {
    try {
      CURL* curl = curl_easy_init();
      if (!curl) {
        rc = CURLE_FAILED_INIT;
        return;
      }
      auto escape = [curl](const std::string& text) {
        char* e = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
        std::string out = e ? e : "";
        curl_free(e);
        return out;
      };
      // Each word of the command and of the hello is escaped on its own; '+' separates.
      std::string cmd;
      std::size_t start = 0;
      while (start <= command.size()) {
        std::size_t sp = command.find(' ', start);
        if (sp == std::string::npos) sp = command.size();
        if (!cmd.empty()) cmd += '+';
        cmd += escape(command.substr(start, sp - start));
        start = sp + 1;
      }
      const std::string hello = escape(m_info.user) + '+' + escape(m_info.host.empty() ? "localhost" : m_info.host) +
                                '+' + escape(m_info.client.empty() ? "RUNO" : m_info.client) + '+' +
                                escape(m_info.version.empty() ? RUNO_VERSION_TEXT : m_info.version);
      const std::string url = m_info.server + (m_info.server.find('?') == std::string::npos ? "?" : "&") +
                              "cmd=" + cmd + "&hello=" + hello + "&proto=6";
      const std::string agent = std::string("RUNO/") + RUNO_VERSION_TEXT;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_options.transferTimeoutMs);
      curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
      // The user's setting decides: an empty proxy disables any proxy of the environment,
      // and an empty no-proxy list sends every host through the configured one.
      curl_easy_setopt(curl, CURLOPT_PROXY, viaProxy ? m_options.proxyHost.c_str() : "");
      curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
      if (viaProxy) {
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (m_options.proxyPort != 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(m_options.proxyPort));
        if (!m_options.proxyUser.empty()) {
          curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, m_options.proxyUser.c_str());
          curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, m_options.proxyPassword.c_str());
          curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        }
      }
      rc = curl_easy_perform(curl);
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpCode);
      curl_easy_cleanup(curl);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (m_pRunner)
    m_pRunner->Run(work);
  else
    work();
  if (failure) std::rethrow_exception(failure);

  const std::string detail = errorText[0] ? std::string(" (") + errorText + ")" : std::string();
  const std::string proxyName = m_options.proxyHost + ":" + std::to_string(m_options.proxyPort);
  switch (rc) {
    case CURLE_OK:
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      throw CComError(RUNO_E_ABORT, "CDDB サーバとの通信が取り消されました。");
    case CURLE_OPERATION_TIMEDOUT:
      throw CComError(RUNO_E_CDDB_TIMEOUT, "CDDB サーバが時間内に応答しませんでした。" + detail);
    case CURLE_COULDNT_RESOLVE_PROXY:
      throw CComError(RUNO_E_CDDB_PROXY, "プロキシ サーバ " + m_options.proxyHost + " が見つかりません。" + detail);
    case CURLE_COULDNT_RESOLVE_HOST:
      throw CComError(RUNO_E_CDDB_CONNECT, "CDDB サーバのホスト名が見つかりません。" + detail);
    case CURLE_COULDNT_CONNECT:
      if (viaProxy)
        throw CComError(RUNO_E_CDDB_PROXY, "プロキシ サーバ " + proxyName + " が接続を拒否しました。" + detail);
      throw CComError(RUNO_E_CDDB_CONNECT, "CDDB サーバに接続できません。" + detail);
    case CURLE_WRITE_ERROR:
      if (transfer.tooLarge) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が大きすぎます。");
      [[fallthrough]];
    default:
      if (rc == CURLE_PARTIAL_FILE || rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR)
        throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。" + detail);
      throw CComError(RUNO_E_CDDB_CONNECT, "CDDB サーバと通信できません。" + detail);
  }
  if (httpCode == 407)
    throw CComError(RUNO_E_CDDB_PROXY,
                    "プロキシ サーバ " + proxyName +
                        " が認証を拒否しました (HTTP 407)。\nオプションのユーザ名とパスワードを確認してください。");
  if (httpCode != 200) {
    if (viaProxy)
      throw CComError(RUNO_E_CDDB_PROXY,
                      "プロキシ サーバ経由の要求が失敗しました (HTTP " + std::to_string(httpCode) + ")。");
    throw CComError(RUNO_E_CDDB_SERVER, "CDDB サーバへの要求が失敗しました (HTTP " + std::to_string(httpCode) + ")。");
  }
  return std::move(transfer.body);
}

CRUNOCddbControl::Reply CRUNOCddbControl::ParseReply(const std::string& body) const {
  Reply reply;
  std::size_t start = 0;
  bool first = true;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    const bool lastPiece = end == std::string::npos;
    if (lastPiece) end = body.size();
    std::string line = body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (first) {
      reply.status = line;
      first = false;
      continue;
    }
    if (line == ".") {
      reply.terminated = true;
      break;
    }
    reply.lines.push_back(std::move(line));
  }
  const std::string& s = reply.status;
  if (s.size() < 3 || s[0] < '1' || s[0] > '5' || s[1] < '0' || s[1] > '9' || s[2] < '0' || s[2] > '9' ||
      (s.size() > 3 && s[3] != ' '))
    throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + Shorten(ToUtf8(s)));
  reply.code = std::stoi(s.substr(0, 3));
  return reply;
}

void CRUNOCddbControl::ThrowServerError(const Reply& reply) const {
  const std::string status = Shorten(ToUtf8(reply.status));
  if (reply.code == 409 || reply.code == 431 || (reply.code == 500 && ContainsNoCase(status, "developer email")))
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバがクライアントの電子メール アドレスを受け付けませんでした: " + status +
                        "\nインストール データ (cddb.ini) の user に有効な電子メール アドレスを設定してください。");
  throw CComError(RUNO_E_CDDB_SERVER, "CDDB サーバがエラーを返しました: " + status);
}

CRUNOCddbDiscPtr CRUNOCddbControl::ReadEntry(const std::string& category, const std::string& discid) {
  if (!CRUNOCddbCache::IsValidCategory(category) || !CRUNOCddbCache::IsValidDiscId(discid))
    throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: カテゴリ " + Shorten(ToUtf8(category)) +
                                           ", ディスク ID " + Shorten(ToUtf8(discid)));
  const CRUNOCddbCache cache(m_options.cacheFolder);
  if (auto entry = cache.Read(category, discid))
    return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(*entry, category, discid));
  const Reply reply = ParseReply(Request("cddb read " + category + " " + discid));
  if (reply.code == 401)
    throw CComError(RUNO_E_CDDB_NOTFOUND, "CDDB サーバにディスク情報 " + category + "/" + discid + " がありません。");
  if (reply.code != 210) ThrowServerError(reply);
  if (!reply.terminated) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。");
  std::string entry;
  for (const std::string& line : reply.lines) entry += line + '\n';
  cache.Store(category, discid, entry);
  return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(entry, category, discid));
}

int CRUNOCddbControl::LookupMediaByToc(const std::string& tocText, int) {
  m_bCancel.store(false);
  m_pMatchDisc.reset();
  m_pMatchDiscs.reset();
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(tocText);

  const CRUNOCddbCache cache(m_options.cacheFolder);
  auto cached = cache.FindByToc(toc);
  if (cached.size() == 1) {
    m_pMatchDisc = cached.front();
    return matchExact;
  }
  if (cached.size() > 1) {
    m_pMatchDiscs = std::make_shared<CRUNOCddbDiscs>();
    m_pMatchDiscs->m_discs = std::move(cached);
    return matchMultiple;
  }

  std::string command = "cddb query " + toc.GetDiscIdText() + " " + std::to_string(toc.GetTrackCount());
  for (std::uint32_t offset : toc.GetOffsets()) command += " " + std::to_string(offset);
  command += " " + std::to_string(toc.GetSeconds());
  const Reply reply = ParseReply(Request(command));

  // "categ discid dtitle"
  auto matchLine = [&](const std::string& raw) {
    const std::string line = ToUtf8(raw);
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos)
      throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + Shorten(line));
    auto disc = std::make_shared<CRUNOCddbDisc>();
    disc->m_strCategory = line.substr(0, a);
    disc->m_strDiscId = line.substr(a + 1, b - a - 1);
    disc->SetDiscTitle(line.substr(b + 1));
    disc->m_strGenreId = disc->m_strCategory;
    disc->m_strToc = toc.Text();
    if (!CRUNOCddbCache::IsValidCategory(disc->m_strCategory) || !CRUNOCddbCache::IsValidDiscId(disc->m_strDiscId))
      throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + Shorten(line));
    return disc;
  };

  switch (reply.code) {
    case 200: {
      // "200 categ discid dtitle"; a bare "200" is a bad reply, which matchLine says.
      const auto head = matchLine(reply.status.size() > 4 ? reply.status.substr(4) : std::string());
      auto disc = ReadEntry(head->m_strCategory, head->m_strDiscId);
      disc->m_strToc = toc.Text();
      cache.Remember(toc, head->m_strCategory, head->m_strDiscId);
      m_pMatchDisc = std::move(disc);
      return matchExact;
    }
    case 210:
    case 211: {
      if (!reply.terminated) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。");
      auto discs = std::make_shared<CRUNOCddbDiscs>();
      for (const std::string& line : reply.lines) discs->m_discs.push_back(matchLine(line));
      if (discs->m_discs.empty()) return matchNone;
      m_pMatchDiscs = std::move(discs);
      return matchMultiple;
    }
    case 202:
      return matchNone;
    default:
      ThrowServerError(reply);
  }
}

CRUNOCddbDiscPtr CRUNOCddbControl::ChooseDisc(const CRUNOCddbDiscs& discs) {
  if (!m_pUI) return nullptr;
  return discs.GetDisc(m_pUI->ChooseDisc(discs));
}

CRUNOCddbDiscPtr CRUNOCddbControl::GetFullDiscInfo(const CRUNOCddbDisc& disc, int) {
  m_bCancel.store(false);
  auto full = ReadEntry(disc.m_strCategory, disc.m_strDiscId);
  full->m_strToc = disc.m_strToc;
  if (!disc.m_strToc.empty()) {
    // The chosen entry answers this table of contents from now on, offline too.
    try {
      CRUNOCddbCache(m_options.cacheFolder)
          .Remember(CRUNOCddbToc::Parse(disc.m_strToc), disc.m_strCategory, disc.m_strDiscId);
    } catch (const CComError&) {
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

const CRUNOCddbList& CRUNOCddbControl::GetGenreList(int) { return CRUNOCddbList::Genres(); }
const CRUNOCddbList& CRUNOCddbControl::GetLanguageList(int) { return CRUNOCddbList::Languages(); }
