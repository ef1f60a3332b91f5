#pragma once

#include "lookup/irunolookupsource.h"

// The MusicBrainz web service: the releases with a medium of the disc's id, else (unknown id)
// of its table of contents; every reply used is kept for the cache. Releases come whole. A
// request with a search is answered by the release search instead, whose candidate is read
// in full by its release id when it is chosen.
class CRUNOMbSource final : public IRUNOLookupSource {
 public:
  static constexpr const char* kName = "mb";

  const char* Name() const override { return kName; }
  const char* Title() const override { return "MusicBrainz"; }
  bool NeedsNetwork() const override { return true; }
  bool Searches() const override { return true; }
  std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) override;
  CRUNOCddbDiscPtr Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) override;
};
