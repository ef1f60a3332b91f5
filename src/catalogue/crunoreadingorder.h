#pragma once

#include <memory>
#include <string>
#include <string_view>

// The order of readings: ICU's Japanese collation, the gojūon order of a Japanese
// dictionary. Kana sort by the sound: 清音, 濁音, 半濁音 in that order; a small kana before
// its large one; ー as the vowel it lengthens, and before the written vowel; hiragana before
// katakana only where nothing else differs. Latin sort forms come before the kana, in the
// root order of the Latin letters, and kanji that had no reading come last.
//
// ICU's comparison and sort-key calls only read the collator, so one collator may be used
// from several threads at once.
class CRUNOReadingCollator final {
 public:
  // Throws std::runtime_error when ICU has no Japanese collation (a broken installation).
  CRUNOReadingCollator();
  ~CRUNOReadingCollator();
  CRUNOReadingCollator(const CRUNOReadingCollator&) = delete;
  CRUNOReadingCollator& operator=(const CRUNOReadingCollator&) = delete;

  // The sort key of a reading (UTF-8): keys compare as bytes (std::string's operator<) in the
  // readings' order, so a list is sorted by making each key once.
  std::string SortKey(std::string_view reading) const;
  // Negative, zero or positive as `a` sorts before, with or after `b`.
  int Compare(std::string_view a, std::string_view b) const;

 private:
  struct Collator;
  std::unique_ptr<Collator> m_pCollator;
};
