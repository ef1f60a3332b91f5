/*
 * Runs the tool's XML export and import on files in a temporary folder and checks the text
 * written, the catalogue that results, and that a failed command leaves the files as they were.
 * Imports are checked through the dump command, so those tests rely on it as well.
 */
#include <gtest/gtest.h>

#include "runotestsupport.h"

namespace {

std::string Tool() { return RUNO_TOOL_PATH; }

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n";

}  // namespace

TEST(ToolXml, ExportOfTheRootAndOfAnArtist) {
  CTempDir dir;
  ASSERT_EQ(RunCommand(Tool() + " export " RUNO_TEST_DATA "/example.runo " + dir.File("all.xml")), 0);
  const std::string all = ReadFileBytes(dir.File("all.xml"));
  EXPECT_EQ(all.rfind(kDecl + "<ARTIST>CD\n\t<ARTIST>A\n", 0), 0u);
  EXPECT_NE(all.find("\t<ARTIST>B\n\t</ARTIST>\n</ARTIST>\n"), std::string::npos);
  // The chosen artist becomes the outermost element, so its indentation starts again at zero.
  ASSERT_EQ(RunCommand(Tool() + " export " RUNO_TEST_DATA "/example.runo " + dir.File("a.xml") + " --artist A"), 0);
  const std::string a = ReadFileBytes(dir.File("a.xml"));
  EXPECT_EQ(a.rfind(kDecl + "<ARTIST>A\n\t<DISC>\n", 0), 0u);
  EXPECT_NE(a.find("\t\t\t<TITLE>x</TITLE>\n"), std::string::npos);
}

TEST(ToolXml, ImportIntoAMissingCatalogueThenBelowAnArtist) {
  CTempDir dir;
  const std::string cat = dir.File("new.runo");
  // The bytes are 歌 in UTF-8. With no declaration, XML is read as UTF-8, unlike the Shift_JIS that
  // export declares.
  WriteFileBytes(dir.File("in.xml"), "<ARTIST>\xE6\xAD\x8C<DISC><TITLE>t</TITLE></DISC></ARTIST>");
  ASSERT_EQ(RunCommand(Tool() + " import " + cat + " " + dir.File("in.xml")), 0);
  // The same file again, now below the artist the first import made. The names are equal, yet the
  // artists are not merged: the dump shows one 歌 inside the other, each with its disc.
  ASSERT_EQ(RunCommand(Tool() + " import " + cat + " " + dir.File("in.xml") + " --artist \xE6\xAD\x8C"), 0);
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " dump " + cat, &out), 0);
  const std::string disc =
      "{\"mediaId\":\"\",\"toc\":\"\",\"title\":\"t\",\"artist\":\"\",\"genre\":\"\",\"language\":\"\","
      "\"label\":\"\",\"year\":\"\",\"notes\":\"\",\"tracks\":[]}";
  EXPECT_EQ(out,
            "{\"name\":\"CD\",\"artists\":[{\"name\":\"歌\",\"artists\":[{\"name\":\"歌\",\"artists\":[],"
            "\"discs\":[" +
                disc + "]}],\"discs\":[" + disc + "]}],\"discs\":[]}\n");
}

TEST(ToolXml, FailuresChangeNothing) {
  CTempDir dir;
  const std::string cat = dir.File("c.runo");
  WriteFileBytes(cat, ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
  WriteFileBytes(dir.File("bad.xml"), "<ARTIST>a<DISC>");
  std::string out;
  EXPECT_EQ(RunCommand(Tool() + " import " + cat + " " + dir.File("bad.xml") + " 2>&1", &out), 1);
  EXPECT_NE(out.find(dir.File("bad.xml") + ": error"), std::string::npos) << out;
  EXPECT_EQ(ReadFileBytes(cat), ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
  EXPECT_EQ(RunCommand(Tool() + " import " + cat + " " + dir.File("bad.xml") + " --artist Nobody 2>/dev/null"), 1);
  EXPECT_EQ(RunCommand(Tool() + " export " + cat + " " + dir.File("o.xml") + " --artist Nobody 2>/dev/null"), 1);
  EXPECT_FALSE(FileExists(dir.File("o.xml")));
  EXPECT_EQ(RunCommand(Tool() + " export " + cat + " 2>/dev/null"), 2);
  // x.xml does not exist, but the status is 2 and not 1: the unknown option is refused before the
  // missing file matters.
  EXPECT_EQ(RunCommand(Tool() + " import " + cat + " x.xml --bogus y 2>/dev/null"), 2);
}
