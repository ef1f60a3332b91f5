/*
 * Fetches the front cover of a release through a function the caller supplies, and checks the
 * bytes before returning them. The release id is tested before it becomes part of the address. The
 * reply then passes in order the test for a missing cover, the general HTTP check, the image type
 * and the pixel count.
 */
#include "lookup/crunocoverart.h"

#include "catalogue/crunocoverstore.h"
#include "disc/ccomerror.h"

namespace {

constexpr const char* kService = "Cover Art Archive";

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

namespace RUNOCoverArt {

bool IsReleaseId(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 put the dashes at 8, 13, 18 and 23, and 24 + 12 gives the 36
    // characters.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !IsHex(id[i])) return false;
  }
  return true;
}

std::string FrontUrl(const std::string& server, const std::string& releaseId) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/release/" + releaseId + "/front-500";
}

std::optional<std::string> FetchFront(const Fetcher& fetch, const std::string& server, const std::string& releaseId,
                                      const std::string& userAgent, const RUNOCddbOptions& options) {
  // The id goes into the address: nothing but an id's characters may reach it.
  if (!IsReleaseId(releaseId))
    throw CComError(RUNO_E_CDDB_REPLY, "MusicBrainz のリリース ID が正しくないため、カバーを取得できません。");
  RUNOHttpRequest request;
  request.url = FrontUrl(server, releaseId);
  request.userAgent = userAgent;
  request.accept = "image/*";
  request.maxBytes = kMaxCoverBytes;
  // Holds for redirects too, so no hop may lead to plain http.
  request.httpsOnly = true;
  request.maxRedirects = kMaxRedirects;
  RUNOHttpResult result = fetch(request);
  // No cover for the release: not a failure.
  if (result.curlCode == 0 && !result.redirectRefused && result.httpCode == 404) return std::nullopt;
  // Must follow the 404 test, because it throws for every status but 200.
  RUNOThrowHttpError(result, options, kService, request.url);
  // The bytes themselves decide, not a content type the server names.
  if (!CRUNOCoverStore::ImageType(result.body))
    throw CComError(RUNO_E_CDDB_REPLY, std::string(kService) + " の応答は画像ではありませんでした。");
  // Refused on the sides its header declares, before anything decodes it.
  if (CRUNOCoverStore::HasTooManyPixels(result.body))
    throw CComError(RUNO_E_CDDB_REPLY,
                    CRUNOCoverStore::TooManyPixelsText(result.body, std::string(kService) + " のカバー"));
  return std::move(result.body);
}

}  // namespace RUNOCoverArt
