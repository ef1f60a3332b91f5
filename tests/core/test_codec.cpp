#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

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
                      CodecCase{"halfwidth_katakana", "\xCC\xA7\xB2\xD9", "ﾌｧｲﾙ"}, CodecCase{"empty", "", ""},
                      // Single bytes Windows decodes to U+0080 and private-use characters.
                      CodecCase{"windows_single_bytes", "\x80\xA0\xFD\xFE\xFF", "\u0080\uF8F0\uF8F1\uF8F2\uF8F3"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Codec, InvalidCp932BecomesReplacementCharacter) {
  // A lone lead byte at the end, and a lead byte followed by an invalid trail byte.
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8("ab\x83"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8("\x83\x7F"
                                   "x"),
            "\xEF\xBF\xBD\x7Fx");
}

// Forms that Linux and Mac text uses for JIS characters are written with the code Windows
// gives them; reading the code back gives Windows' own character, so a file's bytes never change.
struct OneWayCase {
  const char* utf8;
  const char* cp932;
  const char* readBack;
};

TEST(Codec, OneWayCharactersAreWrittenAsTheirJisCode) {
  const OneWayCase cases[] = {
      {"¢", "\x81\x91", "￠"}, {"£", "\x81\x92", "￡"}, {"¬", "\x81\xCA", "￢"}, {"〜", "\x81\x60", "～"},
      {"‖", "\x81\x61", "∥"},  {"−", "\x81\x7C", "－"}, {"—", "\x81\x5C", "―"},
  };
  for (const OneWayCase& c : cases) {
    SCOPED_TRACE(c.utf8);
    bool lossy = true;
    EXPECT_EQ(RUNOCodec::Utf8ToCp932(c.utf8, &lossy), c.cp932);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(RUNOCodec::Cp932ToUtf8(c.cp932), c.readBack);
    std::uint32_t cp = 0;
    ASSERT_GT(RUNOCodec::DecodeUtf8(c.utf8, cp), 0u);
    const char utf16[2] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)};
    EXPECT_EQ(RUNOCodec::Utf16LeToCp932(std::string(utf16, 2)), c.cp932);
  }
  EXPECT_EQ(RUNOCodec::Utf8ToCp932("A〜B"),
            "A\x81\x60"
            "B");
}

// Every code page 932 character decodes to a character that is written back without loss
// and reads as the same character again (of two codes for one character, NEC's and IBM's
// rows, the written code is Windows' preferred one).
TEST(Codec, EveryCodePage932CharacterRoundTrips) {
  int characters = 0;
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = -1; trail < 256; ++trail) {
      std::string bytes(1, static_cast<char>(lead));
      if (trail >= 0) bytes.push_back(static_cast<char>(trail));
      std::uint32_t cp = 0;
      if (RUNOCodec::DecodeCp932(bytes, cp) != bytes.size()) continue;
      ++characters;
      const std::string utf8 = RUNOCodec::Cp932ToUtf8(bytes);
      bool lossy = true;
      const std::string written = RUNOCodec::Utf8ToCp932(utf8, &lossy);
      ASSERT_FALSE(lossy) << "code " << lead << " " << trail;
      ASSERT_EQ(RUNOCodec::Cp932ToUtf8(written), utf8) << "code " << lead << " " << trail;
    }
  }
  EXPECT_GT(characters, 9000);
}

TEST(Codec, CharactersWithoutCp932FormBecomeQuestionMarks) {
  bool lossy = false;
  EXPECT_EQ(RUNOCodec::Utf8ToCp932("a😀b€", &lossy), "a?b?");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(RUNOCodec::Utf8ToCp932("x\xFFy"), "x?y");
  // Bytes that are not UTF-8 become '?', never a NUL byte, and make the result lossy.
  const std::pair<const char*, const char*> invalid[] = {{"\xC0\x80", "??"},
                                                         {"A\xE0"
                                                          "B",
                                                          "A?B"},
                                                         {"\xED\xA0\x80", "???"},
                                                         {"\xF4\x90\x80\x80z", "????z"}};
  for (const auto& [in, out] : invalid) {
    lossy = false;
    EXPECT_EQ(RUNOCodec::Utf8ToCp932(in, &lossy), out) << in;
    EXPECT_TRUE(lossy) << in;
  }
}

TEST(Codec, Utf16AndLatin1) {
  EXPECT_EQ(RUNOCodec::Utf16LeToCp932(std::string("A\0\xC6\x30", 4)), "A\x83\x65");
  EXPECT_EQ(RUNOCodec::Utf16LeToCp932(std::string("\x3D\xD8\x00\xDE", 4)), "?");
  EXPECT_EQ(RUNOCodec::Latin1ToUtf8("caf\xE9"), "café");
  EXPECT_TRUE(RUNOCodec::IsValidUtf8("café テスト"));
  EXPECT_FALSE(RUNOCodec::IsValidUtf8("caf\xE9"));
  EXPECT_FALSE(RUNOCodec::IsValidUtf8("\xC0\xAF"));  // overlong
}

// The conversion to CP932 agrees with the character-by-character definition (decode one
// UTF-8 character, look up its CP932 code, '?' without one) for every character of the
// basic plane and for the malformed forms around the three-byte one.
TEST(Codec, Utf8ToCp932AgreesWithItsDefinitionForEveryCharacter) {
  auto utf8Of = [](std::uint32_t cp) {
    std::string s;
    if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
    } else {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (cp & 0x3F));
    return s;
  };
  for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // A text is stored with the character's own code, or else with its best fit.
    const std::uint16_t own = RUNOCodec::EncodeCp932(cp);
    const std::uint16_t code = RUNOCodec::StoreCp932(cp);
    if (own != 0) {
      ASSERT_EQ(code, own) << std::hex << cp;
    }
    std::string expected = "<";
    if (code == 0) {
      expected += '?';
    } else {
      if (code >= 0x100) expected += static_cast<char>(code >> 8);
      expected += static_cast<char>(code & 0xFF);
    }
    expected += '>';
    bool lossy = code != 0;
    ASSERT_EQ(RUNOCodec::Utf8ToCp932("<" + utf8Of(cp) + ">", &lossy), expected) << std::hex << cp;
    EXPECT_EQ(lossy, code == 0) << std::hex << cp;
  }
  const std::pair<const char*, const char*> malformed[] = {
      {"\xE0\x80\x80", "???"},             // overlong
      {"\xE0\x9F\xBF", "???"},             // overlong, just below U+0800
      {"\xED\xBF\xBF", "???"},             // surrogate
      {"\xE3\x81", "??"},                  // cut off at the end
      {"\xE3\x81x", "??x"},                // cut off before ASCII
      {"\xE3\xC1\x82", "???"},             // a lead byte where a trail belongs
      {"\xEF\xBF\xBD\xEF\xBF\xBF", "??"},  // U+FFFD and U+FFFF have no CP932 form
      {"\xE3\x81\x82", "\x82\xA0"},        // あ
  };
  for (const auto& [in, out] : malformed) {
    bool lossy = false;
    EXPECT_EQ(RUNOCodec::Utf8ToCp932(in, &lossy), out) << in;
    EXPECT_EQ(lossy, std::string(out).find('?') != std::string::npos) << in;
  }
}

// The conversion into a given string replaces what it held and sets `lossy` only to true.
TEST(Codec, Utf8ToCp932IntoReusesTheString) {
  std::string out = "old contents that are longer";
  bool lossy = false;
  RUNOCodec::Utf8ToCp932Into("テスト", out, &lossy);
  EXPECT_EQ(out, "\x83\x65\x83\x58\x83\x67");
  EXPECT_FALSE(lossy);
  RUNOCodec::Utf8ToCp932Into("\xFF", out, &lossy);
  EXPECT_EQ(out, "?");
  EXPECT_TRUE(lossy);
  RUNOCodec::Utf8ToCp932Into("abc", out, &lossy);
  EXPECT_EQ(out, "abc");
  EXPECT_TRUE(lossy) << "left as it was";
  RUNOCodec::Utf8ToCp932Into("", out);
  EXPECT_EQ(out, "");
}

// The XML reader's block decoder: whole characters while they fit, a character cut off at
// the end of the block left for the next one, bytes that are no character reported.
TEST(Codec, Cp932ToUtf8SomeStopsAtTheRightPlace) {
  const struct {
    const char* name;
    std::string in;
    std::size_t room;
    std::size_t used;
    std::string out;
    bool invalid;
  } cases[] = {
      {"all", "a\x83\x65\xB1", 16, 4, "a\xE3\x83\x86\xEF\xBD\xB1", false},
      {"lead at the end", "ab\x83", 16, 2, "ab", false},
      {"no room for a character", "a\x83\x65", 3, 1, "a", false},
      {"room ends in ASCII", "abcd", 2, 2, "ab", false},
      {"bad trail",
       "a\x83\x7F"
       "b",
       16, 1, "a", true},
      {"windows single bytes", "\x80\xA0", 16, 2, "\xC2\x80\xEF\xA3\xB0", false},
      {"empty", "", 16, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out(c.room, '\0');
    std::size_t written = 99;
    bool invalid = !c.invalid;
    const std::size_t used =
        RUNOCodec::Cp932ToUtf8Some(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(),
                                   reinterpret_cast<unsigned char*>(out.data()), out.size(), written, invalid);
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(out.substr(0, written), c.out);
    EXPECT_EQ(invalid, c.invalid);
  }
}
