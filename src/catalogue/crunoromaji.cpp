/*
 * Turns names and readings into romaji and into folded keys, and finds a search text as a
 * substring of those keys. A text is prepared first (normalized, hiragana as katakana, case
 * folded); the romaji key then goes through the ICU transliterator, is decomposed, and is filtered
 * one code point at a time. Stored names and search texts take the same route through Forms, so
 * their keys can be compared byte for byte.
 */
#include "catalogue/crunoromaji.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>

#include <cstdint>
#include <stdexcept>

#include "catalogue/crunoreading.h"
#include "catalogue/crunounicode.h"

namespace {

// Runs an ICU call that writes into a UTF-16 buffer, once more in the size it asked for when
// the first buffer was too small. On a failure the text comes back as it was.
template <typename Call>
std::u16string Rewritten(const std::u16string& text, Call call) {
  std::u16string out(text.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t length =
        call(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()), error);
    // ICU reports the length it needed, so the second round fits. The error starts from zero each
    // round, because ICU calls do nothing when handed a failure.
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // A result that exactly fills the buffer gives only a warning about the missing terminator,
    // which is no failure.
    if (U_FAILURE(error)) return text;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return text;
}

std::u16string CaseFolded(const std::u16string& text) {
  return Rewritten(text, [&](UChar* out, std::int32_t capacity, UErrorCode& error) {
    return u_strFoldCase(out, capacity, reinterpret_cast<const UChar*>(text.data()),
                         static_cast<std::int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &error);
  });
}

// Splits ō into o and a combining macron, which Fold can then drop as no letter. ICU owns the
// normalizer, so it is not closed here.
std::u16string Decomposed(const std::u16string& text) {
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&error);
  if (U_FAILURE(error)) return text;
  return Rewritten(text, [&](UChar* out, std::int32_t capacity, UErrorCode& status) {
    return unorm2_normalize(nfd, reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                            out, capacity, &status);
  });
}

bool IsLetterOrDigit(std::uint32_t cp) { return u_isalnum(static_cast<UChar32>(cp)) != 0; }

// Normalized, case folded, hiragana as katakana: the start of every folding.
std::u16string Prepared(std::string_view utf8) {
  return CaseFolded(RUNOUnicode::ToUtf16(RUNOReading::ToKatakana(RUNOReading::Normalized(utf8))));
}

}  // namespace

struct CRUNORomaji::Transliterator {
  UTransliterator* pTransliterator = nullptr;
  // The pointer is still null when the constructor throws because ICU could not open the
  // transliterator.
  ~Transliterator() {
    if (pTransliterator) utrans_close(pTransliterator);
  }
};

CRUNORomaji::CRUNORomaji() : m_pTransliterator(std::make_unique<Transliterator>()) {
  UErrorCode error = U_ZERO_ERROR;
  static const char16_t kId[] = u"Katakana-Latin";
  m_pTransliterator->pTransliterator =
      utrans_openU(reinterpret_cast<const UChar*>(kId), -1, UTRANS_FORWARD, nullptr, 0, nullptr, &error);
  if (U_FAILURE(error) || !m_pTransliterator->pTransliterator) {
    throw std::runtime_error(std::string("ICU has no Katakana-Latin transliteration: ") + u_errorName(error));
  }
}

CRUNORomaji::~CRUNORomaji() = default;

std::u16string CRUNORomaji::Transliterated(std::u16string text) {
  // Romaji takes up to three letters for one kana; the buffer grows when that is not enough.
  std::size_t capacity = text.size() * 3 + 16;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // ICU rewrites the buffer in place, so each round starts again from the untouched text. Five
    // characters get room for 31 units, then 62, then 124; after that the text comes back
    // unchanged.
    std::u16string buffer = text;
    buffer.resize(capacity);
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t limit = length;
    UErrorCode error = U_ZERO_ERROR;
    utrans_transUChars(m_pTransliterator->pTransliterator, reinterpret_cast<UChar*>(buffer.data()), &length,
                       static_cast<std::int32_t>(buffer.size()), 0, &limit, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      capacity *= 2;
      continue;
    }
    if (U_FAILURE(error)) break;
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
  }
  return text;
}

std::string CRUNORomaji::Romaji(std::string_view reading) {
  return RUNOUnicode::ToUtf8(Transliterated(RUNOUnicode::ToUtf16(RUNOReading::ToKatakana(reading))));
}

std::string CRUNORomaji::Fold(std::string_view text) {
  const std::u16string latin = Decomposed(Transliterated(Prepared(text)));
  std::string out;
  out.reserve(latin.size());
  char previous = '\0';
  RUNOUnicode::ForEachUtf16(latin, [&](std::uint32_t cp) {
    // ICU writes ヴァ as "vu~a": the "u~" only marks the small vowel that follows.
    if (cp == '~') {
      // Taking the u back lets "vu~a" end as "va". A "~" anywhere else is just dropped.
      if (out.size() >= 2 && out.back() == 'u' && out[out.size() - 2] == 'v') {
        out.pop_back();
        previous = 'v';
      }
      return;
    }
    if (!IsLetterOrDigit(cp)) return;  // spaces, apostrophes, punctuation, the accents
    // A long vowel: ou, oo and uu as one letter (the macron is gone already: ō is o).
    if ((cp == 'u' && (previous == 'o' || previous == 'u')) || (cp == 'o' && previous == 'o')) return;
    // Code points beyond ASCII count as no vowel; cut down to a char, one could pass for o or u.
    previous = cp < 0x80 ? static_cast<char>(cp) : '\0';
    RUNOUnicode::AppendUtf8(cp, out);
  });
  return out;
}

namespace RUNONameMatch {

const char* FormName(Form form) {
  switch (form) {
    case Form::text:
      return "text";
    case Form::reading:
      return "reading";
    case Form::romaji:
      return "romaji";
    case Form::none:
      break;
  }
  return "";
}

std::string FoldText(std::string_view utf8) { return RUNOUnicode::ToUtf8(Prepared(utf8)); }

namespace {
// Makes "ウタダ ヒカル" and "ウタダヒカル" equal. Long vowels stay as written here; only the romaji form evens
// them out.
std::string LettersAndDigits(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  RUNOUnicode::ForEachUtf16(RUNOUnicode::ToUtf16(utf8), [&](std::uint32_t cp) {
    if (IsLetterOrDigit(cp)) RUNOUnicode::AppendUtf8(cp, out);
  });
  return out;
}
}  // namespace

CRUNONameForms Forms(CRUNORomaji& romaji, std::string_view text, std::string_view reading) {
  CRUNONameForms forms;
  forms.strText = FoldText(text);
  forms.strReading = LettersAndDigits(FoldText(reading));
  forms.strRomaji = romaji.Fold(reading);
  return forms;
}

}  // namespace RUNONameMatch

// The search text may be a name or a reading, so it serves as both. The transliterator is needed
// only here, not in Match.
CRUNONameMatcher::CRUNONameMatcher(CRUNORomaji& romaji, std::string_view needle)
    : m_needle(RUNONameMatch::Forms(romaji, needle, needle)) {}

// An empty key is skipped because find would report it in every name. For a name with the reading
// "ウタダ", the search "utada" misses the reading form and matches as romaji.
RUNONameMatch::Form CRUNONameMatcher::Match(const CRUNONameForms& name) const {
  using RUNONameMatch::Form;
  if (!m_needle.strText.empty() && name.strText.find(m_needle.strText) != std::string::npos) return Form::text;
  if (!m_needle.strReading.empty() && name.strReading.find(m_needle.strReading) != std::string::npos) {
    return Form::reading;
  }
  if (!m_needle.strRomaji.empty() && name.strRomaji.find(m_needle.strRomaji) != std::string::npos) return Form::romaji;
  return Form::none;
}
