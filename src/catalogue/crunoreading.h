#pragma once

#include <memory>
#include <string>
#include <string_view>

// Readings of names, the form a record shop files a name under: the katakana a Japanese
// name is read as ("宇多田ヒカル" -> "ウタダヒカル"), or the sort form of a Latin one ("The
// Beatles" -> "Beatles, The"). Texts in and out are UTF-8.
namespace RUNOReading {

// The text in NFKC (full-width ASCII as ASCII, half-width katakana as full-width, ① as 1),
// with each run of white space as one space and none at either end.
std::string Normalized(std::string_view utf8);

// Hiragana as katakana (ゔ as ヴ, ゝゞ as ヽヾ); everything else as it is.
std::string ToKatakana(std::string_view utf8);

// Whether the text holds a kana or kanji character.
bool HasJapanese(std::string_view utf8);

// Whether the text is a reading as it is written: it holds kana and neither kanji nor Latin
// letters ("うただ ひかる", "ヤマダ, ハナコ"; not "宇多田" or "Utada").
bool IsKanaOnly(std::string_view utf8);

// A reading written in kana as a source gives it (a sort name "やまだ, はなこ"): normalized,
// as katakana, without the spaces and commas between its parts ("ヤマダハナコ").
std::string KanaReading(std::string_view utf8);

// The sort form of a Latin name: a leading "The ", "A " or "An " (any letter case) moves to
// the end after a comma ("The Beatles" -> "Beatles, The", "A Tribe" -> "Tribe, A"); any
// other text comes back as it is. Expects normalized text.
std::string LatinSortForm(std::string_view utf8);

}  // namespace RUNOReading

// Derives readings through MeCab with UniDic, the IPA dictionary where UniDic's analysis
// looks wrong (see crunoreading.cpp), and KAKASI for words neither holds. Without UniDic
// installed the IPA dictionary alone is used (a line on stderr says so). Kana is kept as it is (hiragana as
// katakana), runs holding kanji go through the analyser word by word, and what is neither
// (Latin letters, digits, spaces, punctuation) is kept; a text with no Japanese at all gets
// its Latin sort form. A kanji word the dictionary does not know stays as written.
//
// One deriver holds one MeCab tagger, which is not safe to use from two threads at once:
// give each thread its own deriver (the dictionary itself is mapped once and shared).
class CRUNOReadingDeriver final {
 public:
  // The dictionary folder built into the program (Debian's mecab-ipadic-utf8).
  static const char* DefaultDictionary();

  // The UniDic folder built into the program (Debian's unidic-mecab).
  static const char* DefaultNameDictionary();

  // Opens the analyser on `dictionary` (the IPA dictionary); throws CRUNOFileError when it
  // cannot be opened, or when it is not a UTF-8 dictionary. `nameDictionary` (UniDic) is
  // used when it opens and skipped otherwise; an empty one is not tried.
  CRUNOReadingDeriver();
  explicit CRUNOReadingDeriver(const std::string& dictionary,
                               const std::string& nameDictionary = DefaultNameDictionary());
  ~CRUNOReadingDeriver();
  CRUNOReadingDeriver(const CRUNOReadingDeriver&) = delete;
  CRUNOReadingDeriver& operator=(const CRUNOReadingDeriver&) = delete;

  // Whether UniDic opened.
  bool HasNameDictionary() const;

  // The reading of a name (UTF-8); empty for an empty or blank text.
  std::string Derive(std::string_view utf8);
  // What the readings derived depend on besides the names: the rules here and the
  // dictionary. Whoever changes how a name is read changes kRules, so that readings kept
  // from before (see crunoreadingcache.h) are derived again.
  std::string Version() const;
  static constexpr int kRules = 2;

 private:
  struct Tagger;
  void AppendAnalysed(const std::string& run, std::string& out);

  std::unique_ptr<Tagger> m_pTagger;
};
