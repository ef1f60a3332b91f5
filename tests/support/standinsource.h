#pragma once

#include <string>
#include <vector>

#include "lookup/irunolookupsource.h"

// A source of the tests' own, registered beside the program's: it knows every disc, offering
// two candidates read from no network, and asks the context for nothing but a progress line.
// Whatever lists the sources through the registry lists it too.
class CStandInSource final : public IRUNOLookupSource {
 public:
  static constexpr const char* kName = "standin";
  static constexpr const char* kTitle = "代役ソース";

  const char* Name() const override { return kName; }
  const char* Title() const override { return kTitle; }
  std::string OptionText() const override { return std::string(kTitle) + " (テスト用)"; }
  bool NeedsNetwork() const override { return false; }
  // Two candidates: "Stand-in One" (exact) and "Stand-in Two" (close), each with the TOC's
  // track count of titles.
  std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) override;
  // The chosen candidate with its first track titled "Completed", so a test sees the
  // completion ran.
  CRUNOCddbDiscPtr Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) override;
};

// Registers a CStandInSource for the life of the object.
class CRegisteredStandIn final {
 public:
  CRegisteredStandIn();
  CRegisteredStandIn(const CRegisteredStandIn&) = delete;
  CRegisteredStandIn& operator=(const CRegisteredStandIn&) = delete;
  ~CRegisteredStandIn();
};
