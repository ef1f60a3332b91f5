#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lookup/irunocddbcontrol.h"

// One HTTP GET (or POST) with libcurl for the look-up's services, cancellable from another
// thread.

// What one exchange gave: libcurl's result code (CURLcode), the HTTP status and the body.
struct RUNOHttpResult {
  int curlCode = 0;
  long httpCode = 0;
  std::string body;
  bool tooLarge = false;         // the body passed the request's limit; the transfer was ended
  bool aborted = false;          // ended by a cancel
  std::string errorText;         // libcurl's own words, English
  long retryAfter = -1;          // the Retry-After header in seconds, -1 when absent
  bool redirectRefused = false;  // an https-only request was sent on to an address that is not https
};

struct RUNOHttpRequest {
  std::string url;
  std::string userAgent;
  std::string accept;  // empty = no Accept header
  std::size_t maxBytes = 1u << 20;
  // Only https, for the address and every redirect; redirects are followed up to this many
  // hops (0: a redirect is the reply).
  bool httpsOnly = false;
  long maxRedirects = 0;
  // More request headers ("Name: value"), and the body that makes the request a POST.
  std::vector<std::string> headers = {};
  std::optional<std::string> postBody = std::nullopt;
  // A bound on the whole transfer shorter than the options' (what is left of a look-up's
  // deadline); 0 = the options' bound alone.
  long timeoutMs = 0;
};

// The GET (the POST when the request has a body) on the calling thread with the options' time bounds and proxy.
// `publish` is told the transfer's libcurl multi handle (CURLM*) while it runs, and null after: a cancel from another
// thread sets `cancel` and wakes the handle with curl_multi_wakeup.
RUNOHttpResult RUNOHttpGet(const RUNOHttpRequest& request, const RUNOCddbOptions& options,
                           const std::atomic<bool>& cancel, const std::function<void(void*)>& publish);

// Throws the CComError that says what went wrong for a transfer of `url` that failed or whose
// status is not 200; `service` names the server in the message ("CDDB", "MusicBrainz"). The
// text says in Japanese what happened and what to check; libcurl's own short text for the
// code follows on a line of its own, in parentheses. Returns when the transfer brought a 200
// reply.
void RUNOThrowHttpError(const RUNOHttpResult& result, const RUNOCddbOptions& options, const std::string& service,
                        const std::string& url);
