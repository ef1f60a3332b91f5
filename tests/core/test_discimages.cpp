// Disc images as rippers write them, read through RUNOReadDisc: cue sheets with a byte-order
// mark, with WAV, FLAC or several BIN files under other names than the sheet's, a real
// `cdrdao read-toc` table of contents with its CD-Text blocks; and what a disc's own text
// says about its genre, language and catalogue number.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "disc/crunocdtext.h"
#include "disc/crunodiscid.h"
#include "disc/crunoimagetoc.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunocdtextsource.h"

namespace {

// A sparse file of `size` bytes after `head`.
void WriteSparse(const std::string& path, const std::string& head, std::uint64_t size) {
  WriteFileBytes(path, head);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(head.size() + size)), 0);
  ::close(fd);
}

std::string Le(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// A 44.1 kHz stereo 16-bit WAV file of `frames` CD frames, with an extra chunk before the data.
void WriteWave(const std::string& path, std::uint32_t frames) {
  const std::uint32_t data = frames * 2352;
  std::string head = "RIFF" + Le(4 + 26 + 12 + 8 + data, 4) + "WAVE";
  head += "fmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(176400, 4) + Le(4, 2) + Le(16, 2);
  head += "LIST" + Le(4, 4) + "INFO";
  head += "data" + Le(data, 4);
  WriteSparse(path, head, data);
}

// A FLAC file's magic and STREAMINFO for `samples` samples at 44.1 kHz (no audio frames:
// only the header is read).
void WriteFlac(const std::string& path, std::uint64_t samples) {
  std::string info(34, '\0');
  info[0] = 0x10, info[1] = 0x00, info[2] = 0x10, info[3] = 0x00;  // block sizes 4096
  const std::uint32_t rate = 44100;
  info[10] = static_cast<char>(rate >> 12);
  info[11] = static_cast<char>((rate >> 4) & 0xFF);
  // rate's low 4 bits, channels - 1 (1) and bits - 1 (15)
  info[12] = static_cast<char>(((rate & 0x0F) << 4) | (1 << 1) | (15 >> 4));
  info[13] = static_cast<char>(((15 & 0x0F) << 4) | ((samples >> 32) & 0x0F));
  info[14] = static_cast<char>((samples >> 24) & 0xFF);
  info[15] = static_cast<char>((samples >> 16) & 0xFF);
  info[16] = static_cast<char>((samples >> 8) & 0xFF);
  info[17] = static_cast<char>(samples & 0xFF);
  WriteFileBytes(path, std::string("fLaC") + std::string("\x80\x00\x00\x22", 4) + info);
}

RUNODiscRead ReadOk(const std::string& path) {
  RUNODiscRead read = RUNOReadDisc(path);
  EXPECT_TRUE(read.Ok()) << path << ": " << read.error << " " << read.errorText;
  return read;
}

}  // namespace

TEST(DiscImages, ACueSheetWithAByteOrderMarkOpensAndItsFirstLineCounts) {
  CTempDir dir;
  WriteSparse(dir.File("Artist - Album.bin"), "", 3000u * 2352);
  WriteFileBytes(dir.File("album.cue"),
                 "\xEF\xBB\xBFTITLE \"夜明けの街\"\r\nPERFORMER \"山田花子\"\r\nFILE \"Artist - Album.bin\" BINARY\r\n"
                 "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:10:00\r\n"
                 "    INDEX 01 00:12:00\r\n");
  const RUNODiscRead read = ReadOk(dir.File("album.cue"));
  EXPECT_EQ(read.info.toc.Text(), "150 1050 3150");
  ASSERT_NE(read.info.cdText.PreferredBlock(), nullptr);
  EXPECT_EQ(read.info.cdText.PreferredBlock()->title, "夜明けの街");
  EXPECT_EQ(read.info.cdText.PreferredBlock()->performer, "山田花子");
}

TEST(DiscImages, ACueSheetNamingWavFlacOrSeveralBinFilesOpens) {
  CTempDir dir;
  // One WAV per track (as EAC's "separate files" writes them), a Windows path in the FILE line.
  WriteWave(dir.File("01 - One.wav"), 2250);
  WriteWave(dir.File("02 - Two.wav"), 3000);
  WriteFileBytes(dir.File("wav.cue"),
                 "FILE \"C:\\Rips\\01 - One.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                 "FILE \"02 - Two.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  EXPECT_EQ(ReadOk(dir.File("wav.cue")).info.toc.Text(), "150 2400 5400");
  // A whole disc in one FLAC file (the sheet says WAVE, as many rippers write).
  WriteFlac(dir.File("disc.flac"), 9000ull * 588);
  WriteFileBytes(dir.File("flac.cue"),
                 "FILE \"disc.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                 "    INDEX 01 00:40:00\n");
  const RUNODiscRead flac = ReadOk(dir.File("flac.cue"));
  EXPECT_EQ(flac.info.toc.Text(), "150 3150 9150");
  EXPECT_EQ(flac.info.freedbId, flac.info.toc.GetDiscIdText());
  // Two BIN files, neither named like the sheet.
  WriteSparse(dir.File("a.bin"), "", 1500u * 2352);
  WriteSparse(dir.File("b.bin"), "", 2500u * 2352);
  WriteFileBytes(dir.File("two.cue"),
                 "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                 "    INDEX 01 00:10:00\nFILE \"b.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n");
  EXPECT_EQ(ReadOk(dir.File("two.cue")).info.toc.Text(), "150 900 1800 4150");
  // A PREGAP is silence no file holds: it moves the track and all after it.
  WriteFileBytes(dir.File("gap.cue"),
                 "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                 "    PREGAP 00:02:00\n    INDEX 01 00:10:00\n");
  EXPECT_EQ(ReadOk(dir.File("gap.cue")).info.toc.Text(), "150 1050 1800");
}

TEST(DiscImages, ACueSheetWhoseFileIsMissingSaysSoInWords) {
  CTempDir dir;
  WriteFileBytes(dir.File("x.cue"), "FILE \"gone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  const RUNODiscRead read = RUNOReadDisc(dir.File("x.cue"));
  EXPECT_FALSE(read.Ok());
  EXPECT_NE(read.errorText.find("gone.wav"), std::string::npos) << read.errorText;
  EXPECT_EQ(read.errorText.find("MCI"), std::string::npos);
  // The CD access passes the words on.
  CCdAudio cd;
  EXPECT_NE(cd.Open(dir.File("x.cue")), 0u);
  EXPECT_EQ(cd.OpenErrorText(), read.errorText);
  // A file that is not audio at all.
  WriteFileBytes(dir.File("gone.wav"), "not a wave file");
  EXPECT_NE(RUNOReadDisc(dir.File("x.cue")).errorText.find("WAV"), std::string::npos);
}

TEST(DiscImages, AnEnhancedCdSheetLeavesItsDataTrackOutOfTheMusicBrainzId) {
  CTempDir dir;
  WriteSparse(dir.File("e.bin"), "", 30000u * 2352);
  WriteFileBytes(dir.File("e.cue"),
                 "FILE \"e.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                 "    INDEX 01 01:00:00\n  TRACK 03 MODE1/2352\n    INDEX 01 05:00:00\n");
  const RUNODiscRead read = ReadOk(dir.File("e.cue"));
  EXPECT_EQ(read.info.dataTracks, 1);
  EXPECT_TRUE(read.info.lastTrackData);
  EXPECT_EQ(read.info.mbDiscId, RUNODiscId::MusicBrainz(CRUNOCddbToc::Parse("150 4650 11250"), 0));
}

// A data track of 2,048-byte sectors (MODE1/2048) holds as many frames as its file has
// such sectors, in a file of its own or after others in one file.
TEST(DiscImages, ADataTrackOfUserDataSectorsCountsItsOwnSectors) {
  CTempDir dir;
  WriteSparse(dir.File("audio.bin"), "", 3000u * 2352);
  WriteSparse(dir.File("data.bin"), "", 6000u * 2048);
  WriteFileBytes(dir.File("e.cue"),
                 "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                 "    INDEX 01 00:20:00\nFILE \"data.bin\" BINARY\n  TRACK 03 MODE1/2048\n    INDEX 01 00:00:00\n");
  const RUNODiscRead split = ReadOk(dir.File("e.cue"));
  EXPECT_EQ(split.info.toc.Text(), "150 1650 3150 9150");
  EXPECT_EQ(split.info.dataTracks, 1);
  // A mixed-mode disc in one file: 975 data sectors of 2,048 bytes, then 2,025 of audio (the
  // second track's pregap from its INDEX 00 on is audio).
  WriteSparse(dir.File("mixed.bin"), "", 975u * 2048 + 2025u * 2352);
  WriteFileBytes(dir.File("m.cue"),
                 "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                 "    INDEX 00 00:13:00\n    INDEX 01 00:13:25\n");
  EXPECT_EQ(ReadOk(dir.File("m.cue")).info.toc.Text(), "150 1150 3150");
}

TEST(DiscImages, ARealCdrdaoTocWithItsCdTextOpens) {
  // whipper's jose.toc, written by `cdrdao read-toc`: a language map, pack sizes, Latin-1
  // text in octal escapes and a FILE named relative to the .toc.
  CTempDir dir;
  const std::string folder = dir.File("rip");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  WriteFileBytes(folder + "/jose.toc", ReadFileBytes(std::string(RUNO_TEST_DIR) + "/data/images/jose.toc"));
  const std::uint32_t total = (33 * 60 + 13) * 75 + 59;
  WriteWave(folder + "/data.wav", total);
  const RUNODiscRead read = ReadOk(folder + "/jose.toc");
  ASSERT_TRUE(read.info.HasToc());
  EXPECT_EQ(read.info.toc.GetTrackCount(), 10);
  EXPECT_EQ(read.info.toc.GetLeadout(), total + 150);
  EXPECT_EQ(read.info.toc.GetOffsets()[1], (2 * 60 + 40) * 75 + 1 + 150u);
  const CRUNOCddbDiscPtr disc = CRUNOCdTextSource::DiscOf(read.info.cdText, read.info.toc);
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->m_strTitle, "In Our Nature");
  EXPECT_EQ(disc->m_strArtist, "José González");
  EXPECT_EQ(disc->m_trackTitles.at(4), "Teardrop");
  EXPECT_EQ(disc->m_strLanguageId, "en");  // 英語, not 不明
  // Its genre pack is written as bytes, "{ 0,  0,  0}": no genre, not that text as one.
  EXPECT_EQ(disc->m_strGenreId, "");
}

TEST(DiscImages, CdrdaoGenrePackBytes) {
  struct Case {
    const char* value;
    bool binary;
    int code;
    const char* text;
  };
  for (const Case& c :
       {Case{"{ 0,  0,  0}", true, 0, ""}, Case{"{0,5,67,108,97,115,115,105,99,0}", true, 5, "Classic"},
        Case{" { 0, 23, 82, 111, 99, 107 } ", true, 23, "Rock"}, Case{"{ 0, 8, 67, 97, 102, 233, 0}", true, 8, "Café"},
        Case{"Rock", false, -1, "-"}, Case{"{ 0, 256, 1}", false, -1, "-"}, Case{"{ 1 }", false, -1, "-"},
        Case{"{ 0, 5, x}", false, -1, "-"}}) {
    int code = -1;
    std::string text = "-";
    EXPECT_EQ(RUNOImageToc::DecodeCdrdaoGenre(c.value, code, text), c.binary) << c.value;
    EXPECT_EQ(code, c.code) << c.value;
    EXPECT_EQ(text, c.text) << c.value;
  }
}

TEST(DiscImages, CdrdaoTocCopyForLibcdio) {
  const std::string toc =
      "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP {\n    0: 9\n  }\n  LANGUAGE 0 {\n    TITLE \"A } b\"\n"
      "    SIZE_INFO { 1, 2,\n 3}\n  }\n}\nTRACK AUDIO\n// FILE \"comment.wav\"\nFILE \"data.wav\" 0\n"
      "DATAFILE \"/abs/x.bin\"\n";
  EXPECT_EQ(RUNOImageToc::CdrdaoForCdio(toc, "/rips/one"),
            "CD_DA\nCD_TEXT {\n  \n  LANGUAGE 0 {\n    TITLE \"A } b\"\n    \n  }\n}\nTRACK AUDIO\n"
            "// FILE \"comment.wav\"\nFILE \"/rips/one/data.wav\" 0\nDATAFILE \"/abs/x.bin\"\n");
}

TEST(DiscImages, ATocBeforeTheLeadInIsRefused) {
  for (const char* text : {"0 15000 30000", "149 15000 30000"}) {
    try {
      (void)CRUNOCddbToc::Parse(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const CComError& e) {
      EXPECT_EQ(e.Error(), RUNO_E_CDDB_BADTOC);
      EXPECT_NE(e.Description().find("150"), std::string::npos) << e.Description();
    }
  }
  EXPECT_NO_THROW((void)CRUNOCddbToc::Parse("150 15000 30000"));
}

TEST(DiscText, ACatalogueOfZerosIsNoBarcode) {
  CTempDir dir;
  const std::string cue = WriteAudioImage(dir, "z", {2250, 3000});
  WriteFileBytes(cue, "CATALOG 0000000000000\nTITLE \"t\"\n" + ReadFileBytes(cue));
  const RUNODiscRead read = ReadOk(cue);
  EXPECT_EQ(read.info.cdText.catalogue, "");
  const CRUNOCddbDiscPtr disc = CRUNOCdTextSource::DiscOf(read.info.cdText, read.info.toc);
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->m_strBarcode, "");
  const std::string plain = ReadFileBytes(cue).substr(ReadFileBytes(cue).find("TITLE"));
  WriteFileBytes(cue, "CATALOG 4988006123456\n" + plain);
  EXPECT_EQ(ReadOk(cue).info.cdText.catalogue, "4988006123456");
}

TEST(DiscText, TheGenrePackFillsTheGenre) {
  // One block: a title pack and a genre pack (code 5, Classical, then its text), with CRCs.
  auto pack = [](std::uint8_t type, std::uint8_t seq, std::string payload) {
    payload.resize(12, '\0');
    std::string p;
    p += static_cast<char>(type), p += '\0', p += static_cast<char>(seq), p += '\0';
    p += payload;
    const std::uint16_t crc = RUNOCdTextReader::PackCrc(p);
    p += static_cast<char>(crc >> 8), p += static_cast<char>(crc & 0xFF);
    return p;
  };
  const std::string packs = pack(0x80, 0, std::string("Requiem\0", 8)) +
                            pack(0x87, 1, std::string("\x00\x05", 2) + std::string("Klassik\0", 8));
  const RUNOCdText text = RUNOCdTextReader::DecodePacks(packs);
  ASSERT_EQ(text.blocks.size(), 1u);
  EXPECT_EQ(text.blocks[0].genreCode, 5);
  EXPECT_EQ(text.blocks[0].genre, "Klassik");
  const CRUNOCddbDiscPtr disc = CRUNOCdTextSource::DiscOf(text, CRUNOCddbToc::Parse("150 15000"));
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->m_strGenreId, "classical");
  EXPECT_EQ(RUNOCdTextReader::GenreIdOfCode(23), "rock");
  EXPECT_EQ(RUNOCdTextReader::GenreIdOfCode(1), "");
}

TEST(DiscImages, ARealEacSheetWhoseWavIsNamedOtherwiseOpens) {
  CTempDir dir;
  WriteFileBytes(dir.File("Singles.cue"), ReadFileBytes(std::string(RUNO_TEST_DIR) + "/data/images/specials-eac.cue"));
  WriteWave(dir.File("The Specials - Singles.wav"), 14 * 60 * 75);
  const RUNODiscRead read = ReadOk(dir.File("Singles.cue"));
  // Every track starts at its INDEX 01 (the pregaps' INDEX 00 lines before them).
  EXPECT_EQ(read.info.toc.Text(), "150 12777 25827 40237 49667 63150");
  ASSERT_NE(read.info.cdText.PreferredBlock(), nullptr);
  EXPECT_EQ(read.info.cdText.PreferredBlock()->title, "Singles");
  EXPECT_EQ(read.info.cdText.PreferredBlock()->trackTitles.at(1), "Rudi, A Message To You");
}

TEST(DiscImages, AJapaneseSheetReadsAlikeInCodePage932AndInUtf8WithAMark) {
  for (const char* name : {"japanese-cp932.cue", "japanese-utf8-bom.cue"}) {
    CTempDir dir;
    WriteFileBytes(dir.File("disc.cue"), ReadFileBytes(std::string(RUNO_TEST_DIR) + "/data/images/" + name));
    WriteWave(dir.File("春畑道哉 - ケアレス.wav"), 13 * 60 * 75);
    const RUNODiscRead read = ReadOk(dir.File("disc.cue"));
    EXPECT_EQ(read.info.toc.Text(), "150 19350 39075 58650") << name;
    EXPECT_EQ(read.info.cdText.catalogue, "4547366518764") << name;
    const RUNOCdText::Block* block = read.info.cdText.PreferredBlock();
    ASSERT_NE(block, nullptr) << name;
    EXPECT_EQ(block->performer, "春畑道哉") << name;
    EXPECT_EQ(block->title, "ケアレス ～初回生産限定盤～") << name;
    EXPECT_EQ(block->trackTitles.at(0), "ケアレス") << name;
  }
}
