#include "catalogue/crunoreadingorder.h"

#include <unicode/ucol.h>

#include <cstdint>
#include <stdexcept>

#include "catalogue/crunounicode.h"

struct CRUNOReadingCollator::Collator {
  UCollator* pCollator = nullptr;
  ~Collator() {
    if (pCollator) ucol_close(pCollator);
  }
};

CRUNOReadingCollator::CRUNOReadingCollator() : m_pCollator(std::make_unique<Collator>()) {
  UErrorCode error = U_ZERO_ERROR;
  m_pCollator->pCollator = ucol_open("ja", &error);
  // A fallback to the root collation would sort the kana, but not as Japanese does.
  if (U_FAILURE(error) || error == U_USING_DEFAULT_WARNING) {
    throw std::runtime_error(std::string("ICU has no Japanese collation: ") + u_errorName(error));
  }
  // At the fourth level the Japanese collation puts hiragana before katakana, so two
  // readings that differ only in the script still have one order.
  ucol_setStrength(m_pCollator->pCollator, UCOL_QUATERNARY);
}

CRUNOReadingCollator::~CRUNOReadingCollator() = default;

std::string CRUNOReadingCollator::SortKey(std::string_view reading) const {
  const std::u16string text = RUNOUnicode::ToUtf16(reading);
  const auto* chars = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // Most keys fit in a few times the text's length; a longer one is made again in its size.
  std::string key(text.size() * 4 + 16, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(key.data());
  std::int32_t size =
      ucol_getSortKey(m_pCollator->pCollator, chars, length, bytes, static_cast<std::int32_t>(key.size()));
  if (size > static_cast<std::int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(size));
    bytes = reinterpret_cast<std::uint8_t*>(key.data());
    size = ucol_getSortKey(m_pCollator->pCollator, chars, length, bytes, size);
  }
  // The key ends in a zero byte, left out so that keys compare by their contents alone.
  key.resize(size > 0 ? static_cast<std::size_t>(size) - 1 : 0);
  return key;
}

int CRUNOReadingCollator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode error = U_ZERO_ERROR;
  const UCollationResult result =
      ucol_strcollUTF8(m_pCollator->pCollator, a.data(), static_cast<std::int32_t>(a.size()), b.data(),
                       static_cast<std::int32_t>(b.size()), &error);
  if (U_FAILURE(error)) return a.compare(b);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}
