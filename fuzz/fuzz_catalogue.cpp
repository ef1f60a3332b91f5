// Fuzzes the catalogue reader: any input is either a format error or a catalogue that
// stores and loads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "catalogue/crunocataloguefile.h"
#include "runofuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<CRUNOArtist> root;
  try {
    root = RUNOCatalogueFile::Load(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const CRUNOFormatError&) {
    return 0;
  }
  const std::string once = RUNOCatalogueFile::Store(*root);
  const std::string twice = RUNOCatalogueFile::Store(*RUNOCatalogueFile::Load(once));
  RUNO_FUZZ_CHECK(once == twice);
  return 0;
}
