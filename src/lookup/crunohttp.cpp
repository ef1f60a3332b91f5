/*
 * Runs one HTTP request through libcurl and turns its outcome into messages for the user.
 * RUNOHttpGet reports a failed transfer in its result, as a curl code, a status and flags;
 * RUNOThrowHttpError maps those to a CComError and has to be called before the body is used as a
 * good reply. The callbacks share one TransferState, which lives on the stack of the running
 * request. While the transfer runs, the caller holds the multi handle through `publish`, and gets
 * null before the handle is freed.
 */
#include "lookup/crunohttp.h"

#include <curl/curl.h>

#include <memory>

#include "disc/ccomerror.h"

namespace {

// Longest wait for the socket between two looks at the cancel flag; a cancel also wakes
// the wait at once, so this only bounds a wake-up that was missed.
constexpr int kPollMs = 200;

// These deleters let each early return give its handles back.
struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;

// Reaches the callbacks as libcurl's user pointer. It owns nothing, so the result and the cancel
// flag have to outlive the transfer.
struct TransferState {
  RUNOHttpResult* result = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::size_t maxBytes = 0;
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  // The limit itself is allowed: with a limit of 100 and 90 bytes held, 10 more are taken and 11
  // are refused whole. Returning 0 for them makes libcurl stop with CURLE_WRITE_ERROR, and
  // `tooLarge` tells this from other write errors.
  if (state->result->body.size() + n > state->maxBytes) {
    state->result->tooLarge = true;
    return 0;
  }
  state->result->body.append(data, n);
  return n;
}

// Keeps the Retry-After header of a 503.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  // Called for each header line of any reply; the status is not looked at here.
  auto* state = static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  // libcurl's data has no terminating null, so the length goes with it.
  const std::string line(data, n);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size()) {
    std::string head = line.substr(0, kName.size());
    // Header names may come in any case.
    for (char& c : head)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (head == kName) {
      // Reads the form in seconds: "Retry-After: 120" gives 120 and stops at the line end. A date
      // begins with a letter, so no digit is found and `retryAfter` keeps its value.
      long seconds = 0;
      bool digits = false;
      for (std::size_t i = kName.size(); i < line.size(); ++i) {
        if (line[i] >= '0' && line[i] <= '9') {
          digits = true;
          // No digit is added from 100000 on, so the value ends at 999999 at most and cannot
          // overflow.
          if (seconds < 100000) seconds = seconds * 10 + (line[i] - '0');
        } else if (digits || (line[i] != ' ' && line[i] != '\t')) {
          break;
        }
      }
      if (digits) state->result->retryAfter = seconds;
    }
  }
  // The full count even for a header of no interest: another number would end the transfer.
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A value other than 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, the code the request
  // loop also sets for a cancel.
  return static_cast<TransferState*>(user)->cancel->load() ? 1 : 0;
}

// Sets the easy handle up for one GET of `url` with the options' time bounds and proxy.
void SetUpEasy(CURL* curl, const RUNOHttpRequest& request, const RUNOCddbOptions& options, TransferState& state,
               char* errorText, curl_slist* headers) {
  const bool viaProxy = !options.proxyHost.empty();
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  if (request.postBody) {
    // The size is given apart because a body may hold null bytes. libcurl does not copy the data,
    // so the request must stay alive during the transfer; setting the body also turns the GET into
    // a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postBody->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.postBody->data());
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
  // Otherwise libcurl follows no redirect and the 3xx status itself comes back.
  if (request.maxRedirects > 0) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    // A hop to a protocol not listed ends with CURLE_UNSUPPORTED_PROTOCOL, from which RUNOHttpGet
    // sets `redirectRefused`.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
  }
  // The certificates to trust: the installation's own file when it names one, else the
  // system's store.
  if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  // Keeps libcurl from using signals for its timeouts, which do not go well with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  // The shorter of the two limits, where 0 or less in the request means it sets none: 5000 against
  // 30000 gives 5000, and 0 against 30000 gives 30000.
  const long timeoutMs =
      request.timeoutMs > 0 && (options.transferTimeoutMs <= 0 || request.timeoutMs < options.transferTimeoutMs)
          ? request.timeoutMs
          : options.transferTimeoutMs;
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  // libcurl writes into the caller's buffer, which has to live as long as the handle.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  // Progress calls are off by default; without this OnProgress would not run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  // The user's setting decides: an empty proxy disables any proxy of the environment,
  // and an empty no-proxy list sends every host through the configured one.
  curl_easy_setopt(curl, CURLOPT_PROXY, viaProxy ? options.proxyHost.c_str() : "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  if (viaProxy) {
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // Port 0 leaves the choice to the host text or to libcurl's default.
    if (options.proxyPort != 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(options.proxyPort));
    if (!options.proxyUser.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
      // Lets libcurl pick a method from those the proxy offers.
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
  }
}

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

namespace {

bool IsHttps(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  // The scheme alone is not enough; at least one character has to follow.
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
    if (c != kScheme[i]) return false;
  }
  return true;
}

// The server part of an address ("host" or "host:port"), for the messages.
std::string ServerOf(const std::string& url) {
  std::size_t begin = url.find("://");
  begin = begin == std::string::npos ? 0 : begin + 3;
  // "me@host:80/a?b" is cut to "me@host:80" here and shown as "host:80". Without a scheme the
  // search begins at 0.
  const std::size_t end = url.find_first_of("/?#", begin);
  const std::string server = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  const std::size_t at = server.rfind('@');  // never show credentials written into the address
  return at == std::string::npos ? server : server.substr(at + 1);
}

}  // namespace

// Returns only for a finished transfer with status 200; everything else throws. A caller that
// treats another status as normal, such as 404, has to test for it first.
void RUNOThrowHttpError(const RUNOHttpResult& result, const RUNOCddbOptions& options, const std::string& service,
                        const std::string& url) {
  const bool viaProxy = !options.proxyHost.empty();
  const auto code = static_cast<CURLcode>(result.curlCode);
  const std::string detail = std::string("\n(") + curl_easy_strerror(code) + ")";
  const std::string server = service + " サーバ " + ServerOf(url);
  const std::string proxyName = options.proxyHost + ":" + std::to_string(options.proxyPort);
  // Comes before the switch because a refused redirect carries the same curl code as an address
  // with a wrong protocol, which would blame the configured address.
  if (result.redirectRefused)
    throw CComError(RUNO_E_CDDB_SERVER,
                    server + " が暗号化されていないアドレスへ転送しようとしたため、取得を中止しました。");
  switch (code) {
    // Only this case goes on to the HTTP status below.
    case CURLE_OK:
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      throw CComError(RUNO_E_CDDB_SERVER, server + " の転送が多すぎるため、取得を中止しました。" + detail);
    // Its own error code, so that callers can tell a cancel from a failure.
    case CURLE_ABORTED_BY_CALLBACK:
      throw CComError(RUNO_E_ABORT, service + " サーバとの通信が取り消されました。");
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
      // With a proxy set, the connection that failed is the one to the proxy.
      if (viaProxy)
        throw CComError(RUNO_E_CDDB_PROXY, "プロキシ サーバ " + proxyName +
                                               " が接続を拒否しました。オプションのプロキシ情報を確認してください。" +
                                               detail);
      throw CComError(
          RUNO_E_CDDB_CONNECT,
          server + " に接続できません。サーバが止まっているか、ネットワークにつながっていません。" + detail);
    // The address is shown up to its '?', which keeps the query, and with it the user's hello
    // address, out of the message.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      // Only the CDDB server is an option; the other services' addresses come from the
      // installation data alone.
      throw CComError(RUNO_E_CDDB_CONFIG, service + " サーバのアドレス " + url.substr(0, url.find('?')) +
                                              " が正しくありません。" +
                                              (service == "CDDB" ? "オプションの CDDB サーバを確認してください。"
                                                                 : "インストール データ (cddb.ini) の " + service +
                                                                       " サーバのアドレスを確認してください。") +
                                              detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      throw CComError(RUNO_E_CDDB_CONNECT,
                      server + " と暗号化された接続を確立できません。サーバの証明書を確認できませんでした。" + detail);
    case CURLE_WRITE_ERROR:
      // Without the flag the write error falls through to the general message.
      if (result.tooLarge) throw CComError(RUNO_E_CDDB_REPLY, server + " の応答が大きすぎます。");
      [[fallthrough]];
    default:
      // These codes mean that an exchange broke off, so the advice is to try again.
      if (code == CURLE_PARTIAL_FILE || code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR ||
          code == CURLE_SEND_ERROR)
        throw CComError(RUNO_E_CDDB_REPLY, server + " の応答が途中で切れました。もう一度取得してください。" + detail);
      throw CComError(RUNO_E_CDDB_CONNECT, server + " と通信できません。" + detail);
  }
  // Tested apart from the other statuses because 407 is the proxy's request for a log-in.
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

// The GET goes through a multi handle so that a cancel from another thread can wake the
// wait for the socket at once instead of at libcurl's next progress call.
RUNOHttpResult RUNOHttpGet(const RUNOHttpRequest& request, const RUNOCddbOptions& options,
                           const std::atomic<bool>& cancel, const std::function<void(void*)>& publish) {
  RUNOHttpResult result;
  // An https-only request for another address is refused before anything is sent.
  if (request.httpsOnly && !IsHttps(request.url)) {
    // Returns before `redirectRefused` is set, so this is reported as a wrong address and not as a
    // redirect.
    result.curlCode = CURLE_UNSUPPORTED_PROTOCOL;
    return result;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  TransferState state{&result, &cancel, request.maxBytes};
  std::unique_ptr<curl_slist, CurlListDeleter> headers;
  std::vector<std::string> lines = request.headers;
  if (!request.accept.empty()) lines.push_back("Accept: " + request.accept);
  // A body goes at once, without waiting for a "100 Continue" that small servers never send.
  if (request.postBody) lines.emplace_back("Expect:");
  for (const std::string& line : lines) {
    // Null means that the append failed; the old list is then untouched and still freed by
    // `headers`.
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (!longer) {
      result.curlCode = CURLE_OUT_OF_MEMORY;
      return result;
    }
    // Appending to a list returns the same head, so reset without this release would free the list
    // just extended.
    headers.release();
    headers.reset(longer);
  }
  // Destruction runs backwards: registration, multi handle, easy handle, then the header list and
  // the error buffer the easy handle points to. Keep this order of declarations.
  const CurlEasyPtr easy(curl_easy_init());
  const CurlMultiPtr multi(curl_multi_init());
  if (!easy || !multi) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  SetUpEasy(easy.get(), request, options, state, errorText, headers.get());
  // A failure here returns before the registration exists, so `publish` is not called at all.
  if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  // Until the handles go, on every way out: the easy handle leaves the multi one, and
  // Cancel no longer sees the multi handle.
  struct Registration {
    CURLM* pMulti;
    CURL* pEasy;
    const std::function<void(void*)>& tell;
    ~Registration() {
      // Taken back first, so that no other thread is given a handle that is about to go.
      tell(nullptr);
      curl_multi_remove_handle(pMulti, pEasy);
    }
  } registration{multi.get(), easy.get(), publish};
  // `publish` must hold a function, as it is called here and again on the way out. Publishing
  // before the first look at the flag leaves no gap: an earlier cancel is seen by the flag, a
  // later one can wake the wait.
  publish(multi.get());
  // Stands until libcurl reports a result, so that leaving the loop through a failed multi call
  // does not look like success.
  result.curlCode = CURLE_FAILED_INIT;
  int running = 1;
  bool done = false;
  while (!done) {
    if (cancel.load()) {
      result.curlCode = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Does what can be done without waiting; the waiting is left to the poll below.
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    int queued = 0;
    // The transfer's own result comes in this message; the return value above speaks only for the
    // multi handle.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
        result.curlCode = message->data.result;
        done = true;
      }
    }
    // Nothing running and no message leaves the preset failure in place.
    if (done || running == 0) break;
    if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) break;
  }
  // Stays 0 when no response arrived.
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.httpCode);
  result.errorText = errorText;
  // Covers both ways a cancel is noticed, the flag in the loop and the progress callback.
  result.aborted = result.curlCode == CURLE_ABORTED_BY_CALLBACK;
  // The address itself is https, so a protocol refused on the way is a redirect's.
  result.redirectRefused = request.httpsOnly && result.curlCode == CURLE_UNSUPPORTED_PROTOCOL;
  return result;
}
