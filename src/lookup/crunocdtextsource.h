#pragma once

#include "disc/crunocdtext.h"
#include "lookup/irunolookupsource.h"

// The disc's own text (CD-Text, or a cue sheet's titles), read with the disc: one candidate
// when the disc has any, offered as it was read.
class CRUNOCdTextSource final : public IRUNOLookupSource {
 public:
  static constexpr const char* kName = "cdtext";

  const char* Name() const override { return kName; }
  const char* Title() const override { return "CD-Text"; }
  std::string OptionText() const override;
  bool NeedsNetwork() const override { return false; }
  bool ReadsDisc() const override { return true; }
  std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) override;

  // The disc this source offers for a disc's text and table of contents, from the text's
  // preferred block; null when the text names neither title nor any track.
  static CRUNOCddbDiscPtr DiscOf(const RUNOCdText& text, const CRUNOCddbToc& toc);
};
