/*
 * Checks the XML export byte by byte, from the escaping of single texts to whole files on disk.
 * Small helpers build artist trees and export them into a string, which is compared with text put
 * together in the test or with a stored example. Text conversion is checked against libxml2
 * itself: the same bytes go through the project's direct writer and through libxml2's own escaping
 * and encoding, and both results must agree. The last tests cover refusals and failed writes,
 * where an existing file has to survive unchanged.
 */
#include <gtest/gtest.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/xmlIO.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoxml.h"
#include "io/crunobytestream.h"
#include "io/crunocodec.h"
#include "io/crunoxmlcodec.h"
#include "runotestsupport.h"

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n";

// The reference is taken before the move empties the pointer. The parent owns the artist from then
// on, so the reference is good only as long as the parent's tree.
CRUNOArtist& AddArtist(CRUNOArtist& parent, const std::string& name) {
  auto artist = std::make_unique<CRUNOArtist>(&parent);
  artist->SetName(name);
  CRUNOArtist& ref = *artist;
  parent.AddSubArtist(std::move(artist));
  return ref;
}

CRUNODisc& AddDisc(CRUNOArtist& parent, const std::string& title) {
  auto disc = std::make_unique<CRUNODisc>(&parent);
  disc->SetTitle(title);
  CRUNODisc& ref = *disc;
  parent.AddDisc(std::move(disc));
  return ref;
}

// The strings are stored as given, so text outside ASCII must already be in code page 932.
void AddTrack(CRUNODisc& disc, const std::string& index, const std::string& title, const std::string& time) {
  auto track = std::make_unique<CRUNOTrack>();
  track->SetIndex(index);
  track->SetTitle(title);
  track->SetTime(time);
  disc.AddTrack(std::move(track));
}

std::string Cp932(const char* utf8) { return RUNOCodec::Utf8ToCp932(utf8); }

std::string Export(CRUNOArtist& artist) {
  CRUNOStringSink sink;
  RUNOXml::WriteArtist(artist, sink);
  return sink.Data();
}

// The catalogue of the example file: Rock with the sub-artist Band and one disc of one track.
void FillExample(CRUNOArtist& rock) {
  // These values and the stored example.xml belong together: a change to either one breaks the
  // byte comparison in ExampleIsByteExact.
  rock.SetName("Rock");
  AddArtist(rock, "Band");
  CRUNODisc& disc = AddDisc(rock, Cp932("青い空 ～ Blue Sky"));
  disc.SetMediaId("4a0b9e0c");
  disc.SetToc("150 23412 45078 201234");
  disc.SetArtist("Band");
  disc.SetGenre("Rock");
  disc.SetLanguage(Cp932("日本語"));
  disc.SetLabel("Label & Co");
  disc.SetYear("1999");
  disc.SetNotes(Cp932("①Ⅱ live"));
  AddTrack(disc, "1", "First", "04:12");
}

// The expected text of a disc without values, in the fixed order of its nine elements, each
// written as an opening and a closing tag. No line feed follows the last tag; callers add it after
// they have inserted titles or tracks.
std::string EmptyDisc(const std::string& tabs) {
  std::string out = tabs + "<DISC>\n";
  for (const char* name : {"MEDIAID", "TOC", "TITLE", "ARTIST", "GENRE", "LANGUAGE", "LABEL", "YEAR", "NOTES"})
    out += tabs + "\t<" + name + "></" + name + ">\n";
  return out + tabs + "</DISC>";
}

// A text as libxml2 writes it into a Shift_JIS file when given it in UTF-8: converted
// with the codec, control characters but tab, line feed and CR as U+FFFD, escaped by
// libxml2's content escaping and encoded by libxml2's output buffer with the file's encoder.
std::string ThroughLibxml2(std::string_view cp932) {
  std::string utf8;
  for (const char c : RUNOCodec::Cp932ToUtf8(cp932)) {
    // Going byte by byte is sound in UTF-8, where bytes below 0x20 never occur inside a longer
    // character. The cast is needed where char is signed, since bytes from 0x80 up would otherwise
    // be negative and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
      utf8 += "\xEF\xBF\xBD";
    else
      utf8 += c;
  }
  // libxml2 reads up to the first NUL. The loop above has already replaced any NUL in the text, so
  // nothing is cut off here.
  xmlChar* escaped = xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar*>(utf8.c_str()));
  std::string out;
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(
      [](void* context, const char* data, int len) {
        static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(len));
        // The callback must report how many bytes it took; a negative value would mean a write
        // error.
        return len;
      },
      nullptr, &out, xmlFindCharEncodingHandler(RUNOXml::kEncoding));
  xmlOutputBufferWriteString(buffer, reinterpret_cast<const char*>(escaped));
  // Closing flushes what the buffer still holds through the encoder and then frees it, so `out` is
  // complete only after this call.
  xmlOutputBufferClose(buffer);
  xmlFree(escaped);
  return out;
}

std::string Direct(std::string_view cp932) {
  // The writer must append to what is there. If it replaced the contents instead, the substr below
  // would cut four bytes off the text or throw on a shorter one.
  std::string out = "kept";
  RUNOXml::AppendXmlText(out, cp932);
  return out.substr(4);
}

}  // namespace

// Texts are written from their stored bytes exactly as libxml2 writes the same text in
// UTF-8: markup characters, CR, control characters, characters with two codes (NEC's and
// IBM's rows), single bytes that Windows decodes, bytes that are no character.
TEST(XmlExport, TextsAreWrittenAsLibxml2WritesThemFromUtf8) {
  RUNOXml::Initialise();
  const struct {
    const char* name;
    std::string cp932;
  } cases[] = {
      {"empty", ""},
      {"markup", "a & b <c> \"d\" 'e'"},
      {"line ends", "one\r\ntwo\nthree\rfour\t."},
      {"control characters", std::string("\x01\x08\x0B\x0C\x1B\x1F\x7F", 7) + std::string(1, '\0') + "z"},
      {"NEC row 13", "\x87\x40\x87\x55\x87\x90\x87\x9C"},
      {"NEC-selected IBM rows", "\xED\x40\xED\x9E\xEE\xEC\xEE\xFC"},
      {"IBM rows", "\xFA\x40\xFA\x5C\xFA\x55\xFB\xFC\xFC\x4B"},
      {"one-way forms", "\x81\x60\x81\x5C\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"},
      {"Windows single bytes", "\x80\xA0\xFD\xFE\xFF"},
      {"half-width katakana", "\xB1\xB2\xDF\xA1"},
      {"lead byte at the end", "ab\x83"},
      {"lead byte and a bad trail", "\x83\x7F\x83\x0A\x83&x"},
      {"undefined rows", "\x85\x40\x86\x9F\xEB\x40\xF0\x40\x87\x76"},
      {"mixed", "\x90\xC2\x82\xA2 & Blue <Sky> \x87\x40\r\x81\x60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Direct(c.cp932), ThroughLibxml2(c.cp932));
  }
  // Every byte and every pair on its own, and between other characters.
  std::string all;
  for (int lead = 0; lead < 256; ++lead) {
    // A trail of -1 stands for the lead byte alone, so each lead gives 257 units and the loops
    // 65,792 in all.
    for (int trail = -1; trail < 256; ++trail) {
      std::string unit(1, static_cast<char>(lead));
      if (trail >= 0) unit += static_cast<char>(trail);
      // Stops at the first difference instead of reporting thousands. The values are printed in
      // hex, where a trail of -1 shows as ffffffff.
      ASSERT_EQ(Direct(unit), ThroughLibxml2(unit)) << std::hex << lead << " " << trail;
      // The neighbours show whether both writers find their way back after a bad unit: one that
      // ends in a lead byte meets 0x82 as its next byte.
      all += "a" + unit + "\x82\xA0";
    }
  }
  EXPECT_EQ(Direct(all), ThroughLibxml2(all));
}

// A disc without tracks and one with 99 tracks, each track a different length.
TEST(XmlExport, DiscsWithNoTrackAndNinetyNineTracks) {
  CRUNOArtist artist;
  artist.SetName("A");
  AddDisc(artist, "none");
  CRUNODisc& full = AddDisc(artist, "full");
  for (int t = 1; t <= 99; ++t)
    AddTrack(full, std::to_string(t), std::string(static_cast<std::size_t>(t), 't'), "01:00");
  const std::string out = Export(artist);
  std::string expected = kDecl + "<ARTIST>A\n";
  std::string none = EmptyDisc("\t");
  // 7 is the length of <TITLE>, so the text lands right after the opening tag.
  none.replace(none.find("<TITLE>") + 7, 0, "none");
  expected += none + "\n";
  std::string disc = EmptyDisc("\t");
  disc.replace(disc.find("<TITLE>") + 7, 0, "full");
  std::string tracks;
  for (int t = 1; t <= 99; ++t)
    tracks += "\t\t<TRACK>\n\t\t\t<INDEX>" + std::to_string(t) + "</INDEX>\n\t\t\t<TITLE>" +
              std::string(static_cast<std::size_t>(t), 't') + "</TITLE>\n\t\t\t<TIME>01:00</TIME>\n\t\t</TRACK>\n";
  // The search finds the start of the closing tag's line, tab included, so the tracks go between
  // NOTES and the end of the disc.
  disc.insert(disc.rfind("\t</DISC>"), tracks);
  expected += disc + "\n</ARTIST>\n";
  EXPECT_EQ(out, expected);
}

TEST(XmlExport, ExampleIsByteExact) {
  CRUNOArtist rock;
  FillExample(rock);
  const std::string expected = ReadFileBytes(RUNO_TEST_DATA "/xml/example.xml");
  EXPECT_EQ(Export(rock), expected);

  // The file form is the same bytes, and the same again when written a second time.
  CTempDir dir;
  RUNOXml::ExportArtist(rock, dir.File("a.xml"));
  RUNOXml::ExportArtist(rock, dir.File("b.xml"));
  EXPECT_EQ(ReadFileBytes(dir.File("a.xml")), expected);
  EXPECT_EQ(ReadFileBytes(dir.File("b.xml")), expected);
}

TEST(XmlExport, EmptyArtistAndEmptyName) {
  CRUNOArtist lone;
  lone.SetName("Lone");
  EXPECT_EQ(Export(lone), kDecl + "<ARTIST>Lone\n</ARTIST>\n");
  CRUNOArtist nameless;
  AddDisc(nameless, "");
  EXPECT_EQ(Export(nameless), kDecl + "<ARTIST>\n" + EmptyDisc("\t") + "\n</ARTIST>\n");
}

TEST(XmlExport, DiscListFormWritesOnlyTheGivenDiscs) {
  CRUNOArtist shown;
  shown.SetName(Cp932("歌手"));
  AddArtist(shown, "Child");
  std::vector<const CRUNODisc*> all;
  // Keeps pointers to discs while more are added. This relies on each disc being an object of its
  // own, handed over by unique_ptr, that stays where it is when the list grows.
  for (const char* title : {"d1", "d2", "d3", "d4", "d5"}) all.push_back(&AddDisc(shown, title));
  CRUNOStringSink sink;
  // Passes only the name and three of the five discs, so neither the other discs nor the
  // sub-artist Child may appear in the output.
  RUNOXml::WriteDiscs(shown.NameView(), {all[0], all[2], all[4]}, sink);
  // Converted back so that the result can be compared with UTF-8 literals.
  const std::string out = RUNOCodec::Cp932ToUtf8(sink.Data());
  std::string expected = kDecl + "<ARTIST>歌手\n";
  for (const char* title : {"d1", "d3", "d5"}) {
    std::string disc = EmptyDisc("\t");
    disc.replace(disc.find("<TITLE>") + 7, 0, title);
    expected += disc + "\n";
  }
  EXPECT_EQ(out, expected + "</ARTIST>\n");
  EXPECT_EQ(shown.GetDiscCount(), 5u);
  EXPECT_EQ(shown.GetSubArtistCount(), 1u);
}

// Double quotes are escaped but apostrophes are not. The CR is written as &#13; because an XML
// parser turns a plain CR LF into a single LF, which would lose it on reading.
TEST(XmlExport, EscapesMarkupCharacters) {
  CRUNOArtist artist;
  artist.SetName("A & <B>");
  AddDisc(artist, "x<y>&z \"q\" 'a' \r\n");
  const std::string out = Export(artist);
  EXPECT_NE(out.find("<ARTIST>A &amp; &lt;B&gt;\n"), std::string::npos);
  EXPECT_NE(out.find("<TITLE>x&lt;y&gt;&amp;z &quot;q&quot; 'a' &#13;\n</TITLE>"), std::string::npos);
}

TEST(XmlExport, FourLevelsOfNesting) {
  CRUNOArtist a0;
  a0.SetName("L0");
  // The innermost call runs first, so L1 goes under L0, L2 under L1 and L3 under L2.
  CRUNOArtist& a3 = AddArtist(AddArtist(AddArtist(a0, "L1"), "L2"), "L3");
  CRUNODisc& disc = AddDisc(a3, "T");
  AddTrack(disc, "1", "t", "00:01");
  const std::string out = Export(a0);
  // The line feed at the start of each pattern fixes the indent: it matches only if the line has
  // exactly that many tabs.
  for (const char* line : {"\n<ARTIST>L0\n", "\n\t<ARTIST>L1\n", "\n\t\t<ARTIST>L2\n", "\n\t\t\t<ARTIST>L3\n",
                           "\n\t\t\t\t<DISC>\n", "\n\t\t\t\t\t<TITLE>T</TITLE>\n", "\n\t\t\t\t\t<TRACK>\n",
                           "\n\t\t\t\t\t\t<TIME>00:01</TIME>\n", "\n\t\t\t\t\t</TRACK>\n", "\n\t\t\t\t</DISC>\n",
                           "\n\t\t\t</ARTIST>\n", "\n\t\t</ARTIST>\n", "\n\t</ARTIST>\n", "\n</ARTIST>\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

TEST(XmlExport, InvalidCp932BecomesACharacterReference) {
  CRUNOArtist artist;
  artist.SetName("a\x85\x40z");  // 85 40 is an unassigned row of code page 932
  // Only the lead byte is replaced. Reading goes on at the next byte, so 0x40 comes out as its own
  // character, @. U+FFFD is 65533 and has no Shift_JIS code, hence the numeric reference.
  EXPECT_EQ(Export(artist), kDecl + "<ARTIST>a&#65533;@z\n</ARTIST>\n");
}

TEST(XmlExport, ControlCharactersBecomeReplacementCharactersSoTheFileReadsBack) {
  CRUNOArtist artist;
  // The literal is split because a hex escape takes every hex digit that follows: joined, \x01 and
  // b would be read as one byte, 0x1B.
  artist.SetName(
      std::string("a\x01"
                  "b\tc",
                  5));
  const std::string out = Export(artist);
  EXPECT_EQ(out, kDecl + "<ARTIST>a&#65533;b\tc\n</ARTIST>\n");
  CRUNOArtist target;
  // XML 1.0 does not allow the character 0x01, so this import depends on the replacement made by
  // the export.
  RUNOXml::ImportBytes(target, out);
  ASSERT_EQ(target.GetSubArtistCount(), 1u);
}

TEST(XmlExport, NestingAnImportCouldNotReadIsRefused) {
  CTempDir dir;
  auto build = [](int levels) {
    auto top = std::make_unique<CRUNOArtist>();
    CRUNOArtist* node = top.get();
    for (int i = 0; i < levels; ++i) node = &AddArtist(*node, "n");
    // The track is what brings the tree to the limit: the top artist is level 1, the 252 below it
    // reach 253, then DISC is 254, TRACK 255 and TITLE 256. One more artist makes 257.
    AddTrack(AddDisc(*node, "deep"), "1", "t", "00:01");
    return top;
  };
  // The deepest element of 252 nested artists, TITLE of a TRACK, is the 256th level.
  const auto readable = build(252);
  RUNOXml::ExportArtist(*readable, dir.File("ok.xml"));
  CRUNOArtist target;
  RUNOXml::Import(target, dir.File("ok.xml"));
  EXPECT_EQ(target.GetSubArtistCount(), 1u);
  // An older file is put in place first, to show that the refusal comes before anything at the
  // target is changed.
  WriteFileBytes(dir.File("old.xml"), "old");
  EXPECT_THROW(RUNOXml::ExportArtist(*build(253), dir.File("old.xml")), CRUNOXmlError);
  EXPECT_EQ(ReadFileBytes(dir.File("old.xml")), "old");
}

// A write that fails half-way (the file-size limit is below the document's size) raises the
// file error with the path and leaves the old file and no temporary file. Runs in a child
// process so the limit does not reach the test runner.
TEST(XmlExport, WriteFailureKeepsTheOldFile) {
  CTempDir dir;
  const std::string path = dir.File("out.xml");
  WriteFileBytes(path, "old");
  CRUNOArtist artist;
  artist.SetName("big");
  // The titles alone come to 300,000 bytes, well over the limit of 65,536 set in the child.
  for (int i = 0; i < 3000; ++i) AddDisc(artist, std::string(100, 'w'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is in bytes. With SIGXFSZ ignored, passing it makes the write fail with an error
    // that the export can report; by default the signal would end the process.
    struct rlimit limit = {64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code carries the result to the parent: 0 for the expected error, 2 for a file error
    // with another path or cause, 1 if the export succeeded. _exit is used so that the child runs
    // no destructors or exit handlers and does not go on with the remaining tests.
    try {
      RUNOXml::ExportArtist(artist, path);
    } catch (const CRUNOFileError& e) {
      ::_exit(e.GetPath() == path && e.GetCause() == CRUNOFileError::diskFull ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended normally and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the export did not fail as a full disk";
  EXPECT_EQ(ReadFileBytes(path), "old");
  // The single entry left is out.xml itself, so no temporary file remains beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
