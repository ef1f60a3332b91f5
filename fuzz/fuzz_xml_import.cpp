// Fuzzes the XML import: any input either fails as a whole, adding nothing, or adds records
// that export and import back to the same subtree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunoxml.h"
#include "io/crunoarchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CRUNOArtist target;
  target.SetName("CD");
  try {
    RUNOXml::ImportBytes(target, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const CRUNOXmlError&) {
    if (target.GetSubArtistCount() != 0 || target.GetDiscCount() != 0) std::abort();
    return 0;
  }
  // What was read survives an export and a second import unchanged (as a catalogue file).
  CRUNOStringSink sink;
  RUNOXml::WriteArtist(target, sink);
  CRUNOArtist again;
  RUNOXml::ImportBytes(again, sink.Data());
  auto pos = again.GetFirstSubArtistPosition();
  if (!pos) std::abort();
  CRUNOArtist* copy = again.GetNext(pos);
  copy->SetName("CD");
  if (RUNOCatalogueFile::Store(*copy) != RUNOCatalogueFile::Store(target)) std::abort();
  return 0;
}
