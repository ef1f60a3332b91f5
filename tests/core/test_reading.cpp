#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/crunoreading.h"
#include "catalogue/crunounicode.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "runotestsupport.h"

namespace {

// One row of the names list: the text, its right reading, and what the analyser derives
// instead when it gets it wrong.
struct NameRow {
  std::string strKind;
  std::string strText;
  std::string strReading;
  std::string strAnalyser;
  int nLine;
};

std::vector<NameRow> ReadNames() {
  std::ifstream in(std::string(RUNO_TEST_DATA) + "/readings/names.tsv");
  std::vector<NameRow> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    NameRow row;
    row.nLine = number;
    std::istringstream fields(line);
    std::getline(fields, row.strKind, '\t');
    std::getline(fields, row.strText, '\t');
    std::getline(fields, row.strReading, '\t');
    std::getline(fields, row.strAnalyser, '\t');
    rows.push_back(std::move(row));
  }
  return rows;
}

// Katakana (with ー and ・) and the full stop of a title: what a written-down reading may
// contain, so that a reading typed with a kanji or a hiragana left in is caught.
bool IsReadingText(const std::string& reading) {
  const std::u16string text = RUNOUnicode::ToUtf16(reading);
  bool ok = !text.empty();
  RUNOUnicode::ForEachUtf16(text, [&](std::uint32_t cp) {
    const bool katakana = cp >= 0x30A1 && cp <= 0x30FC;
    ok = ok && (katakana || cp == 0x3002 /* 。 */);
  });
  return ok;
}

TEST(ReadingNames, TheListIsWrittenInKatakana) {
  const std::vector<NameRow> rows = ReadNames();
  ASSERT_EQ(rows.size(), 200u);
  for (const NameRow& row : rows) {
    EXPECT_TRUE(IsReadingText(row.strReading)) << "line " << row.nLine << ": " << row.strReading;
    // A listed failure is a real one: it differs from the right reading.
    EXPECT_NE(row.strAnalyser, row.strReading) << "line " << row.nLine;
  }
}

// Every name against the real analyser: right where the list says nothing else, and exactly
// the listed wrong reading where it does, so that an improvement shows up as well as a loss.
TEST(ReadingNames, AnalyserDerivesTheListedReadings) {
  CRUNOReadingDeriver deriver;
  ASSERT_TRUE(deriver.HasNameDictionary())
      << "UniDic (unidic-mecab) is not installed at " << CRUNOReadingDeriver::DefaultNameDictionary();
  const std::vector<NameRow> rows = ReadNames();
  ASSERT_EQ(rows.size(), 200u);
  std::size_t right = 0;
  for (const NameRow& row : rows) {
    const std::string derived = deriver.Derive(row.strText);
    if (derived == row.strReading) ++right;
    const std::string& expected = row.strAnalyser.empty() ? row.strReading : row.strAnalyser;
    EXPECT_EQ(derived, expected) << "line " << row.nLine << ": " << row.strText << " (" << row.strKind << "), right "
                                 << row.strReading;
  }
  std::cout << "readings right: " << right << " of " << rows.size() << " ("
            << static_cast<double>(right) * 100.0 / static_cast<double>(rows.size()) << " %)\n";
  RecordProperty("right", static_cast<int>(right));
  // Nine names in ten at least are read right.
  EXPECT_GE(right * 10, rows.size() * 9);
}

// The rules around the analyser: kana as it is, Latin by its sort form, what is neither kept.
struct RuleCase {
  const char* text;
  const char* reading;
};

class ReadingRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ReadingRules, DerivesTheReading) {
  CRUNOReadingDeriver deriver;
  EXPECT_EQ(deriver.Derive(GetParam().text), GetParam().reading) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadingRules,
    ::testing::Values(
        // Latin: a leading article moves to the end, in any letter case, and only a whole word.
        RuleCase{"The Beatles", "Beatles, The"}, RuleCase{"the pillows", "pillows, the"},
        RuleCase{"THE ALFEE", "ALFEE, THE"}, RuleCase{"A Tribe Called Quest", "Tribe Called Quest, A"},
        RuleCase{"An Cafe", "Cafe, An"}, RuleCase{"Theatre of Tragedy", "Theatre of Tragedy"},
        RuleCase{"Aphex Twin", "Aphex Twin"}, RuleCase{"The", "The"}, RuleCase{"A", "A"}, RuleCase{"Anthem", "Anthem"},
        RuleCase{"B'z", "B'z"}, RuleCase{"Mr.Children", "Mr.Children"},
        // Width and spaces: full-width Latin and the ideographic space as ASCII, runs of white
        // space as one, none at the ends.
        RuleCase{"  The   Beatles ", "Beatles, The"}, RuleCase{"Ｔｈｅ　ＢＬＵＥ　ＨＥＡＲＴＳ", "BLUE HEARTS, The"},
        RuleCase{"", ""}, RuleCase{" \t ", ""},
        // Kana as it is, hiragana as katakana, half-width katakana as full-width.
        RuleCase{"きゃりーぱみゅぱみゅ", "キャリーパミュパミュ"}, RuleCase{"ゔぁいおりん", "ヴァイオリン"},
        RuleCase{"ｶﾞﾝﾀﾞﾑ", "ガンダム"}, RuleCase{"ﾊﾟﾌﾕｰﾑ", "パフユーム"}, RuleCase{"はっぴいえんど", "ハッピイエンド"},
        // Mixed: the Japanese read, the rest kept where it stands (no article rule).
        RuleCase{"モーニング娘。", "モーニングムスメ。"}, RuleCase{"東京 Night", "トウキョウ Night"},
        RuleCase{"第9番", "ダイ9バン"},
        RuleCase{"ベートーヴェン:交響曲第9番", "ベートーヴェン:コウキョウキョクダイ9バン"},
        RuleCase{"魔法少女まどか☆マギカ", "マホウショウジョマドカ☆マギカ"}, RuleCase{"The 東京", "The トウキョウ"},
        // A word MeCab's dictionary does not know is read by KAKASI's alone; a kanji neither
        // knows stays as written.
        RuleCase{"一青窈", "ヒトトヨウ"}, RuleCase{"𠮷野家", "𠮷ノヤ"},
        // A compound the dictionary splits into a name of one kanji and the rest is read as
        // a compound; a family name before its given name stays a name.
        RuleCase{"攻殻機動隊", "コウカクキドウタイ"}, RuleCase{"宇多田ヒカル", "ウタダヒカル"},
        // Rendaku: a native noun voices as the second part of a compound, a Sino-Japanese one
        // after a Sino-Japanese word does not, and a name's first word never does.
        RuleCase{"八重桜", "ヤエザクラ"}, RuleCase{"山桜", "ヤマザクラ"}, RuleCase{"音楽会", "オンガクカイ"},
        RuleCase{"川", "カワ"}, RuleCase{"川の音", "カワノオト"}));

struct SortFormCase {
  const char* text;
  const char* form;
};

class LatinSortForms : public ::testing::TestWithParam<SortFormCase> {};

TEST_P(LatinSortForms, MovesTheArticle) { EXPECT_EQ(RUNOReading::LatinSortForm(GetParam().text), GetParam().form); }

INSTANTIATE_TEST_SUITE_P(Table, LatinSortForms,
                         ::testing::Values(SortFormCase{"The Who", "Who, The"}, SortFormCase{"A-ha", "A-ha"},
                                           SortFormCase{"An", "An"}, SortFormCase{"The ", "The "},
                                           SortFormCase{"tHe Band", "Band, tHe"}, SortFormCase{"Them", "Them"}));

TEST(ReadingKana, HiraganaBecomesKatakana) {
  EXPECT_EQ(RUNOReading::ToKatakana("ひらがな・カタカナ・漢字・abc"), "ヒラガナ・カタカナ・漢字・abc");
  EXPECT_EQ(RUNOReading::ToKatakana("ゝゞぁゖ"), "ヽヾァヶ");
  EXPECT_TRUE(RUNOReading::HasJapanese("abc々"));
  EXPECT_TRUE(RUNOReading::HasJapanese("Aー"));
  EXPECT_FALSE(RUNOReading::HasJapanese("Beatles ・ ☆ ①"));
}

TEST(ReadingNormalized, FoldsWidthAndSpaces) {
  EXPECT_EQ(RUNOReading::Normalized("\u3000ＡＢＣ\u3000 ｶﾞ①  x "), "ABC ガ1 x");
  // A byte that is no UTF-8 becomes U+FFFD instead of passing on broken text.
  EXPECT_EQ(RUNOReading::Normalized(std::string("a\xff") + "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(ReadingDeriver, MissingDictionaryIsAFileError) {
  const CTempDir dir;
  try {
    CRUNOReadingDeriver deriver(dir.Path() + "/no-dictionary");
    FAIL() << "the deriver opened a dictionary that is not there";
  } catch (const CRUNOFileError& error) {
    EXPECT_EQ(error.GetPath(), dir.Path() + "/no-dictionary");
  }
}

// Without UniDic the IPA dictionary reads alone: the deriver opens and reads what it can.
TEST(ReadingDeriver, MissingNameDictionaryFallsBackToTheIpaDictionary) {
  const CTempDir dir;
  CRUNOReadingDeriver deriver(CRUNOReadingDeriver::DefaultDictionary(), dir.Path() + "/no-unidic");
  EXPECT_FALSE(deriver.HasNameDictionary());
  EXPECT_EQ(deriver.Derive("宇多田ヒカル"), "ウタダヒカル");
  EXPECT_EQ(deriver.Derive("攻殻機動隊"), "コウカクキドウタイ");
  EXPECT_EQ(deriver.Derive("The Beatles"), "Beatles, The");
  CRUNOReadingDeriver none(CRUNOReadingDeriver::DefaultDictionary(), "");
  EXPECT_FALSE(none.HasNameDictionary());
  EXPECT_EQ(none.Derive("東京 Night"), "トウキョウ Night");
}

// One deriver per thread: several threads at once derive what one derives alone.
TEST(ReadingDeriver, DeriversOnSeveralThreadsAgree) {
  const std::vector<NameRow> rows = ReadNames();
  std::vector<std::string> alone;
  {
    CRUNOReadingDeriver deriver;
    for (const NameRow& row : rows) alone.push_back(deriver.Derive(row.strText));
  }
  constexpr int kThreads = 4;
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&rows, &out = results[static_cast<std::size_t>(t)]] {
      CRUNOReadingDeriver deriver;
      for (int round = 0; round < 3; ++round) {
        out.clear();
        for (const NameRow& row : rows) out.push_back(deriver.Derive(row.strText));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, alone);
}

}  // namespace
