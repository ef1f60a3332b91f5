// Fuzzes the XML import: any input either fails as a whole, adding nothing, or adds records
// that export and import back to the same subtree. Read in pieces on several threads, it
// gives the same records or the same error as read whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunoxml.h"
#include "io/crunobytestream.h"
#include "runofuzzcheck.h"

namespace {

// The records read, as catalogue bytes, or the error's text.
std::string Outcome(std::string_view xml, const RUNOXml::ImportSplit& split) {
  CRUNOArtist target;
  target.SetName("CD");
  try {
    RUNOXml::ImportBytes(target, xml, split);
  } catch (const CRUNOXmlError& error) {
    return std::string("error ") + error.what();
  }
  return RUNOCatalogueFile::Store(target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  RUNO_FUZZ_CHECK(Outcome(xml, {0, 1}) == Outcome(xml, {0, 3}));
  CRUNOArtist target;
  target.SetName("CD");
  try {
    RUNOXml::ImportBytes(target, xml, {0, 1});
  } catch (const CRUNOXmlError&) {
    RUNO_FUZZ_CHECK(target.GetSubArtistCount() == 0 && target.GetDiscCount() == 0);
    return 0;
  }
  // What was read survives an export and a second import unchanged (as a catalogue file).
  CRUNOStringSink sink;
  RUNOXml::WriteArtist(target, sink);
  CRUNOArtist again;
  RUNOXml::ImportBytes(again, sink.Data());
  auto pos = again.GetFirstSubArtistPosition();
  RUNO_FUZZ_CHECK(pos);
  CRUNOArtist* copy = again.GetNext(pos);
  copy->SetName("CD");
  RUNO_FUZZ_CHECK(RUNOCatalogueFile::Store(*copy) == RUNOCatalogueFile::Store(target));
  return 0;
}
