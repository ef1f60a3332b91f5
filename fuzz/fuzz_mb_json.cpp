// Fuzzes the mapping of a MusicBrainz reply onto candidate discs: any input is refused as
// no reply, or gives candidates that each carry the look-up's disc id and one title per
// track of its table of contents.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disc/crunocddbtoc.h"
#include "lookup/crunomusicbrainz.h"
#include "runofuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 15000 30000 45000");
  static const std::string discid = "ohhlX44vA82K1SAvWfO52oJ_ZxQ-";
  const auto discs = RUNOMusicBrainz::ParseReply(input, discid, toc);
  if (!discs) return 0;
  for (const CRUNOCddbDiscPtr& disc : *discs) {
    RUNO_FUZZ_CHECK(disc);
    RUNO_FUZZ_CHECK(disc->m_strDiscId == discid && disc->GetTrackCount() == toc.GetTrackCount());
    RUNO_FUZZ_CHECK(disc->m_source == "mb" && disc->m_match != RUNOLookupMatch::cdtext);
    RUNO_FUZZ_CHECK(disc->m_strYear.empty() || disc->m_strYear.size() == 4);
  }
  return 0;
}
