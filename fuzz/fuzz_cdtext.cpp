// Fuzzes the reading of a disc's own text: any input read as CD-Text packs, and as a cue
// sheet, gives blocks of at most 99 tracks without crashing, and the disc made of it fits
// the table of contents.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disc/crunocddbtoc.h"
#include "disc/crunocdtext.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunocdtextsource.h"
#include "runofuzzcheck.h"

namespace {

void Check(const RUNOCdText& text, const CRUNOCddbToc& toc) {
  for (const RUNOCdText::Block& block : text.blocks)
    RUNO_FUZZ_CHECK(block.trackTitles.size() <= 99 && block.trackPerformers.size() <= 99);
  const auto disc = CRUNOCdTextSource::DiscOf(text, toc);
  RUNO_FUZZ_CHECK(!disc || disc->GetTrackCount() == toc.GetTrackCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 2400 5400 9150");
  Check(RUNOCdTextReader::DecodePacks(input), toc);
  // No CD-Text file is read from a folder that does not exist.
  Check(RUNOCdTextReader::ReadCueSheet(input, "/nonexistent"), toc);
  (void)RUNOCdTextReader::RecodeLatin1Text(input);
  return 0;
}
