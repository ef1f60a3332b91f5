#pragma once

#include <memory>
#include <string>
#include <string_view>

// The romaji of readings, and the folding by which a name is found from what the user
// types: kana, romaji, or the name itself.
//
// ICU's transliterators are not safe to share between threads: give each thread its own
// CRUNORomaji.
class CRUNORomaji final {
 public:
  // Throws std::runtime_error when ICU has no Katakana-Latin transliteration.
  CRUNORomaji();
  ~CRUNORomaji();
  CRUNORomaji(const CRUNORomaji&) = delete;
  CRUNORomaji& operator=(const CRUNORomaji&) = delete;

  // The Hepburn romaji of a reading as ICU's Katakana-Latin transliteration writes it
  // ("トウキョウ" -> "toukyou", "トーキョー" -> "tōkyō", "シンイチ" -> "shin'ichi"); hiragana is
  // read as katakana, and what is not kana stays as it is.
  std::string Romaji(std::string_view reading);

  // The romaji folding, alike for a stored reading and for what the user types: NFKC,
  // letter case folded, kana as its romaji, accents dropped (ō as o), a long o or u written
  // any way as one letter (ō = ou = oo = o, ū = uu = u), and only letters and digits kept.
  // So "うただ", "ウタダ", "Utada" and "ｕｔａｄａ" all fold to "utada".
  std::string Fold(std::string_view text);

 private:
  std::u16string Transliterated(std::u16string text);

  struct Transliterator;
  std::unique_ptr<Transliterator> m_pTransliterator;
};

// The folded forms of one name, made once and kept beside it for the searches.
struct CRUNONameForms {
  std::string strText;     // the name: NFKC, case folded, hiragana as katakana, spaces as one
  std::string strReading;  // the reading folded as the name, its letters and digits only
  std::string strRomaji;   // the reading's romaji folding
};

namespace RUNONameMatch {

// Which form of a name a search text matched.
enum class Form { none, text, reading, romaji };
// "text", "reading", "romaji" ("" for none): the names the command line prints.
const char* FormName(Form form);

// A name's text folded for the text form.
std::string FoldText(std::string_view utf8);
// A name's forms, from its text and its reading.
CRUNONameForms Forms(CRUNORomaji& romaji, std::string_view text, std::string_view reading);

}  // namespace RUNONameMatch

// A search text, folded once, matched against the kept forms of many names.
class CRUNONameMatcher final {
 public:
  CRUNONameMatcher(CRUNORomaji& romaji, std::string_view needle);

  // The first form, in the order text, reading, romaji, that holds the search text; none
  // when no form does, or when the search text folds to nothing.
  RUNONameMatch::Form Match(const CRUNONameForms& name) const;

 private:
  CRUNONameForms m_needle;
};
