/*
 * Checks how Japanese names and readings become romaji, how texts are folded for comparison, and
 * how a typed needle is matched against a name. Tables of cases drive the parameterized tests:
 * exact romaji, pairs that must or must not fold alike, and the form of a name that a needle hits.
 * The name matcher is given the same shared converter that the romaji and folding tests call
 * directly, so a change in its folding can show up in the matching table too.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/crunoromaji.h"
#include "io/crunocodec.h"

namespace {

// Built on the first call and kept until the program ends, so the tests share one converter and no
// result may depend on which test ran before.
CRUNORomaji& Romaji() {
  static CRUNORomaji romaji;
  return romaji;
}

// Readings and the romaji ICU's Katakana-Latin writes for them.
struct RomajiCase {
  const char* reading;
  const char* romaji;
};

class ReadingRomaji : public ::testing::TestWithParam<RomajiCase> {};

TEST_P(ReadingRomaji, IsIcusHepburn) { EXPECT_EQ(Romaji().Romaji(GetParam().reading), GetParam().romaji); }

// A long vowel follows the spelling of its reading: トウキョウ gives toukyou, while トーキョー gives tōkyō
// with macrons. The apostrophe in shin'ichi parts ン from the vowel after it. Latin text and an
// empty reading come back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, ReadingRomaji,
                         ::testing::Values(RomajiCase{"ウタダヒカル", "utadahikaru"},
                                           RomajiCase{"トウキョウ", "toukyou"}, RomajiCase{"トーキョー", "tōkyō"},
                                           RomajiCase{"シンイチ", "shin'ichi"}, RomajiCase{"ガッコウ", "gakkou"},
                                           RomajiCase{"マッチャ", "matcha"}, RomajiCase{"ジョオウバチ", "jooubachi"},
                                           RomajiCase{"うただ", "utada"},
                                           RomajiCase{"キャリーパミュパミュ", "kyarīpamyupamyu"},
                                           RomajiCase{"Beatles, The", "Beatles, The"}, RomajiCase{"", ""}));

// ICU's iteration mark after a character beyond the 16-bit range repeats half of it; the
// romaji is still UTF-8, the broken half as U+FFFD.
TEST(ReadingRomajiText, StaysUtf8AfterAnIterationMark) {
  // Such a character takes two units in UTF-16, and the mark repeats just the unit before it. The
  // cases put it first, after a kana, and before two marks in a row.
  for (const char* reading : {"𠮷ヽ", "ア𠮷ヽ", "𠀅ヽヾ"}) {
    const std::string romaji = Romaji().Romaji(reading);
    EXPECT_TRUE(RUNOCodec::IsValidUtf8(romaji)) << reading;
    // The character itself stays whole.
    EXPECT_TRUE(romaji.find("𠮷") != std::string::npos || romaji.find("𠀅") != std::string::npos) << reading;
  }
}

// Texts that fold alike, and texts that must stay apart.
struct FoldCase {
  const char* a;
  const char* b;
  bool same;
};

class RomajiFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(RomajiFolding, FoldsLongVowelsCaseWidthAndKana) {
  EXPECT_EQ(Romaji().Fold(GetParam().a) == Romaji().Fold(GetParam().b), GetParam().same)
      << GetParam().a << " -> " << Romaji().Fold(GetParam().a) << " / " << GetParam().b << " -> "
      << Romaji().Fold(GetParam().b);
}

// Long o and u shrink to one vowel, so toukyou, tōkyō and Tookyoo meet at tokyo, and jooubachi at
// jobachi. A doubled a still counts: オバサン and オバアサン are different words and stay apart, as do カ
// and ガ.
INSTANTIATE_TEST_SUITE_P(
    Table, RomajiFolding,
    ::testing::Values(FoldCase{"うただ", "utada", true}, FoldCase{"ウタダ", "UTADA", true},
                      FoldCase{"ｕｔａｄａ", "Utada", true}, FoldCase{"ｳﾀﾀﾞ", "utada", true},
                      FoldCase{"トウキョウ", "tokyo", true}, FoldCase{"トーキョー", "tokyo", true},
                      FoldCase{"tōkyō", "toukyou", true}, FoldCase{"Tookyoo", "tokyo", true},
                      FoldCase{"ユウウツ", "yūtsu", true}, FoldCase{"シンイチ", "shinichi", true},
                      FoldCase{"Shin-ichi", "shin'ichi", true}, FoldCase{"ウタダ ヒカル", "utadahikaru", true},
                      FoldCase{"ヴァイオリン", "vaiorin", true}, FoldCase{"ジョオウバチ", "jobachi", true},
                      FoldCase{"Beatles, The", "beatles the", true}, FoldCase{"カ", "ガ", false},
                      FoldCase{"ハ", "パ", false}, FoldCase{"utada", "utata", false}, FoldCase{"sato", "saito", false},
                      FoldCase{"オバサン", "オバアサン", false}));

TEST(RomajiFold, KeepsOnlyLettersAndDigits) {
  // Spaces, the middle dot and the exclamation mark go, kana become romaji, and the digit stays.
  // Text made up of such signs folds to nothing; the matching table below expects a needle like
  // that to hit no form.
  EXPECT_EQ(Romaji().Fold("  ウタダ・ヒカル! 2nd "), "utadahikaru2nd");
  EXPECT_EQ(Romaji().Fold("宇多田"), "宇多田");  // a kanji has no romaji of its own
  EXPECT_EQ(Romaji().Fold("・ 、 !"), "");
}

// A name, its reading, what the user types, and the form that should match.
struct MatchCase {
  const char* text;
  const char* reading;
  const char* needle;
  RUNONameMatch::Form form;
};

class NameMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(NameMatching, SaysWhichFormMatched) {
  const MatchCase& c = GetParam();
  // Both sides are prepared with the same converter, so their folds can be compared.
  const CRUNONameForms forms = RUNONameMatch::Forms(Romaji(), c.text, c.reading);
  const CRUNONameMatcher matcher(Romaji(), c.needle);
  EXPECT_EQ(RUNONameMatch::FormName(matcher.Match(forms)), std::string(RUNONameMatch::FormName(c.form)))
      << c.needle << " in " << c.text << " / " << c.reading;
}

using Form = RUNONameMatch::Form;
// The earliest form that fits is reported, in the order text, reading, romaji: ひかる is in both the
// name and its reading, and the answer is text. トーキョー is spelled unlike トウキョウ, so it misses as a
// reading and matches once both fold to tokyo.
INSTANTIATE_TEST_SUITE_P(Table, NameMatching,
                         ::testing::Values(MatchCase{"宇多田ヒカル", "ウタダヒカル", "宇多田", Form::text},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "ひかる", Form::text},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "うただ", Form::reading},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "ウタダ", Form::reading},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "ｳﾀﾀﾞ", Form::reading},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "utada", Form::romaji},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "Utada Hikaru", Form::romaji},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "ｕｔａｄａ", Form::romaji},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "kubota", Form::none},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", "", Form::none},
                                           MatchCase{"宇多田ヒカル", "ウタダヒカル", " ・ ", Form::none},
                                           MatchCase{"The Beatles", "Beatles, The", "beatles", Form::text},
                                           MatchCase{"The Beatles", "Beatles, The", "ＢＥＡＴＬＥＳ", Form::text},
                                           MatchCase{"The Beatles", "Beatles, The", "beatles, the", Form::reading},
                                           MatchCase{"The Beatles", "Beatles, The", "ビートルズ", Form::none},
                                           MatchCase{"東京事変", "トウキョウジヘン", "とうきょう", Form::reading},
                                           MatchCase{"東京事変", "トウキョウジヘン", "tokyo", Form::romaji},
                                           MatchCase{"東京事変", "トウキョウジヘン", "tōkyō jihen", Form::romaji},
                                           MatchCase{"東京事変", "トウキョウジヘン", "トーキョー", Form::romaji},
                                           MatchCase{"桑田佳祐", "クワタケイスケ", "kuwata keisuke", Form::romaji},
                                           MatchCase{"桑田佳祐", "クワタケイスケ", "kuwada", Form::none}));

}  // namespace
