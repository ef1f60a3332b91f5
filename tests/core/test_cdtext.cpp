// The disc's own text: CD-Text packs in MS-JIS and Latin-1, two language blocks, cue sheet
// TITLE/PERFORMER lines in UTF-8 and in CP932 and the CATALOG number, read from generated
// .cue + .bin + .cdt images through libcdio, and the fetch filling a disc from them.

#include <gtest/gtest.h>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/crunocddbtoc.h"
#include "disc/crunocdtext.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunocdtextsource.h"

namespace {

// Track lengths in frames, 75 to the second. The first track starts at 150, and adding up gives
// the rest: 150 + 2250 = 2400, + 3000 = 5400, + 3750 = 9150, the lead-out.
const std::vector<std::uint32_t> kTracks = {2250, 3000, 3750};  // TOC 150 2400 5400 9150

// The literals in this source are UTF-8, so text that has to reach a pack or a sheet as CP932
// bytes goes through here first.
std::string Cp932(const std::string& utf8) { return RUNOCodec::Utf8ToCp932(utf8); }

// A row gives its text either as blocks, which become a CD-Text file, or as cue sheet lines in
// cueHead and trackLines. The expected values are UTF-8 in both cases.
struct CdTextCase {
  const char* name;
  std::vector<CdTextBlockSpec> blocks;  // written to x.cdt when not empty
  // Each line needs its own line feed, because the test may append a CDTEXTFILE line directly
  // behind it.
  std::string cueHead;                  // lines before FILE
  // May be empty when the sheet has no track texts. An empty string leaves one track without a
  // title, as for the third track of cueCp932.
  std::vector<std::string> trackLines;  // a line after each TRACK line
  // Expected: the disc the cdtext source offers.
  const char* title;
  const char* artist;
  std::vector<std::string> trackTitles;
  const char* language;
  const char* barcode;
  // Text from the sheet's own lines counts as one block too, so the cue rows expect 1 although
  // they write no packs.
  std::size_t blockCount;
  // The two readings come last and have defaults, so rows without a kana block can leave them out.
  const char* titleReading = "";  // from a block of kana beside the Japanese one
  const char* artistReading = "";
};

// GoogleTest builds a new fixture for each row, so every row has its own folder and the file name
// "x" can be used again.
class CdTextImage : public ::testing::TestWithParam<CdTextCase> {
 protected:
  CTempDir dir;
};

// Follows a row from bytes to disc: write the packs and the sheet, open the sheet as a drive, read
// its text, and let the cdtext source turn text and table of contents into a disc.
TEST_P(CdTextImage, ReadsTheDiscsOwnText) {
  const CdTextCase& row = GetParam();
  std::string head = row.cueHead;
  // Without blocks no CDTEXTFILE line is written, so the text can come from nowhere but the sheet.
  if (!row.blocks.empty()) {
    WriteFileBytes(dir.File("x.cdt"), MakeCdTextPacks(row.blocks, static_cast<int>(kTracks.size())));
    head += "CDTEXTFILE \"x.cdt\"\n";
  }
  const std::string cue = WriteCdTextImage(dir, "x", kTracks, head, row.trackLines);
  CCdAudio cd;
  // Open returns 0 on success. The test stops here otherwise, since all later steps read from the
  // opened image.
  ASSERT_EQ(cd.Open(cue), 0u);
  // libcdio still reads the sheet's table of contents.
  ASSERT_EQ(cd.ReadTableOfContents(), "150 2400 5400 9150");
  const RUNOCdText text = cd.ReadCdText();
  EXPECT_EQ(text.blocks.size(), row.blockCount);
  const auto disc = CRUNOCdTextSource::DiscOf(text, CRUNOCddbToc::Parse(cd.ReadTableOfContents()));
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->m_strTitle, row.title);
  EXPECT_EQ(disc->m_strArtist, row.artist);
  // The list has one entry for each track even when no track has a title: catalogueIsTheBarcode
  // expects three empty strings.
  EXPECT_EQ(disc->m_trackTitles, row.trackTitles);
  EXPECT_EQ(disc->m_strLanguageId, row.language);
  EXPECT_EQ(disc->m_strBarcode, row.barcode);
  EXPECT_EQ(disc->m_strTitleReading, row.titleReading);
  EXPECT_EQ(disc->m_strArtistReading, row.artistReading);
  EXPECT_EQ(disc->m_source, "cdtext");
  EXPECT_EQ(disc->m_match, RUNOLookupMatch::cdtext);
}

// Blocks with 0x69 and 0x80 hold CP932 text and give "ja", those with 0x09 and 0x00 hold Latin-1
// and give "en"; sheet text names no language. With two blocks the Japanese one wins even when it
// comes second. A second Japanese block in kana gives the readings instead, turned into full-width
// katakana without spaces: "ﾔﾏﾀﾞ ﾊﾅｺ" becomes "ヤマダハナコ".
INSTANTIATE_TEST_SUITE_P(
    Images, CdTextImage,
    ::testing::Values(
        CdTextCase{"msJis",
                   {{0x69, 0x80, Cp932("夜明け①"), Cp932("ﾊﾅｺ"), {Cp932("波～海"), Cp932("朝"), Cp932("ｱｲｳ")}}},
                   "",
                   {},
                   "夜明け①",
                   "ﾊﾅｺ",
                   {"波～海", "朝", "ｱｲｳ"},
                   "ja",
                   "",
                   1},
        CdTextCase{"latin1",
                   {{0x09, 0x00, "Caf\xE9 M\xFCller", "Pina", {"Un", "Deux", "Trois"}}},
                   "",
                   {},
                   "Café Müller",
                   "Pina",
                   {"Un", "Deux", "Trois"},
                   "en",
                   "",
                   1},
        CdTextCase{"twoBlocksJapaneseChosen",
                   {{0x09, 0x00, "Dawn", "Hanako", {"Waves", "Morning", "Dawn"}},
                    {0x69, 0x80, Cp932("夜明け"), Cp932("花子"), {Cp932("波"), Cp932("朝"), Cp932("夜明け")}}},
                   "",
                   {},
                   "夜明け",
                   "花子",
                   {"波", "朝", "夜明け"},
                   "ja",
                   "",
                   2},
        CdTextCase{
            "kanaBlockGivesTheReadings",
            {{0x69, 0x80, Cp932("夜明けの街"), Cp932("山田花子"), {Cp932("波"), Cp932("朝"), Cp932("夜")}},
             {0x69, 0x80, Cp932("よあけのまち"), Cp932("ﾔﾏﾀﾞ ﾊﾅｺ"), {Cp932("なみ"), Cp932("あさ"), Cp932("よる")}}},
            "",
            {},
            "夜明けの街",
            "山田花子",
            {"波", "朝", "夜"},
            "ja",
            "",
            2,
            "ヨアケノマチ",
            "ヤマダハナコ"},
        CdTextCase{"cueUtf8",
                   {},
                   "TITLE \"夜明けの街\"\nPERFORMER \"山田花子\"\n",
                   {"    TITLE \"朝の光①\"", "    TITLE \"波～\"", "    TITLE \"Ｚ\""},
                   "夜明けの街",
                   "山田花子",
                   {"朝の光①", "波～", "Ｚ"},
                   "",
                   "",
                   1},
        CdTextCase{"cueCp932",
                   {},
                   "TITLE \"" + Cp932("夜明けの街") + "\"\nPERFORMER \"" + Cp932("ﾊﾅｺ") + "\"\n",
                   {"    TITLE \"" + Cp932("①番") + "\"", "    TITLE \"" + Cp932("～") + "\"", ""},
                   "夜明けの街",
                   "ﾊﾅｺ",
                   {"①番", "～", ""},
                   "",
                   "",
                   1},
        CdTextCase{"catalogueIsTheBarcode",
                   {},
                   "CATALOG 4988006123456\nTITLE \"Album\"\n",
                   {},
                   "Album",
                   "",
                   {"", "", ""},
                   "",
                   "4988006123456",
                   1}),
    [](const auto& row) { return std::string(row.param.name); });

// A pack has 18 bytes: 4 of header, 12 of text and 2 of CRC. Index 5 is therefore the second
// letter of the title, and a reader that ignored the CRC would return "AXbum". The performer is in
// a pack of its own and survives.
TEST(CdTextPacks, APackWithAWrongCrcIsDropped) {
  std::string packs = MakeCdTextPacks({{0x09, 0x00, "Album", "Artist", {"One", "Two", "Three"}}}, 3);
  // Reading the undamaged packs first shows that the changed byte alone causes the difference
  // below.
  ASSERT_EQ(RUNOCdTextReader::DecodePacks(packs).blocks.at(0).title, "Album");
  packs[5] = 'X';  // inside the first title pack's text
  const RUNOCdText text = RUNOCdTextReader::DecodePacks(packs);
  ASSERT_EQ(text.blocks.size(), 1u);
  EXPECT_NE(text.blocks[0].title, "AXbum");
  EXPECT_EQ(text.blocks[0].performer, "Artist");
}

// The same packs must be read with and without the 4-byte header some files carry, and input
// without a usable pack must give no blocks instead of an error.
TEST(CdTextPacks, FilesWithAHeaderAndNothingUsable) {
  const std::string packs = MakeCdTextPacks({{0x09, 0x00, "Album", "", {"A", "B", "C"}}}, 3);
  // The header is a big-endian 16-bit length and two zero bytes. The length counts those two bytes
  // as well, hence the + 2: 72 bytes of packs would give 74, written 00 4A.
  std::string withHeader = std::string(1, static_cast<char>((packs.size() + 2) >> 8)) +
                           static_cast<char>((packs.size() + 2) & 0xFF) + std::string(2, '\0') + packs;
  EXPECT_EQ(RUNOCdTextReader::DecodePacks(withHeader).blocks.at(0).trackTitles,
            (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(RUNOCdTextReader::DecodePacks("").blocks.empty());
  // Four packs' worth of bytes, so the size is a multiple of 18 and cannot be the reason for
  // finding nothing.
  EXPECT_TRUE(RUNOCdTextReader::DecodePacks(std::string(18 * 4, '\x80')).blocks.empty());
}

TEST(CdTextPacks, Latin1TextFromLibcdioIsReadAgain) {
  // UTF-8 bytes that were taken as Latin-1, and CP932 bytes that were.
  EXPECT_EQ(RUNOCdTextReader::RecodeLatin1Text(RUNOCodec::Latin1ToUtf8("Caf\xC3\xA9")), "Café");
  // Taking the characters back to bytes gives no valid UTF-8 here, so the bytes are read as CP932.
  // The bytes C3 A9 above are valid UTF-8 and become é.
  EXPECT_EQ(RUNOCdTextReader::RecodeLatin1Text(RUNOCodec::Latin1ToUtf8(Cp932("夜明け①"))), "夜明け①");
  // Text that never was Latin-1 stays.
  EXPECT_EQ(RUNOCdTextReader::RecodeLatin1Text("夜"), "夜");
}

// Packs a burner wrote (tests/data/images/joyful-nights.cdt, see SOURCES.md): texts running
// over several packs, a text begun before the previous pack (character position 15), an
// album without a performer, the album's UPC and the tracks' ISRCs, no genre pack.
TEST(CdTextPacks, ThePacksOfARealBurnerAreRead) {
  CTempDir dir;
  // The file is copied into the temporary folder because the sheet names it relative to the folder
  // given to ReadCueSheet.
  WriteFileBytes(dir.File("joyful.cdt"), ReadFileBytes(std::string(RUNO_TEST_DIR) + "/data/images/joyful-nights.cdt"));
  const RUNOCdText text = RUNOCdTextReader::ReadCueSheet("CDTEXTFILE \"joyful.cdt\"\n", dir.Path());
  ASSERT_EQ(text.blocks.size(), 1u);
  const RUNOCdText::Block& block = text.blocks[0];
  EXPECT_EQ(block.language, 0x09);
  EXPECT_EQ(block.charset, 0x00);
  EXPECT_EQ(block.title, "Joyful Nights");
  // An album without a performer stays empty; the performers of its tracks are not used in its
  // place.
  EXPECT_EQ(block.performer, "");
  EXPECT_EQ(block.trackTitles, (std::vector<std::string>{"Song of Joy", "Humpty Dumpty", "Mee Owwww"}));
  EXPECT_EQ(block.trackPerformers, (std::vector<std::string>{"Felix and The Purrs", "Catwalk Beauties", "Mia Kitten"}));
  EXPECT_EQ(block.upc, "1234567890123");
  EXPECT_EQ(block.genreCode, 0);
}

// The first sheet shows that the packs yield a block when named inside the sheet's folder, and the
// second that a name with ".." yields none.
TEST(CdTextPacks, ACueSheetNeverReadsOutsideItsFolder) {
  CTempDir dir;
  WriteFileBytes(dir.File("x.cdt"), MakeCdTextPacks({{0x09, 0x00, "Album", "", {}}}, 1));
  EXPECT_EQ(RUNOCdTextReader::ReadCueSheet("CDTEXTFILE \"x.cdt\"\n", dir.Path()).blocks.size(), 1u);
  EXPECT_TRUE(RUNOCdTextReader::ReadCueSheet("CDTEXTFILE \"../x.cdt\"\n", dir.File("sub")).blocks.empty());
}

// Runs the whole fetch with cdtext ahead of cddb in the order. The packs supply titles and artist
// and the sheet supplies the catalogue number, so the result has to combine both.
TEST(CdTextFetch, TheFetchFillsTheDiscFromItsText) {
  CTempDir dir;
  WriteFileBytes(dir.File("x.cdt"),
                 MakeCdTextPacks({{0x69, 0x80, Cp932("夜明け①"), Cp932("花子"), {Cp932("波"), Cp932("朝")}}}, 3));
  const std::string cue = WriteCdTextImage(dir, "x", kTracks, "CATALOG 4988006123456\nCDTEXTFILE \"x.cdt\"\n");
  CRUNOCddbControl control;
  RUNOCddbSettings settings;
  // The path of a cue sheet takes the place of a drive. The test never opens cd itself; the fetch
  // does so from this setting.
  settings.drive = cue;
  RUNOSetUpCddbControl(control, TestClientInfo(LoopbackUrl(FreeLoopbackPort())), settings);
  RUNOLookupOptions lookup;
  lookup.order = {"cdtext", "cddb"};
  control.SetLookupOptions(lookup);
  RUNOWaitForCddb(control);
  CRecordingReporter reporter;
  CCdAudio cd;
  CRUNODisc disc;
  CRUNOCddbFetch fetch(&reporter, cd);
  fetch.SetControl(&control);
  fetch.SetSettings(&settings);
  fetch.SetDisc(&disc);
  fetch.OnFetchDiscInfo();
  EXPECT_TRUE(reporter.Messages().empty());
  // CRUNODisc holds its texts in CP932, unlike the look-up's disc, whose fields are compared with
  // UTF-8 directly.
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8(disc.GetTitle()), "夜明け①");
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8(disc.GetArtist()), "花子");
  // The look-up's language id "ja" is stored on the disc as the language's Japanese name.
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8(disc.GetLanguage()), "日本語");
  ASSERT_TRUE(fetch.GetCddbDisc());
  EXPECT_EQ(fetch.GetCddbDisc()->m_source, "cdtext");
  EXPECT_EQ(fetch.GetCddbDisc()->m_strBarcode, "4988006123456");
  EXPECT_EQ(fetch.GetCatalogueNumber(), "4988006123456");
  const CRUNOSidecar::Entry entry = fetch.GetSidecarEntry();
  EXPECT_EQ(entry.source, "cdtext");
  EXPECT_EQ(entry.barcode, "4988006123456");
  // The text came from the disc itself, so there is no release to refer to.
  EXPECT_EQ(entry.releaseId, "");
  // GetNext needs a valid position, so a disc left without tracks stops the test here.
  auto pos = disc.GetFirstTrackPosition();
  ASSERT_TRUE(pos);
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8(disc.GetNext(pos)->GetTitle()), "波");
  // The fetch has to close the image it opened before it returns.
  EXPECT_FALSE(fetch.IsDeviceOpen());
}

}  // namespace
