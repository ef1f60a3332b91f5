#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/crunohttp.h"

// The Cover Art Archive: the front cover of a MusicBrainz release, over https only.
namespace RUNOCoverArt {

// The largest cover taken; the transfer ends as soon as a reply passes it.
inline constexpr std::size_t kMaxCoverBytes = 10u << 20;
// The archive answers with a redirect to where the image is kept; a few hops are followed.
inline constexpr long kMaxRedirects = 5;

// True for a MusicBrainz id: 36 characters, hex digits in groups of 8-4-4-4-12 split by '-'.
bool IsReleaseId(std::string_view id);
// "<server>/release/<id>/front-500"; no slash at the server's end needed. The id must be a
// release id.
std::string FrontUrl(const std::string& server, const std::string& releaseId);

using Fetcher = std::function<RUNOHttpResult(const RUNOHttpRequest&)>;
// Asks the archive at `server` for the release's front cover through `fetch`: the image's
// bytes, or none when the archive has no cover (404). Throws CComError for a release id that
// is none, a failed transfer, another status, an oversized reply, one that is no image or one
// whose header declares more pixels than a cover may have (RUNO_E_ABORT when cancelled).
std::optional<std::string> FetchFront(const Fetcher& fetch, const std::string& server, const std::string& releaseId,
                                      const std::string& userAgent, const RUNOCddbOptions& options);

}  // namespace RUNOCoverArt
