#pragma once

#include "lookup/irunolookupsource.h"

// The local cache: the CDDB entries read before (freedb layout) and the MusicBrainz replies
// kept by earlier look-ups of the same disc. Asked without the network; the options page
// does not list it, since the look-up asks it always, just before the first network source.
class CRUNOCacheSource final : public IRUNOLookupSource {
 public:
  static constexpr const char* kName = "cache";

  const char* Name() const override { return kName; }
  const char* Title() const override { return "キャッシュ"; }
  bool NeedsNetwork() const override { return false; }
  bool IsUserChosen() const override { return false; }
  std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) override;
  // A CDDB entry as CRUNOCddbSource completes it; a kept MusicBrainz release as it is.
  CRUNOCddbDiscPtr Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) override;
};
