#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/crunoreadingorder.h"

namespace {

// Two readings in the order a Japanese dictionary files them, and why.
struct OrderCase {
  const char* before;
  const char* after;
  const char* rule;
};

class ReadingOrder : public ::testing::TestWithParam<OrderCase> {
 protected:
  static const CRUNOReadingCollator& Collator() {
    static const CRUNOReadingCollator collator;
    return collator;
  }
};

TEST_P(ReadingOrder, SortsAsTheDictionary) {
  const OrderCase& c = GetParam();
  EXPECT_LT(Collator().Compare(c.before, c.after), 0) << c.before << " < " << c.after << " (" << c.rule << ")";
  EXPECT_GT(Collator().Compare(c.after, c.before), 0) << c.after << " > " << c.before;
  // The sort keys give the same order as the comparison.
  EXPECT_LT(Collator().SortKey(c.before), Collator().SortKey(c.after)) << c.before << " < " << c.after;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadingOrder,
    ::testing::Values(
        // 濁点 and 半濁点: 清音, 濁音, 半濁音, and the marks count only when the sounds tie.
        OrderCase{"ハ", "バ", "清音 before 濁音"}, OrderCase{"バ", "パ", "濁音 before 半濁音"},
        OrderCase{"カ", "ガ", "清音 before 濁音"}, OrderCase{"ガ", "キ", "ガ in the カ row"},
        OrderCase{"バス", "ハト", "the mark counts after the sounds"}, OrderCase{"ツ", "ヅ", "清音 before 濁音"},
        OrderCase{"ウ", "ヴ", "ヴ as ウ with the mark"}, OrderCase{"ヴ", "エ", "ヴ in the ア row"},
        OrderCase{"ヴァ", "バ", "ヴ in the ア row, バ in the ハ row"},
        // 長音: ー as the vowel it lengthens, before the written vowel.
        OrderCase{"カー", "カイ", "ー as ア"}, OrderCase{"カー", "カア", "ー before the written vowel"},
        OrderCase{"コウラ", "コーラ", "ー of コ as オ, after ウ"}, OrderCase{"ハ", "ハー", "shorter first"},
        // Small kana before their large ones.
        OrderCase{"ッ", "ツ", "促音 before 直音"}, OrderCase{"キャ", "キヤ", "拗音 before 直音"},
        OrderCase{"カァ", "カア", "small before large"},
        // Hiragana before katakana, but only where the sounds and marks tie.
        OrderCase{"あ", "ア", "hiragana first"}, OrderCase{"かさ", "カサ", "hiragana first"},
        OrderCase{"カサ", "かし", "the sound before the script"}, OrderCase{"ア", "あい", "shorter first"},
        // Latin sort forms before the kana, among themselves in the root order; kanji last.
        OrderCase{"Zoo", "ア", "Latin before kana"}, OrderCase{"Beatles, The", "Beck", "root order"},
        OrderCase{"abc", "ABC", "lower case first"}, OrderCase{"ABC", "Beatles, The", "letters before case"},
        OrderCase{"9", "A", "digits before letters"}, OrderCase{"ン", "亜", "kana before kanji"},
        OrderCase{"ワ", "ン", "ン last of the kana"}));

TEST(ReadingOrderKeys, SortAListAsTheComparisonDoes) {
  const CRUNOReadingCollator collator;
  std::vector<std::string> readings = {"ハマサキアユミ", "Beatles, The",     "アムロナミエ",   "ウタダヒカル",
                                       "ヴィジュアル",   "バクフウスランプ", "ハマダショウゴ", "パフユーム",
                                       "ABBA",           "うたの",           "ウタダ"};
  std::vector<std::string> byKey = readings;
  std::sort(byKey.begin(), byKey.end(),
            [&](const std::string& a, const std::string& b) { return collator.SortKey(a) < collator.SortKey(b); });
  // ヴィ is read ウイ, before ウタ; ダ ties with タ, so ウタダヒカル comes before うたの.
  EXPECT_EQ(byKey,
            (std::vector<std::string>{"ABBA", "Beatles, The", "アムロナミエ", "ヴィジュアル", "ウタダ", "ウタダヒカル",
                                      "うたの", "バクフウスランプ", "パフユーム", "ハマサキアユミ", "ハマダショウゴ"}));
  std::sort(readings.begin(), readings.end(),
            [&](const std::string& a, const std::string& b) { return collator.Compare(a, b) < 0; });
  EXPECT_EQ(readings, byKey);
  EXPECT_EQ(collator.Compare("ウタダ", "ウタダ"), 0);
  EXPECT_EQ(collator.SortKey("ウタダ"), collator.SortKey("ウタダ"));
  EXPECT_LT(collator.SortKey(""), collator.SortKey("ア"));
}

}  // namespace
