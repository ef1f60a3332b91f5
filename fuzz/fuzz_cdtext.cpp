// Fuzzes the reading of a disc's own text: any input read as CD-Text packs, and as a cue
// sheet, gives blocks of at most 99 tracks without crashing, and the disc made of it fits
// the table of contents.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "disc/crunocddbtoc.h"
#include "disc/crunocdtext.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunocdtextsource.h"

namespace {

void Check(const RUNOCdText& text, const CRUNOCddbToc& toc) {
  for (const RUNOCdText::Block& block : text.blocks)
    if (block.trackTitles.size() > 99 || block.trackPerformers.size() > 99) std::abort();
  const auto disc = CRUNOCdTextSource::DiscOf(text, toc);
  if (disc && disc->GetTrackCount() != toc.GetTrackCount()) std::abort();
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
