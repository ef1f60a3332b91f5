#include <gtest/gtest.h>

#include "io/crunocodec.h"

struct CodecCase {
  const char* name;
  const char* cp932;
  const char* utf8;
};

class CodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecRoundTrip, ConvertsBothWays) {
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8(GetParam().cp932), GetParam().utf8);
  bool lossy = true;
  EXPECT_EQ(RUNOCodec::Utf8ToCp932(GetParam().utf8, &lossy), GetParam().cp932);
  EXPECT_FALSE(lossy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodecRoundTrip,
    ::testing::Values(CodecCase{"ascii_backslash_tilde", "a\\b~c", "a\\b~c"},
                      CodecCase{"katakana", "\x83\x65\x83\x58\x83\x67", "テスト"},
                      CodecCase{"wave_dash", "\x81\x60", "～"}, CodecCase{"nec_circled_one", "\x87\x40", "①"},
                      CodecCase{"nec_roman_two", "\x87\x55", "Ⅱ"}, CodecCase{"ibm_extension", "\xFA\x40", "ⅰ"},
                      CodecCase{"halfwidth_katakana", "\xCC\xA7\xB2\xD9", "ﾌｧｲﾙ"}, CodecCase{"empty", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Codec, InvalidCp932BecomesReplacementCharacter) {
  // A lone lead byte at the end, and a lead byte followed by an invalid trail byte.
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8("ab\x83"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8("\x83\x7F"
                                   "x"),
            "\xEF\xBF\xBD\x7Fx");
}

TEST(Codec, CharactersWithoutCp932FormBecomeQuestionMarks) {
  bool lossy = false;
  EXPECT_EQ(RUNOCodec::Utf8ToCp932("a😀b€", &lossy), "a?b?");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(RUNOCodec::Utf8ToCp932("x\xFFy"), "x?y");
}

TEST(Codec, Utf16AndLatin1) {
  EXPECT_EQ(RUNOCodec::Utf16LeToCp932(std::string("A\0\xC6\x30", 4)), "A\x83\x65");
  EXPECT_EQ(RUNOCodec::Utf16LeToCp932(std::string("\x3D\xD8\x00\xDE", 4)), "?");
  EXPECT_EQ(RUNOCodec::Latin1ToUtf8("caf\xE9"), "café");
  EXPECT_TRUE(RUNOCodec::IsValidUtf8("café テスト"));
  EXPECT_FALSE(RUNOCodec::IsValidUtf8("caf\xE9"));
  EXPECT_FALSE(RUNOCodec::IsValidUtf8("\xC0\xAF"));  // overlong
}
