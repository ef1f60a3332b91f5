// Fuzzes the readings of names that come from outside (the lookups, imported files): any
// bytes give a reading, a romaji folding and a sort key without crashing; what comes out is
// UTF-8, a reading holds no hiragana, the folding holds no capital and no space, and a name
// is always found by its own text. The same bytes read as a readings cache are refused or
// give a cache that stores and reads back as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadingcache.h"
#include "catalogue/crunoreadingorder.h"
#include "catalogue/crunoromaji.h"
#include "io/crunocodec.h"
#include "runofuzzcheck.h"

namespace {

bool HoldsHiragana(std::string_view utf8) {
  while (!utf8.empty()) {
    std::uint32_t cp = 0;
    const std::size_t length = RUNOCodec::DecodeUtf8(utf8, cp);
    if (length == 0) return false;  // not UTF-8 at all: checked apart
    if (cp >= 0x3041 && cp <= 0x3096) return true;
    utf8.remove_prefix(length);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Names are short; a long input only slows the search down.
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static CRUNOReadingDeriver deriver;
  static CRUNORomaji romaji;
  static const CRUNOReadingCollator collator;

  const std::string reading = deriver.Derive(input);
  RUNO_FUZZ_CHECK(RUNOCodec::IsValidUtf8(reading));
  RUNO_FUZZ_CHECK(!HoldsHiragana(reading));

  const std::string folded = romaji.Fold(input);
  RUNO_FUZZ_CHECK(RUNOCodec::IsValidUtf8(folded));
  RUNO_FUZZ_CHECK(folded.find_first_of(" ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
  RUNO_FUZZ_CHECK(RUNOCodec::IsValidUtf8(romaji.Romaji(reading)));

  const CRUNONameForms forms = RUNONameMatch::Forms(romaji, input, reading);
  if (!forms.strText.empty()) {
    RUNO_FUZZ_CHECK(CRUNONameMatcher(romaji, input).Match(forms) == RUNONameMatch::Form::text);
  }

  RUNO_FUZZ_CHECK(collator.Compare(reading, reading) == 0);
  RUNO_FUZZ_CHECK(collator.SortKey(reading) == collator.SortKey(reading));

  CRUNOReadingCache cache;
  if (cache.Load(input, "v")) {
    CRUNOReadingCache again;
    RUNO_FUZZ_CHECK(again.Load(cache.Store("v"), "v"));
    RUNO_FUZZ_CHECK(again.Count() == cache.Count());
  } else {
    RUNO_FUZZ_CHECK(cache.Empty());
  }
  return 0;
}
