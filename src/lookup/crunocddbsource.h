#pragma once

#include <string>

#include "lookup/irunolookupsource.h"

struct RUNOCddbReply;

// The CDDB service through cddb.cgi at protocol level 6: "cddb query" for the candidates,
// each candidate's entry read at once ("cddb read") for the facts the choice shows and kept
// in the cache with the server's order. Without the user's e-mail address it is not asked.
class CRUNOCddbSource final : public IRUNOLookupSource {
 public:
  static constexpr const char* kName = "cddb";

  const char* Name() const override { return kName; }
  const char* Title() const override { return "CDDB"; }
  std::string OptionText() const override;
  bool NeedsNetwork() const override { return true; }
  bool NeedsEmail() const override { return true; }
  std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) override;
  CRUNOCddbDiscPtr Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) override;

  // A candidate named by its category and disc id read in full, from the cache or the server,
  // and remembered for its table of contents; a disc without them as it is. The cache's
  // entries are completed the same way.
  static CRUNOCddbDiscPtr CompleteEntry(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context);
  // True when the context knows a hello address (the user's, else the installation data's).
  static bool HasEmail(const IRUNOLookupContext& context);
};
