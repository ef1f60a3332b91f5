#include "cddb/crunocddbcontrol.h"

#include <curl/curl.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "cddb/ccdaudio.h"
#include "cddb/ccomerror.h"
#include "cddb/crunocddbcache.h"
#include "cddb/crunocddbprotocol.h"
#include "cddb/crunocddbtoc.h"
#include "io/crunocodec.h"
#include "runoversion.h"

namespace {

// A reply larger than this is not a CDDB reply.
constexpr std::size_t kMaxReplyBytes = 1u << 20;
// Longest wait for the socket between two looks at the cancel flag; a cancel also wakes
// the wait at once, so this only bounds a wake-up that was missed.
constexpr int kPollMs = 200;

struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;

// What one HTTP exchange gave: libcurl's result, the HTTP status and the body.
struct TransferResult {
  CURLcode rc = CURLE_OK;
  long httpCode = 0;
  std::string body;
  bool tooLarge = false;
  std::string errorText;
};

struct TransferState {
  TransferResult* result = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  if (state->result->body.size() + n > kMaxReplyBytes) {
    state->result->tooLarge = true;
    return 0;
  }
  state->result->body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TransferState*>(user)->cancel->load() ? 1 : 0;
}

// Sets the easy handle up for one GET of `url` with the options' time bounds and proxy.
void SetUpEasy(CURL* curl, const std::string& url, const RUNOCddbOptions& options, TransferState& state,
               char* errorText) {
  static const std::string agent = std::string("RUNO/") + RUNO_VERSION_TEXT;
  const bool viaProxy = !options.proxyHost.empty();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.transferTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  // The user's setting decides: an empty proxy disables any proxy of the environment,
  // and an empty no-proxy list sends every host through the configured one.
  curl_easy_setopt(curl, CURLOPT_PROXY, viaProxy ? options.proxyHost.c_str() : "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  if (viaProxy) {
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (options.proxyPort != 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(options.proxyPort));
    if (!options.proxyUser.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
  }
}

// The server part of an address ("host" or "host:port"), for the messages.
std::string ServerOf(const std::string& url) {
  std::size_t begin = url.find("://");
  begin = begin == std::string::npos ? 0 : begin + 3;
  const std::size_t end = url.find_first_of("/?#", begin);
  const std::string server = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  const std::size_t at = server.rfind('@');  // never show credentials written into the address
  return at == std::string::npos ? server : server.substr(at + 1);
}

// Turns a failed transfer or an HTTP status other than 200 into the CComError that says
// what went wrong; returns when the transfer brought a reply. The text says in Japanese
// what happened and what to check; libcurl's own short text for the code follows on a line
// of its own, in parentheses, for whoever has to look further.
void ThrowTransferError(const TransferResult& result, const std::string& url, const RUNOCddbOptions& options) {
  const bool viaProxy = !options.proxyHost.empty();
  const std::string detail = std::string("\n(") + curl_easy_strerror(result.rc) + ")";
  const std::string server = "CDDB サーバ " + ServerOf(url);
  const std::string proxyName = options.proxyHost + ":" + std::to_string(options.proxyPort);
  switch (result.rc) {
    case CURLE_OK:
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      throw CComError(RUNO_E_ABORT, "CDDB サーバとの通信が取り消されました。");
    case CURLE_OPERATION_TIMEDOUT:
      throw CComError(RUNO_E_CDDB_TIMEOUT,
                      server + " が時間内に応答しませんでした。しばらくしてからもう一度取得してください。" + detail);
    case CURLE_COULDNT_RESOLVE_PROXY:
      throw CComError(RUNO_E_CDDB_PROXY, "プロキシ サーバ " + options.proxyHost +
                                             " が見つかりません。オプションのプロキシ情報を確認してください。" +
                                             detail);
    case CURLE_COULDNT_RESOLVE_HOST:
      throw CComError(RUNO_E_CDDB_CONNECT,
                      server + " が見つかりません。サーバのアドレスとネットワークの接続を確認してください。" + detail);
    case CURLE_COULDNT_CONNECT:
      if (viaProxy)
        throw CComError(RUNO_E_CDDB_PROXY, "プロキシ サーバ " + proxyName +
                                               " が接続を拒否しました。オプションのプロキシ情報を確認してください。" +
                                               detail);
      throw CComError(
          RUNO_E_CDDB_CONNECT,
          server + " に接続できません。サーバが止まっているか、ネットワークにつながっていません。" + detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      throw CComError(RUNO_E_CDDB_CONFIG, "CDDB サーバのアドレス " + url.substr(0, url.find('?')) +
                                              " が正しくありません。オプションの CDDB サーバを確認してください。" +
                                              detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      throw CComError(RUNO_E_CDDB_CONNECT,
                      server + " と暗号化された接続を確立できません。サーバの証明書を確認できませんでした。" + detail);
    case CURLE_WRITE_ERROR:
      if (result.tooLarge) throw CComError(RUNO_E_CDDB_REPLY, server + " の応答が大きすぎます。");
      [[fallthrough]];
    default:
      if (result.rc == CURLE_PARTIAL_FILE || result.rc == CURLE_GOT_NOTHING || result.rc == CURLE_RECV_ERROR ||
          result.rc == CURLE_SEND_ERROR)
        throw CComError(RUNO_E_CDDB_REPLY, server + " の応答が途中で切れました。もう一度取得してください。" + detail);
      throw CComError(RUNO_E_CDDB_CONNECT, server + " と通信できません。" + detail);
  }
  if (result.httpCode == 407)
    throw CComError(RUNO_E_CDDB_PROXY,
                    "プロキシ サーバ " + proxyName +
                        " が認証を拒否しました (HTTP 407)。\nオプションのユーザ名とパスワードを確認してください。");
  if (result.httpCode != 200) {
    if (viaProxy)
      throw CComError(RUNO_E_CDDB_PROXY,
                      "プロキシ サーバ経由の要求が失敗しました (HTTP " + std::to_string(result.httpCode) + ")。");
    throw CComError(RUNO_E_CDDB_SERVER,
                    server + " への要求が失敗しました (HTTP " + std::to_string(result.httpCode) + ")。");
  }
}

// One GET of `url` on the calling thread, through a multi handle: `publish` is told the
// handle while the transfer runs, so that a cancel from another thread can wake the wait
// for the socket at once instead of at libcurl's next progress call.
TransferResult Transfer(const std::string& url, const RUNOCddbOptions& options, const std::atomic<bool>& cancel,
                        const std::function<void(CURLM*)>& publish) {
  TransferResult result;
  char errorText[CURL_ERROR_SIZE] = {};
  TransferState state{&result, &cancel};
  const CurlEasyPtr easy(curl_easy_init());
  const CurlMultiPtr multi(curl_multi_init());
  if (!easy || !multi) {
    result.rc = CURLE_FAILED_INIT;
    return result;
  }
  SetUpEasy(easy.get(), url, options, state, errorText);
  if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
    result.rc = CURLE_FAILED_INIT;
    return result;
  }
  // Until the handles go, on every way out: the easy handle leaves the multi one, and
  // Cancel no longer sees the multi handle.
  struct Registration {
    CURLM* pMulti;
    CURL* pEasy;
    const std::function<void(CURLM*)>& tell;
    ~Registration() {
      tell(nullptr);
      curl_multi_remove_handle(pMulti, pEasy);
    }
  } registration{multi.get(), easy.get(), publish};
  publish(multi.get());
  result.rc = CURLE_FAILED_INIT;
  int running = 1;
  bool done = false;
  while (!done) {
    if (cancel.load()) {
      result.rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
        result.rc = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) break;
  }
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.httpCode);
  result.errorText = errorText;
  return result;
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
  if (m_info.user.find('@') == std::string::npos)
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバに送る電子メール アドレスが設定されていません。\n"
                    "オプションの「CD データベース」に有効な電子メール アドレスを設定してください。");
}

std::string CRUNOCddbControl::Request(const std::string& command) {
  CheckHello();
  const std::string url = RUNOCddbRequestUrl(m_info, command);
  TransferResult result;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      result = Transfer(url, m_options, m_bCancel, [this](CURLM* multi) {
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
  ThrowTransferError(result, url, m_options);
  return std::move(result.body);
}

void CRUNOCddbControl::Cancel() {
  m_bCancel.store(true);
  const std::lock_guard<std::mutex> lock(m_transferMutex);
  if (m_pTransfer) curl_multi_wakeup(m_pTransfer);
}

void CRUNOCddbControl::ThrowServerError(const RUNOCddbReply& reply) const {
  const std::string status = RUNOCddbServerText(reply.status);
  if (reply.code == 409 || reply.code == 431 || (reply.code == 500 && ContainsNoCase(status, "developer email")))
    throw CComError(RUNO_E_CDDB_HELLO,
                    "CDDB サーバがクライアントの電子メール アドレスを受け付けませんでした: " + status +
                        "\nオプションの「CD データベース」に有効な電子メール アドレスを設定してください。");
  throw CComError(RUNO_E_CDDB_SERVER, "CDDB サーバがエラーを返しました: " + status);
}

CRUNOCddbDiscPtr CRUNOCddbControl::ReadEntry(const std::string& category, const std::string& discid) {
  if (!CRUNOCddbCache::IsValidCategory(category) || !CRUNOCddbCache::IsValidDiscId(discid))
    throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: カテゴリ " + RUNOCddbServerText(category) +
                                           ", ディスク ID " + RUNOCddbServerText(discid));
  const CRUNOCddbCache cache(m_options.cacheFolder);
  if (auto entry = cache.Read(category, discid))
    return std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(*entry, category, discid));
  const RUNOCddbReply reply = RUNOParseCddbReply(Request("cddb read " + category + " " + discid));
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
      m_pMatchDisc = std::move(disc);
      return matchExact;
    }
    case 210:
    case 211: {
      if (!reply.terminated) throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が途中で切れました。");
      auto discs = std::make_shared<CRUNOCddbDiscs>();
      for (const std::string& line : reply.lines) discs->m_discs.push_back(matchLine(line));
      if (discs->m_discs.empty()) return matchNone;
      // The choice shows each candidate's own genre and year, which only the entry holds:
      // every entry is read now (the cache keeps it, so taking one later costs nothing).
      for (CRUNOCddbDiscPtr& disc : discs->m_discs) {
        try {
          auto full = ReadEntry(disc->m_strCategory, disc->m_strDiscId);
          full->m_strToc = disc->m_strToc;
          disc = std::move(full);
        } catch (const CComError& e) {
          // A cancel ends the look-up. An entry that cannot be read stays on offer with
          // its query line; choosing it reads it again and reports that failure.
          if (e.Error() == RUNO_E_ABORT) throw;
        }
        disc->m_bFuzzy = reply.code == 211;
      }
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

const CRUNOCddbList& CRUNOCddbControl::GetGenreList(int) { return CRUNOCddbList::Genres(); }
const CRUNOCddbList& CRUNOCddbControl::GetLanguageList(int) { return CRUNOCddbList::Languages(); }
