#include "catalogue/crunoreading.h"

#include <mecab.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "catalogue/crunounicode.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"

#ifndef RUNO_MECAB_DICTIONARY
#define RUNO_MECAB_DICTIONARY "/var/lib/mecab/dic/ipadic-utf8"
#endif

namespace {

using RUNOUnicode::AppendUtf8;
using RUNOUnicode::IsKana;
using RUNOUnicode::IsKanji;

// Calls `each(codePoint, bytes)` for every character of `utf8`; a byte that starts no
// character is passed on by itself as U+FFFD.
template <typename Each>
void ForEachCharacter(std::string_view utf8, Each each) {
  while (!utf8.empty()) {
    std::uint32_t cp = 0;
    std::size_t length = RUNOCodec::DecodeUtf8(utf8, cp);
    if (length == 0) {
      cp = 0xFFFD;
      length = 1;
    }
    each(cp, utf8.substr(0, length));
    utf8.remove_prefix(length);
  }
}

// The fields of a MeCab feature text ("名詞,固有名詞,人名,姓,*,*,宇多田,ウタダ,ウタダ").
std::string_view FeatureField(std::string_view feature, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t comma = feature.find(',');
    if (comma == std::string_view::npos) return {};
    feature.remove_prefix(comma + 1);
  }
  return feature.substr(0, feature.find(','));
}

bool HoldsKanji(std::string_view utf8) {
  bool kanji = false;
  ForEachCharacter(utf8, [&](std::uint32_t cp, std::string_view) { kanji = kanji || IsKanji(cp); });
  return kanji;
}

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

namespace RUNOReading {

std::string Normalized(std::string_view utf8) {
  const std::u16string text = RUNOUnicode::ToUtf16(utf8);
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&error);
  std::u16string normal(text.size() + 16, u'\0');
  std::int32_t length = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    error = U_ZERO_ERROR;
    length =
        unorm2_normalize(nfkc, reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                         reinterpret_cast<UChar*>(normal.data()), static_cast<std::int32_t>(normal.size()), &error);
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
    normal.resize(static_cast<std::size_t>(length));
  }
  // ICU's normalizer fails only on a broken installation; the text is then used as it was.
  if (U_FAILURE(error))
    normal = text;
  else
    normal.resize(static_cast<std::size_t>(length));

  std::string out;
  out.reserve(utf8.size());
  bool space = false;
  RUNOUnicode::ForEachUtf16(normal, [&](std::uint32_t cp) {
    if (u_isUWhiteSpace(static_cast<UChar32>(cp))) {
      space = !out.empty();
      return;
    }
    if (space) out += ' ';
    space = false;
    AppendUtf8(cp, out);
  });
  return out;
}

std::string ToKatakana(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  ForEachCharacter(utf8, [&](std::uint32_t cp, std::string_view bytes) {
    if ((cp >= 0x3041 && cp <= 0x3096) || cp == 0x309D || cp == 0x309E) {
      AppendUtf8(cp + 0x60, out);
    } else {
      out += bytes;
    }
  });
  return out;
}

bool HasJapanese(std::string_view utf8) {
  bool japanese = false;
  ForEachCharacter(utf8, [&](std::uint32_t cp, std::string_view) { japanese = japanese || IsKana(cp) || IsKanji(cp); });
  return japanese;
}

bool IsKanaOnly(std::string_view utf8) {
  bool kana = false;
  bool other = false;
  ForEachCharacter(Normalized(utf8), [&](std::uint32_t cp, std::string_view) {
    if (IsKanji(cp) || (cp < 0x80 && ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z')) || (cp >= 0xFF21 && cp <= 0xFF5A))
      other = true;
    else if (IsKana(cp) && cp != 0x30FC && cp != 0x30FB)  // ー and ・ alone are no reading
      kana = true;
  });
  return kana && !other;
}

std::string KanaReading(std::string_view utf8) {
  const std::string katakana = ToKatakana(Normalized(utf8));
  std::string out;
  out.reserve(katakana.size());
  for (const char c : katakana)
    if (c != ' ' && c != ',') out.push_back(c);
  return out;
}

std::string LatinSortForm(std::string_view utf8) {
  for (const std::string_view article : {std::string_view("the"), std::string_view("an"), std::string_view("a")}) {
    if (utf8.size() > article.size() + 1 && utf8[article.size()] == ' ' &&
        EqualsNoCase(utf8.substr(0, article.size()), article)) {
      std::string out(utf8.substr(article.size() + 1));
      out += ", ";
      out += utf8.substr(0, article.size());
      return out;
    }
  }
  return std::string(utf8);
}

}  // namespace RUNOReading

struct CRUNOReadingDeriver::Tagger {
  mecab_t* pMecab = nullptr;
  ~Tagger() {
    if (pMecab) mecab_destroy(pMecab);
  }
};

const char* CRUNOReadingDeriver::DefaultDictionary() { return RUNO_MECAB_DICTIONARY; }

CRUNOReadingDeriver::CRUNOReadingDeriver() : CRUNOReadingDeriver(DefaultDictionary()) {}

CRUNOReadingDeriver::CRUNOReadingDeriver(const std::string& dictionary) : m_pTagger(std::make_unique<Tagger>()) {
  // The dictionary is named here and the system's mecabrc is not read (an empty one is
  // given), so another dictionary chosen for the whole system cannot change the readings.
  std::string program = "mecab", dicFlag = "-d", rcFlag = "-r", rcFile = "/dev/null";
  std::string dicdir = dictionary;
  char* argv[] = {program.data(), rcFlag.data(), rcFile.data(), dicFlag.data(), dicdir.data()};
  m_pTagger->pMecab = mecab_new(5, argv);
  if (!m_pTagger->pMecab) throw CRUNOFileError(CRUNOFileError::fileNotFound, ENOENT, dictionary);
  const mecab_dictionary_info_t* info = mecab_dictionary_info(m_pTagger->pMecab);
  std::string charset = info && info->charset ? info->charset : "";
  for (char& c : charset) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (charset != "utf-8" && charset != "utf8") throw CRUNOFileError(CRUNOFileError::invalidFile, 0, dictionary);
}

CRUNOReadingDeriver::~CRUNOReadingDeriver() = default;

std::string CRUNOReadingDeriver::Derive(std::string_view utf8) {
  const std::string text = RUNOReading::Normalized(utf8);
  if (!RUNOReading::HasJapanese(text)) return RUNOReading::LatinSortForm(text);

  std::string out;
  out.reserve(text.size());
  std::string run;
  bool runHasKanji = false;
  const auto flush = [&] {
    if (runHasKanji)
      AppendAnalysed(run, out);
    else
      out += RUNOReading::ToKatakana(run);
    run.clear();
    runHasKanji = false;
  };
  ForEachCharacter(text, [&](std::uint32_t cp, std::string_view bytes) {
    const bool kanji = IsKanji(cp);
    if (kanji || IsKana(cp)) {
      run += bytes;
      runHasKanji = runHasKanji || kanji;
      return;
    }
    if (!run.empty()) flush();
    out += bytes;
  });
  if (!run.empty()) flush();
  return out;
}

// One run of kana and kanji through the analyser: a word holding kanji gives the
// dictionary's reading (the seventh feature field), a word of kana itself.
void CRUNOReadingDeriver::AppendAnalysed(const std::string& run, std::string& out) {
  const mecab_node_t* node = mecab_sparse_tonode2(m_pTagger->pMecab, run.data(), run.size());
  if (!node) {
    out += RUNOReading::ToKatakana(run);
    return;
  }
  for (; node; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
    const std::string_view surface(node->surface, node->length);
    const std::string_view reading = node->feature ? FeatureField(node->feature, 7) : std::string_view();
    if (HoldsKanji(surface) && !reading.empty() && reading != "*")
      out += reading;
    else
      out += RUNOReading::ToKatakana(surface);
  }
}
