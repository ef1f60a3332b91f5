#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunoxml.h"
#include "catalogue/crunoxmlpieces.h"
#include "catalogue/crunoxmlreader.h"
#include "catalogue/crunoxmlsaxreader.h"
#include "io/crunobytestream.h"
#include "io/crunocodec.h"
#include "runotestsupport.h"

namespace {

// A compact text of a subtree (UTF-8): A"name"{...} for artists, D{field=value,...}[...]
// for discs with their non-empty fields, T{...} for tracks.
std::string Describe(CRUNOArtist& artist);

std::string Field(const char* name, const std::string& cp932) {
  return cp932.empty() ? std::string() : std::string(name) + "=" + RUNOCodec::Cp932ToUtf8(cp932) + ",";
}

std::string Describe(const CRUNODisc& disc) {
  std::string out =
      "D{" + Field("mediaId", disc.GetMediaId()) + Field("toc", disc.GetToc()) + Field("title", disc.GetTitle()) +
      Field("artist", disc.GetArtist()) + Field("genre", disc.GetGenre()) + Field("language", disc.GetLanguage()) +
      Field("label", disc.GetLabel()) + Field("year", disc.GetYear()) + Field("notes", disc.GetNotes()) + "}";
  if (disc.GetTrackCount() == 0) return out;
  out += "[";
  for (auto pos = disc.GetFirstTrackPosition(); pos;) {
    const CRUNOTrack& t = *disc.GetNext(pos);
    out += "T{" + Field("index", t.GetIndex()) + Field("title", t.GetTitle()) + Field("time", t.GetTime()) + "}";
  }
  return out + "]";
}

std::string Describe(CRUNOArtist& artist) {
  std::string out = "A\"" + RUNOCodec::Cp932ToUtf8(artist.GetName()) + "\"{";
  for (auto pos = artist.GetFirstSubArtistPosition(); pos;) out += Describe(*artist.GetNext(pos));
  for (auto pos = artist.GetFirstDiscPosition(); pos;) out += Describe(*artist.GetNext(pos));
  return out + "}";
}

// A target artist that already holds a sub-artist and a disc, so additions must come after them.
std::unique_ptr<CRUNOArtist> Target() {
  auto target = std::make_unique<CRUNOArtist>();
  target->SetName("B");
  auto artist = std::make_unique<CRUNOArtist>(target.get());
  artist->SetName("old");
  target->AddSubArtist(std::move(artist));
  auto disc = std::make_unique<CRUNODisc>(target.get());
  disc->SetTitle("old");
  target->AddDisc(std::move(disc));
  return target;
}

// What an import added to a Target(): its sub-artists, then its discs, after the old ones;
// "changed" when the old records are no longer first.
std::string Added(CRUNOArtist& target) {
  std::string out;
  auto apos = target.GetFirstSubArtistPosition();
  auto dpos = target.GetFirstDiscPosition();
  if (target.GetName() != "B" || !apos || Describe(*target.GetNext(apos)) != "A\"old\"{}" || !dpos ||
      Describe(*target.GetNext(dpos)) != "D{title=old,}")
    return "changed";
  while (apos) out += Describe(*target.GetNext(apos));
  while (dpos) out += Describe(*target.GetNext(dpos));
  return out;
}

struct LenientCase {
  const char* name;
  const char* xml;    // UTF-8, no declaration
  const char* added;  // Describe of what the target gains
};

const LenientCase kLenient[] = {
    {"RootDisc", "<DISC><TITLE>x</TITLE></DISC>", "D{title=x,}"},
    {"OtherRoot", "<LIST><ARTIST>a</ARTIST><DISC><TITLE>x</TITLE></DISC></LIST>", ""},
    {"RepeatedField", "<DISC><TITLE>one</TITLE><YEAR>1</YEAR><TITLE>two</TITLE></DISC>", "D{title=two,year=1,}"},
    {"Cdata", "<DISC><TITLE><![CDATA[x]]></TITLE><NOTES>a<![CDATA[b]]></NOTES></DISC>", "D{notes=a,}"},
    {"LowerCase",
     "<ARTIST>a<artist>b</artist><disc/><DISC><title>y</title><TRACK><index>1</index></TRACK></DISC></ARTIST>",
     "A\"a\"{D{}[T{}]}"},
    {"DiscInDisc", "<DISC><TITLE>o</TITLE><DISC><TITLE>i</TITLE></DISC></DISC>", "D{title=o,}"},
    {"ArtistInDisc", "<DISC><ARTIST>singer<ARTIST>x</ARTIST></ARTIST></DISC>", "D{artist=singer,}"},
    {"WhiteSpaceFields", "<DISC><TITLE>  \n\t </TITLE><GENRE/><YEAR></YEAR><NOTES> \r\n a  b \t</NOTES></DISC>",
     "D{notes=a  b,}"},
    {"NameAfterElement", "<ARTIST><DISC/>late<ARTIST/></ARTIST>", "A\"\"{A\"\"{}D{}}"},
    {"NameAfterComment", "<ARTIST><!--c-->x</ARTIST>", "A\"\"{}"},
    {"Escapes", "<DISC><TITLE> a &amp; b &lt;c&gt; &#x2460;</TITLE></DISC>", "D{title=a & b <c> ①,}"},
    {"MixedName", "<ARTIST>  Rock &amp; Roll \n\t<ARTIST>in\n\t</ARTIST>\n</ARTIST>", "A\"Rock & Roll\"{A\"in\"{}}"},
    {"TrackFieldsAnyOrder",
     "<DISC><TRACK><TIME>1:00</TIME><X>y</X><INDEX>2</INDEX><TITLE>t</TITLE></TRACK><TRACK/></DISC>",
     "D{}[T{index=2,title=t,time=1:00,}T{}]"},
    {"AllDiscFields",
     "<DISC><NOTES>n</NOTES><YEAR>y</YEAR><LABEL>l</LABEL><LANGUAGE>g</LANGUAGE><GENRE>e</GENRE><ARTIST>a</ARTIST>"
     "<TITLE>t</TITLE><TOC>c</TOC><MEDIAID>m</MEDIAID></DISC>",
     "D{mediaId=m,toc=c,title=t,artist=a,genre=e,language=g,label=l,year=y,notes=n,}"},
    {"NamespacePrefix", "<ns:ARTIST xmlns:ns=\"urn:x\">a</ns:ARTIST>", ""},
    {"InternalEntityNotExpanded",
     "<!DOCTYPE ARTIST [<!ENTITY e \"E\">]><ARTIST>x&e;y<DISC><TITLE>&e;</TITLE></DISC></ARTIST>", "A\"x\"{D{}}"},
    {"NoCp932Form", "<DISC><TITLE>caf\xC3\xA9 \xF0\x9F\x98\x80</TITLE></DISC>", "D{title=cafe ?,}"},
    {"TrackInTrack",
     "<DISC><TRACK><TITLE>a</TITLE><TRACK><TITLE>b</TITLE></TRACK></TRACK><TRACK><INDEX>2</INDEX></TRACK></DISC>",
     "D{}[T{title=a,}T{index=2,}]"},
    {"DiscFieldsBetweenTracks",
     "<DISC><TRACK><INDEX>1</INDEX></TRACK><TITLE>t</TITLE><TRACK><INDEX>2</INDEX></TRACK><YEAR>y</YEAR></DISC>",
     "D{title=t,year=y,}[T{index=1,}T{index=2,}]"},
    {"TrackFieldsOutsideTracks", "<ARTIST>a<TRACK><TITLE>t</TITLE></TRACK><DISC><INDEX>1</INDEX></DISC></ARTIST>",
     "A\"a\"{D{}}"},
    // More distinct element names than the SAX reader keeps apart by address.
    {"ManyElementNames",
     "<ARTIST>a<e1/><e2/><e3/><e4/><e5/><e6/><e7/><e8/><e9/><e10/><e11/><e12/><e13/><e14/><e15/><e16/><e17/><e18/><e19/"
     "><e20/><e21/><e22/><e23/><e24/><e25/><e26/><e27/><e28/><e29/><e30/><e31/><e32/><e33/><e34/><e35/><e36/><e37/"
     "><e38/><e39/><e40/><DISC><TITLE>t</TITLE><TRACK><TITLE>u</TITLE></TRACK></DISC>"
     "<ARTIST>b</ARTIST></ARTIST>",
     "A\"a\"{A\"b\"{}D{title=t,}[T{title=u,}]}"},
    {"Nested",
     "<ARTIST>r<ARTIST>a<DISC><TITLE>d1</TITLE></DISC></ARTIST><DISC><TITLE>d2</TITLE></DISC>"
     "<ARTIST>b</ARTIST></ARTIST>",
     "A\"r\"{A\"a\"{D{title=d1,}}A\"b\"{}D{title=d2,}}"},
};

// The reading paths: the import entry point as a user's file takes it, the SAX reader (the
// import's path for a document without a document type declaration) and the text-reader
// walk (its path for one with it), each run on its own so the two can never drift apart.
enum class ReadPath { kImport, kSax, kWalk };

struct LenientRun {
  LenientCase lenient;
  ReadPath path;
};

const char* const kPathNames[] = {"Import", "Sax", "Walk"};

void PrintTo(const LenientRun& run, std::ostream* os) {
  *os << run.lenient.name << " on " << kPathNames[static_cast<int>(run.path)];
}

class XmlImportLenient : public testing::TestWithParam<LenientRun> {};

TEST_P(XmlImportLenient, ReadsWhatItKnows) {
  const LenientCase& lenient = GetParam().lenient;
  auto target = Target();
  CRUNOMemorySource source(lenient.xml);
  switch (GetParam().path) {
    case ReadPath::kImport:
      RUNOXml::ImportBytes(*target, lenient.xml);
      break;
    case ReadPath::kSax:
      ASSERT_TRUE(CRUNOXmlSaxReader(*target).Run(source)) << "the SAX reader left the document to the walk";
      break;
    case ReadPath::kWalk: {
      CRUNOXmlReader reader(source);
      RUNOXml::ReadArtistXml(reader, *target);
      break;
    }
  }
  EXPECT_EQ(Added(*target), lenient.added);
}

// Every case on every path, except that a document with a document type declaration never
// takes the SAX path: the SAX reader hands it to the walk.
std::vector<LenientRun> LenientRuns() {
  std::vector<LenientRun> runs;
  for (const LenientCase& lenient : kLenient)
    for (ReadPath path : {ReadPath::kImport, ReadPath::kSax, ReadPath::kWalk})
      if (path != ReadPath::kSax || std::string_view(lenient.xml).find("<!DOCTYPE") == std::string_view::npos)
        runs.push_back({lenient, path});
  return runs;
}

std::string LenientRunName(const testing::TestParamInfo<LenientRun>& run) {
  return std::string(run.param.lenient.name) + "_" + kPathNames[static_cast<int>(run.param.path)];
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlImportLenient, testing::ValuesIn(LenientRuns()), LenientRunName);

// The SAX reader gives a document with a document type declaration to the walk, adding
// nothing itself: this is what the import's choice of path rests on.
TEST(XmlImport, SaxReaderLeavesDocumentTypeToTheWalk) {
  auto target = Target();
  CRUNOMemorySource source("<!DOCTYPE X><ARTIST>a<DISC/></ARTIST>");
  EXPECT_FALSE(CRUNOXmlSaxReader(*target).Run(source));
  EXPECT_EQ(Added(*target), "");
}

TEST(XmlImport, NewRecordsGetTheirParents) {
  auto target = Target();
  RUNOXml::ImportBytes(*target, "<ARTIST>a<ARTIST>b</ARTIST><DISC/></ARTIST>");
  auto pos = target->GetFirstSubArtistPosition();
  target->GetNext(pos);
  CRUNOArtist* a = target->GetNext(pos);
  EXPECT_EQ(a->GetParent(), target.get());
  auto sub = a->GetFirstSubArtistPosition();
  EXPECT_EQ(a->GetNext(sub)->GetParent(), a);
  auto disc = a->GetFirstDiscPosition();
  EXPECT_EQ(a->GetNext(disc)->GetParent(), a);
}

TEST(XmlImport, ExportThenImportGivesTheSameSubtree) {
  // A three-level subtree with Japanese texts, markup characters and inner spaces.
  CRUNOArtist source;
  source.SetName(RUNOCodec::Utf8ToCp932("アーティスト & <仲間>"));
  for (int i = 0; i < 2; ++i) {
    auto child = std::make_unique<CRUNOArtist>(&source);
    child->SetName("child " + std::to_string(i));
    auto grand = std::make_unique<CRUNOArtist>(child.get());
    grand->SetName(RUNOCodec::Utf8ToCp932("孫 ～①"));
    child->AddSubArtist(std::move(grand));
    auto disc = std::make_unique<CRUNODisc>(child.get());
    disc->SetTitle(RUNOCodec::Utf8ToCp932("題名 " + std::to_string(i)));
    disc->SetNotes("line 1\nline 2");
    for (int t = 1; t <= 3; ++t) {
      auto track = std::make_unique<CRUNOTrack>();
      track->SetIndex(std::to_string(t));
      track->SetTitle("a < b > c & d");
      track->SetTime("03:0" + std::to_string(t));
      disc->AddTrack(std::move(track));
    }
    child->AddDisc(std::move(disc));
    source.AddSubArtist(std::move(child));
  }
  source.AddDisc(std::make_unique<CRUNODisc>(&source));
  CTempDir dir;
  RUNOXml::ExportArtist(source, dir.File("a.xml"));
  auto target = Target();
  RUNOXml::Import(*target, dir.File("a.xml"));
  RUNOXml::Import(*target, dir.File("a.xml"));  // a second import adds it again
  const std::string once = Describe(source);
  EXPECT_EQ(Added(*target), once + once);
}

// Discs with no track and with 99 tracks come back whole on both reading paths.
TEST(XmlImport, DiscsWithNoTrackAndNinetyNineTracks) {
  CRUNOArtist source;
  source.SetName("s");
  for (int count : {0, 99, 0}) {
    auto disc = std::make_unique<CRUNODisc>(&source);
    disc->SetTitle("tracks " + std::to_string(count));
    for (int t = 1; t <= count; ++t) {
      CRUNOTrack& track = disc->AppendTrack();
      track.SetIndex(std::to_string(t));
      track.SetTitle(RUNOCodec::Utf8ToCp932("曲 ") + std::string(static_cast<std::size_t>(t), 'x'));
      track.SetTime("0" + std::to_string(t % 10) + ":00");
    }
    source.AddDisc(std::move(disc));
  }
  CRUNOStringSink sink;
  RUNOXml::WriteArtist(source, sink);
  const std::string bytes = sink.Data();
  std::string withDoctype = bytes;
  withDoctype.insert(withDoctype.find('\n') + 1, "<!DOCTYPE ARTIST>\n");
  for (const std::string& xml : {bytes, withDoctype}) {
    auto target = Target();
    RUNOXml::ImportBytes(*target, xml);
    EXPECT_EQ(Added(*target), Describe(source)) << (xml == bytes ? "SAX" : "walk");
  }
}

TEST(XmlImport, WindowsFileWithExtensionCharacters) {
  auto target = Target();
  RUNOXml::Import(*target, RUNO_TEST_DATA "/xml/windows.xml");
  const std::string file = ReadFileBytes(RUNO_TEST_DATA "/xml/windows.xml");
  auto between = [&](const std::string& open, const std::string& close) {
    const std::size_t from = file.find(open) + open.size();
    return file.substr(from, file.find(close, from) - from);
  };
  auto pos = target->GetFirstSubArtistPosition();
  target->GetNext(pos);
  CRUNOArtist& artist = *target->GetNext(pos);
  EXPECT_EQ(artist.GetName(), between("<ARTIST>", "\r\n"));
  auto dpos = artist.GetFirstDiscPosition();
  const CRUNODisc& disc = *artist.GetNext(dpos);
  EXPECT_EQ(disc.GetTitle(), between("<TITLE>", "</TITLE>"));
  EXPECT_EQ(disc.GetArtist(), between("\t<ARTIST>", "</ARTIST>"));
  EXPECT_EQ(disc.GetNotes(), "\xFA\x5C\x87\x54");
  EXPECT_EQ(RUNOCodec::Cp932ToUtf8(disc.GetTitle()), "①②⑳ Ⅰ Ⅱ ㈱ ㌔ ～ ∥ － ￢");
}

TEST(XmlImport, OtherEncodings) {
  auto target = Target();
  RUNOXml::Import(*target, RUNO_TEST_DATA "/xml/utf16.xml");
  RUNOXml::ImportBytes(*target, "<DISC><TITLE>\xE6\x97\xA5\xE6\x9C\xAC</TITLE></DISC>");  // UTF-8, no declaration
  RUNOXml::ImportBytes(*target, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DISC><TITLE>\xE2\x91\xA0</TITLE></DISC>");
  RUNOXml::ImportBytes(*target,
                       "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?><DISC><TITLE>\x5C\x7E\x81\x60</TITLE></DISC>");
  EXPECT_EQ(Added(*target), "D{title=日本語 ①,artist=e,}D{title=日本,}D{title=①,}D{title=\\~～,}");
}

// Every name of Shift_JIS reads as Windows' code page 932: ①, the backslash and tilde, and
// the characters that strict Shift_JIS has no form for.
TEST(XmlImport, EveryShiftJisNameReadsAsCodePage932) {
  for (const char* name : {"Shift_JIS", "SJIS", "Shift-JIS", "MS_Kanji", "csShiftJIS", "x-sjis", "Windows-31J"}) {
    SCOPED_TRACE(name);
    auto target = Target();
    RUNOXml::ImportBytes(*target,
                         std::string("<?xml version=\"1.0\" encoding=\"") + name +
                             "\"?><DISC><TITLE>\x87\x40\x5C\x7E\x81\x60\x81\x61\x81\x7C\x81\xCA\x81\x91\x81\x92"
                             "</TITLE></DISC>");
    EXPECT_EQ(Added(*target), "D{title=①\\~～∥－￢￠￡,}");
  }
}

struct FailureCase {
  const char* name;
  std::string xml;
};

std::string Nested(int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "<ARTIST>";
  for (int i = 0; i < depth; ++i) out += "</ARTIST>";
  return out;
}

std::string BillionLaughs() {
  std::string dtd = "<!DOCTYPE ARTIST [<!ENTITY l0 \"ha\">";
  for (int i = 1; i <= 10; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  return dtd + "]><ARTIST>&l10;<DISC><TITLE>&l10;</TITLE></DISC></ARTIST>";
}

// An open comment followed by nothing but dashes: every "--" in it is an error of its own.
std::string DashedComment(const std::string& head) { return head + "<ARTIST><!--" + std::string(200 * 1024, '-'); }

class XmlImportFailure : public testing::TestWithParam<FailureCase> {};

// A file that is not well-formed adds nothing: not even what came before the fault.
TEST_P(XmlImportFailure, ChangesNothing) {
  auto target = Target();
  const std::string before = Describe(*target);
  EXPECT_THROW(RUNOXml::ImportBytes(*target, GetParam().xml), CRUNOXmlError);
  EXPECT_EQ(Describe(*target), before);
}

const FailureCase kFailures[] = {
    {"Empty", ""},
    {"NotXml", "hello"},
    {"Truncated", "<ARTIST>a<DISC><TITLE>x</TITLE></DISC><DISC><TITLE>y</TI"},
    {"Mismatched", "<ARTIST>a<DISC></ARTIST></DISC>"},
    {"SecondRoot", "<ARTIST>a</ARTIST><ARTIST>b</ARTIST>"},
    {"BadShiftJis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ARTIST>\x85\x40</ARTIST>"},
    {"BadUtf8", "<ARTIST>\xC3\x28</ARTIST>"},
    {"UndeclaredEntity", "<ARTIST>&nope;</ARTIST>"},
    {"TooDeep", Nested(300)},
    {"BillionLaughs", BillionLaughs()},
    {"EntityLoop", "<!DOCTYPE A [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><ARTIST>&a;</ARTIST>"},
    // Once leaked the document libxml2 makes for an entity declaration (the sanitizer run
    // reports the leak).
    // Once took seconds of CPU: the parser went on after the first error (both readers).
    {"DashedComment", DashedComment("")},
    {"DashedCommentWithDoctype", DashedComment("<!DOCTYPE ARTIST>")},
    {"MalformedDoctypeWithEntity",
     "<!DOCTYPE ARTIST\xef\xef\xef\xef [<!ENTITY e \"><ARTx>;Se&TI<![C\xff\x07"
     "ARTIST>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, XmlImportFailure, testing::ValuesIn(kFailures),
                         [](const auto& failure) { return std::string(failure.param.name); });

TEST(XmlImport, DeepButWithinTheLimitIsRead) {
  auto target = Target();
  RUNOXml::ImportBytes(*target, Nested(200));
  auto top = target->GetFirstSubArtistPosition();
  target->GetNext(top);
  int depth = 1;
  for (CRUNOArtist* node = target->GetNext(top); node->GetSubArtistCount() == 1; ++depth) {
    auto pos = node->GetFirstSubArtistPosition();
    node = node->GetNext(pos);
  }
  EXPECT_EQ(depth, 200);
}

// No other file is ever opened: external entities, an external DTD, a parameter entity
// and XInclude all leave the secret out of the catalogue.
TEST(XmlImport, NeverReadsAnotherFile) {
  CTempDir dir;
  WriteFileBytes(dir.File("secret.txt"), "SECRET");
  WriteFileBytes(dir.File("secret.dtd"), "<!ENTITY leak \"SECRET\">");
  WriteFileBytes(dir.File("secret.xml"), "<ARTIST>SECRET</ARTIST>");
  const std::string url = "file://" + dir.Path();
  const std::string files[] = {
      "<!DOCTYPE ARTIST [<!ENTITY x SYSTEM \"" + url +
          "/secret.txt\">]><ARTIST>&x;<DISC><TITLE>&x;</TITLE></DISC></ARTIST>",
      "<!DOCTYPE ARTIST [<!ENTITY x SYSTEM \"secret.txt\">]><ARTIST>&x;</ARTIST>",
      "<!DOCTYPE ARTIST SYSTEM \"" + url + "/secret.dtd\"><ARTIST>&leak;</ARTIST>",
      "<!DOCTYPE ARTIST [<!ENTITY % p SYSTEM \"" + url + "/secret.dtd\"> %p;]><ARTIST>&leak;</ARTIST>",
      "<ARTIST xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url +
          "/secret.xml\"/><xi:include href=\"" + url + "/secret.txt\" parse=\"text\"/></ARTIST>",
  };
  for (const std::string& xml : files) {
    WriteFileBytes(dir.File("in.xml"), xml);
    auto target = Target();
    try {
      RUNOXml::Import(*target, dir.File("in.xml"));
    } catch (const CRUNOXmlError&) {
    }
    EXPECT_EQ(Describe(*target).find("SECRET"), std::string::npos) << xml;
  }
}

}  // namespace

// The error reported is the first one the parser met, on both reading paths.
TEST(XmlImport, ReportsTheFirstErrorOfADashedComment) {
  for (const std::string head : {"", "<!DOCTYPE ARTIST>"}) {
    auto target = Target();
    try {
      RUNOXml::ImportBytes(*target, DashedComment(head));
      ADD_FAILURE() << "no error";
    } catch (const CRUNOXmlError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("line 1: ", 0), 0u) << error.what();
      EXPECT_NE(std::string(error.what()).find("omment"), std::string::npos) << error.what();
    }
  }
}

// The import from a file tells how far it has read, up to the file's size; called off, it
// adds nothing and says so.
TEST(XmlImport, ProgressReachesTheSizeAndCancelChangesNothing) {
  CTempDir dir;
  // Several of the reader's 1 MB blocks, so the progress is told more than twice.
  std::string xml = "<ARTIST>big";
  for (int i = 0; i < 120000; ++i) xml += "<DISC><TITLE>disc " + std::to_string(i) + "</TITLE></DISC>";
  xml += "</ARTIST>";
  const std::string path = dir.File("big.xml");
  WriteFileBytes(path, xml);

  auto target = Target();
  std::vector<std::uint64_t> seen;
  RUNOXml::Import(*target, path, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, xml.size());
    seen.push_back(done);
    return true;
  });
  ASSERT_GT(seen.size(), 1u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), xml.size());
  EXPECT_EQ(target->GetSubArtistCount(), 2);

  for (std::size_t stopAt : {std::size_t{1}, std::size_t{3}}) {
    auto untouched = Target();
    const std::string before = Describe(*untouched);
    std::size_t calls = 0;
    EXPECT_THROW(RUNOXml::Import(*untouched, path, [&](std::uint64_t, std::uint64_t) { return ++calls < stopAt; }),
                 CRUNOCancelled);
    EXPECT_EQ(calls, stopAt);
    EXPECT_EQ(Describe(*untouched), before);
  }
}

// ---- a large document read in pieces on several threads

namespace {

// A document as the export writes it (Shift_JIS, one element per line): `artists` artists
// below the root, each with a sub-artist and discs of Japanese texts, and discs of the root.
std::string ExportedDocument(int artists) {
  CRUNOArtist root;
  root.SetName(RUNOCodec::Utf8ToCp932("ルート & <根>"));
  for (int a = 0; a < artists; ++a) {
    CRUNOArtist* artist = AddArtistUtf8(root, "歌手 " + std::to_string(a));
    AddArtistUtf8(*artist, "ユニット ①");
    for (int d = 0; d < a % 4; ++d) {
      auto disc = std::make_unique<CRUNODisc>(artist);
      disc->SetTitle(RUNOCodec::Utf8ToCp932("題名 " + std::to_string(d) + " ～"));
      disc->SetNotes("a\nb");
      for (int t = 1; t <= d + 1; ++t) {
        CRUNOTrack& track = disc->AppendTrack();
        track.SetIndex(std::to_string(t));
        track.SetTitle(RUNOCodec::Utf8ToCp932("曲 <") + std::to_string(t) + ">");
      }
      artist->AddDisc(std::move(disc));
    }
  }
  for (int d = 0; d < 3; ++d) {
    auto disc = std::make_unique<CRUNODisc>(&root);
    disc->SetTitle("root disc " + std::to_string(d));
    root.AddDisc(std::move(disc));
  }
  CRUNOStringSink sink;
  RUNOXml::WriteArtist(root, sink);
  return sink.Data();
}

std::string ReadWhole(const std::string& xml) {
  auto target = Target();
  RUNOXml::ImportBytes(*target, xml, {0, 1});
  return Added(*target);
}

RUNOXmlPieces::ReadAt ReaderOf(const std::string& xml) {
  return [&xml](std::uint64_t offset, char* data, std::size_t size) {
    const std::size_t n = offset < xml.size() ? std::min<std::size_t>(size, xml.size() - offset) : 0;
    std::memcpy(data, xml.data() + offset, n);
    return n;
  };
}

// Documents that a line of one tab and a start tag could cut in the wrong place: inside a
// comment, a section or a processing instruction, before a child one level deeper, or
// before an element the import passes over. Each must give what it gives read whole.
const FailureCase kPieceLayouts[] = {
    {"Exported", ExportedDocument(40)},
    {"CommentsAndInstructions",
     "\xEF\xBB\xBF<!-- before -->\n<?pi x?>\n<ARTIST xmlns:x=\"urn:x\">r\n\t<!-- a\n\t<ARTIST>in comment</ARTIST> -->"
     "\n\t<ARTIST>a</ARTIST>\n\t<?pi\n\t<DISC>in pi</DISC>?>\n\t<x:ARTIST>skipped\n\t<ARTIST>no</ARTIST></x:ARTIST>"
     "\n\t<ARTIST>b<![CDATA[\n\t<DISC>in cdata</DISC>]]>\n\t</ARTIST>\n\t<DISC><TITLE>t</TITLE></DISC>"
     "\n\t<OTHER>\n\t<ARTIST>inside other</ARTIST>\n\t</OTHER>\n\t<ARTIST>c</ARTIST>\n</ARTIST>\n<!-- after -->\n"},
    {"ChildrenLaidOutOneLevelTooShallow",
     "<ARTIST>r\n\t<ARTIST>a\n\t<ARTIST>a1</ARTIST>\n\t<DISC><TITLE>x</TITLE>\n\t<TRACK><INDEX>1</INDEX></TRACK>"
     "\n\t</DISC>\n\t</ARTIST>\n\t<ARTIST>b</ARTIST>\n\t<DISC/>\n</ARTIST>"},
    {"TextBetweenChildren", "<ARTIST>\n\tname\n\t<DISC/>text\n\t<ARTIST>x</ARTIST>more\n\t<DISC/>\n</ARTIST>"},
};

}  // namespace

// Read in pieces, every layout gives the records it gives read whole, whatever the number
// of pieces; the exported document is indeed cut.
TEST(XmlImportInPieces, SameRecordsAsReadWhole) {
  for (const FailureCase& layout : kPieceLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string whole = ReadWhole(layout.xml);
    ASSERT_NE(whole, "");
    for (std::size_t pieces : {2, 3, 5, 16}) {
      auto target = Target();
      RUNOXml::ImportBytes(*target, layout.xml, {0, pieces});
      EXPECT_EQ(Added(*target), whole) << pieces << " pieces";
    }
  }
  RUNOXmlPieces::Plan plan;
  const std::string exported = ExportedDocument(40);
  ASSERT_TRUE(RUNOXmlPieces::MakePlan(ReaderOf(exported), exported.size(), 5, plan));
  EXPECT_EQ(plan.starts.size(), 5u);
}

// Where a plan cuts: only before a start tag on a line of one tab, in the root's content,
// at increasing places; the head is the declaration and the root's start tag. Documents
// that are not cut at all: an unknown or stateful encoding, a document type declaration, a
// root other than an unprefixed ARTIST, an empty root, no such line.
TEST(XmlImportInPieces, PlanCutsOnlyWhereItMay) {
  const std::string exported = ExportedDocument(30);
  RUNOXmlPieces::Plan plan;
  ASSERT_TRUE(RUNOXmlPieces::MakePlan(ReaderOf(exported), exported.size(), 8, plan));
  EXPECT_EQ(plan.head, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ARTIST>");
  EXPECT_EQ(plan.tail, "</ARTIST>");
  EXPECT_EQ(plan.starts.front(), 0u);
  for (std::size_t i = 1; i < plan.starts.size(); ++i) {
    EXPECT_GT(plan.starts[i], plan.starts[i - 1]);
    EXPECT_EQ(exported.substr(plan.starts[i] - 2, 3), "\n\t<");
    EXPECT_NE(exported[plan.starts[i] + 1], '/');
  }
  EXPECT_FALSE(RUNOXmlPieces::MakePlan(ReaderOf(exported), exported.size(), 1, plan));

  const std::string children = ">r\n\t<ARTIST>a</ARTIST>\n\t<ARTIST>b</ARTIST>\n\t<DISC/>\n</ARTIST>";
  const std::pair<std::string, bool> cases[] = {
      {"<ARTIST" + children, true},
      {"<ARTIST a=\"x>y\"" + children, true},
      {"<?xml version=\"1.0\"?><ARTIST" + children, true},
      {"<?xml version=\"1.0\" encoding='windows-31j'?><ARTIST" + children, true},
      {"<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><ARTIST" + children, false},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><ARTIST" + children, false},
      {"<!DOCTYPE ARTIST><ARTIST" + children, false},
      {"<ARTISTS" + children, false},
      {"<x:ARTIST xmlns:x=\"u\"" + children, false},
      {"<DISC" + children, false},
      {"<ARTIST/>\n\t<ARTIST>a</ARTIST>", false},
      {"<ARTIST>r<ARTIST>a</ARTIST><ARTIST>b</ARTIST></ARTIST>", false},
      {"<ARTIST>r\n\t</ARTIST>", false},
  };
  for (const auto& [xml, cut] : cases) {
    EXPECT_EQ(RUNOXmlPieces::MakePlan(ReaderOf(xml), xml.size(), 3, plan), cut) << xml;
    if (!cut) {
      EXPECT_TRUE(plan.starts.empty()) << xml;
    }
  }
}

// A fault in any piece gives the error the document gives read whole, with its line, and
// adds nothing.
TEST(XmlImportInPieces, ErrorsAsWhenReadWhole) {
  const std::string exported = ExportedDocument(40);
  const std::size_t late = exported.rfind("\n\t<ARTIST>");
  std::string badTag = exported, badByte = exported, openComment = exported, noEnd = exported;
  badTag.insert(late + 1, "<DISC></ARTIST>");
  badByte.insert(late + 12, "\x85\x40");
  openComment.insert(exported.find("\n\t<ARTIST>") + 1, "<!--");
  noEnd.resize(noEnd.rfind("</ARTIST>"));
  for (const std::string* xml : {&badTag, &badByte, &openComment, &noEnd}) {
    std::string whole;
    try {
      RUNOXml::ImportBytes(*Target(), *xml, {0, 1});
    } catch (const CRUNOXmlError& error) {
      whole = error.what();
    }
    ASSERT_NE(whole, "");
    for (std::size_t pieces : {2, 4}) {
      auto target = Target();
      const std::string before = Describe(*target);
      try {
        RUNOXml::ImportBytes(*target, *xml, {0, pieces});
        ADD_FAILURE() << "no error";
      } catch (const CRUNOXmlError& error) {
        EXPECT_EQ(error.what(), whole);
      }
      EXPECT_EQ(Describe(*target), before);
    }
  }
}

// From a file in pieces, the progress still rises to the file's size, and a cancel adds
// nothing.
TEST(XmlImportInPieces, ProgressAndCancelFromAFile) {
  CTempDir dir;
  const std::string xml = ExportedDocument(300);
  const std::string path = dir.File("big.xml");
  WriteFileBytes(path, xml);
  const RUNOXml::ImportSplit split{0, 4};

  auto target = Target();
  std::vector<std::uint64_t> seen;
  RUNOXml::Import(
      *target, path,
      [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, xml.size());
        seen.push_back(done);
        return true;
      },
      split);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), xml.size());
  EXPECT_EQ(Added(*target), ReadWhole(xml));

  auto untouched = Target();
  const std::string before = Describe(*untouched);
  EXPECT_THROW(RUNOXml::Import(
                   *untouched, path, [](std::uint64_t, std::uint64_t) { return false; }, split),
               CRUNOCancelled);
  EXPECT_EQ(Describe(*untouched), before);
}

namespace {

// What an import of `xml` gives: the records added, or the error's text.
std::string Outcome(const std::string& xml, const RUNOXml::ImportSplit& split) {
  auto target = Target();
  try {
    RUNOXml::ImportBytes(*target, xml, split);
  } catch (const CRUNOXmlError& error) {
    return std::string("error ") + error.what();
  }
  return Added(*target);
}

// An exported document of more than half the size from which an import is split by
// default, made once: twice it is above that size.
const std::string& LargeDocument() {
  static const std::string xml = [] {
    const std::size_t bytes = RUNOXml::ImportSplit().minBytes / 2 + 1;
    const std::string sample = ExportedDocument(1000);
    return ExportedDocument(static_cast<int>(1000 * (bytes / sample.size() + 1)));
  }();
  return xml;
}

}  // namespace

// A NUL byte ends the document for libxml2: read in pieces, a document with one gives what
// it gives read whole, wherever the NUL stands (after the root, between or inside its
// children, in the prolog).
TEST(XmlImportInPieces, NulByteEndsTheDocumentAsWhenReadWhole) {
  using namespace std::string_literals;
  const FailureCase cases[] = {
      {"AfterTheRoot", "<ARTIST></ARTIST>\0\n\t<DISC></DISC></ARTIST>"s},
      {"AfterTheRootsEnd", "<ARTIST>r\n\t<DISC/>\n</ARTIST>\0\n\t<ARTIST>b</ARTIST>\n\t<DISC/>\n</ARTIST>"s},
      {"BetweenChildren", "<ARTIST>r\n\t<ARTIST>a</ARTIST>\0\n\t<ARTIST>b</ARTIST>\n\t<DISC/>\n</ARTIST>"s},
      {"InAText", "<ARTIST>r\n\t<DISC><TITLE>a\0b</TITLE></DISC>\n\t<DISC/>\n\t<DISC/>\n</ARTIST>"s},
      {"InTheDeclaration", "<?xml version=\"1.0\"\0?>\n<ARTIST>r\n\t<DISC/>\n\t<DISC/>\n</ARTIST>"s},
  };
  for (const FailureCase& nul : cases) {
    SCOPED_TRACE(nul.name);
    const std::string whole = Outcome(nul.xml, {0, 1});
    for (std::size_t pieces : {2, 3, 8}) EXPECT_EQ(Outcome(nul.xml, {0, pieces}), whole) << pieces << " pieces";
  }
}

// The same with a large file imported as the window imports it (the default split): an
// exported document, a NUL, and the root's children once more. Read whole, the records
// after the NUL are not there.
TEST(XmlImportInPieces, NulByteInALargeFile) {
  const std::string& exported = LargeDocument();
  const std::size_t children = exported.find("\n\t<");
  std::string xml = exported + '\0' + exported.substr(children);
  ASSERT_GE(xml.size(), RUNOXml::ImportSplit().minBytes);
  CTempDir dir;
  const std::string path = dir.File("nul.xml");
  WriteFileBytes(path, xml);
  const std::string whole = ReadWhole(exported);
  for (const RUNOXml::ImportSplit& split : {RUNOXml::ImportSplit(), RUNOXml::ImportSplit{0, 4}}) {
    auto target = Target();
    RUNOXml::Import(*target, path, nullptr, split);
    const std::string added = Added(*target);
    // Compared whole, reported by size: the texts run to megabytes.
    EXPECT_TRUE(added == whole) << split.pieces << " pieces: " << added.size() << " bytes of records, read whole "
                                << whole.size();
  }
}

// A damaged file that the pieces give up on is read again whole, and the progress goes on
// from where the pieces left it: it never runs backwards, and still ends at the file's size.
TEST(XmlImportInPieces, ProgressNeverRunsBackwards) {
  const std::string& exported = LargeDocument();
  CTempDir dir;
  struct Damage {
    const char* name;
    std::string xml;
    bool fails;
  };
  const Damage damages[] = {
      {"NoEnd", exported.substr(0, exported.rfind("</ARTIST>")), true},
      {"Nul", exported + '\0', false},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const std::string path = dir.File("damaged.xml");
    WriteFileBytes(path, damage.xml);
    std::vector<std::uint64_t> seen;
    const auto progress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, damage.xml.size());
      seen.push_back(done);
      return true;
    };
    auto target = Target();
    if (damage.fails) {
      EXPECT_THROW(RUNOXml::Import(*target, path, progress, {0, 4}), CRUNOXmlError);
    } else {
      RUNOXml::Import(*target, path, progress, {0, 4});
      EXPECT_TRUE(Added(*target) == ReadWhole(exported));
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), damage.xml.size());
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), damage.xml.size());
  }
}
