// The covers folder of a catalogue: the kinds of image taken, file names that stay in their
// folder whatever the media id holds, replacing through a temporary file, refusals, the
// covers of an untitled catalogue reaching the folder at its first save, Save As taking them
// along, and the catalogue file keeping its bytes through all of it.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosidecar.h"
#include "runotestsupport.h"

using namespace std::string_literals;

namespace {

// Exercises CRUNOCoverStore first through its static helpers, which tell an image's type and make
// file names, and then as the store a CRUNODoc owns. A cover is found by media id and table of
// contents together, so the tests pass this string with each id. The document tests save a small
// catalogue, change covers, and compare the catalogue file with the bytes it had before. The store
// follows its document: it starts in a temporary folder and moves beside the file when the
// document is saved.
constexpr const char* kToc = "150 2400 5400 9150";

std::string Jpeg() { return ReadFileBytes(RUNO_TEST_DATA "/covers/front.jpg"); }
std::string Png() { return ReadFileBytes(RUNO_TEST_DATA "/covers/other.png"); }
// A valid PNG of under 6 MB that declares 45,000 x 45,000 pixels, made once.
const std::string& Bomb() {
  static const std::string bomb = WritePixelBombPng(45000, 45000);
  return bomb;
}

// A folder that cannot be opened gives an empty list, the same as an empty folder. The order is
// whatever readdir delivers, so callers compare counts or a single name.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

// The bytes are a std::string because image data holds NUL bytes, which a plain C string would end
// at.
struct TypeCase {
  std::string bytes;
  const char* type;  // null: no image
};

class CoverType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CoverType, ComesFromTheFirstBytes) {
  const char* type = CRUNOCoverStore::ImageType(GetParam().bytes);
  if (!GetParam().type)
    EXPECT_EQ(type, nullptr);
  else
    EXPECT_STREQ(type, GetParam().type);
}

// The s suffix keeps the NUL bytes of the RIFF rows; without it those strings would stop after
// \x10. RIFF is a container that WAVE uses as well, so the first four bytes do not settle it and
// the name at offset 8 must be checked. The bare "\xFF\xD8" and "BM" rows start like images but
// are too short to be taken.
INSTANTIATE_TEST_SUITE_P(Kinds, CoverType,
                         ::testing::Values(TypeCase{Jpeg(), "jpg"}, TypeCase{Png(), "png"},
                                           TypeCase{"GIF89a\x01\x00", "gif"}, TypeCase{"GIF87a\x01\x00", "gif"},
                                           TypeCase{"BM" + std::string(40, '\0'), "bmp"},
                                           TypeCase{"RIFF\x10\0\0\0WEBPVP8 "s, "webp"},
                                           TypeCase{"RIFF\x10\0\0\0WAVEfmt "s, nullptr}, TypeCase{"<html>", nullptr},
                                           TypeCase{"", nullptr}, TypeCase{"\xFF\xD8", nullptr},
                                           TypeCase{"BM", nullptr}));

class CoverNames : public ::testing::TestWithParam<const char*> {};

TEST_P(CoverNames, StayInTheirFolder) {
  const std::string stem = CRUNOCoverStore::FileStem(GetParam(), kToc);
  ASSERT_FALSE(stem.empty());
  // A leading dot would make a hidden file, and the ids "." and ".." would name folders.
  EXPECT_NE(stem[0], '.');
  EXPECT_EQ(stem.find('/'), std::string::npos);
  // A NUL byte inside the name would cut it short in the system calls that take C strings.
  EXPECT_EQ(stem.find('\0'), std::string::npos);
  // Leaves ample room for the extension within the usual limit of 255 bytes for a file name,
  // however long the id is.
  EXPECT_LE(stem.size(), 80u);
}

// Ids that are awkward as file names: folder names, separators, nothing at all, bytes outside
// ASCII and a long run of digits. "a/b" and "a_b" are both here because simply replacing the slash
// with an underscore would give the two discs one file.
const char* const kOddIds[] = {".",
                               "..",
                               "a/b",
                               "",
                               "../../etc",
                               "/",
                               ".hidden",
                               "\x93\xfa\x96\x7b",
                               "a_b",
                               "10007803",
                               "0123456789012345678901234567890123456789012345678901234567890123456789"};

INSTANTIATE_TEST_SUITE_P(Ids, CoverNames, ::testing::ValuesIn(kOddIds));

TEST(CoverStore, EveryDiscHasAFileOfItsOwn) {
  std::set<std::string> stems;
  for (const char* id : kOddIds) stems.insert(CRUNOCoverStore::FileStem(id, kToc));
  stems.insert(CRUNOCoverStore::FileStem("10007803", "150 2400 5400 9151"));
  // A set drops duplicates, so two discs sharing a name would make it smaller. Eleven ids and the
  // one with a changed table of contents must give 12 names.
  EXPECT_EQ(stems.size(), std::size(kOddIds) + 1);
  // The same disc always gets the same name.
  EXPECT_EQ(CRUNOCoverStore::FileStem("10007803", kToc), CRUNOCoverStore::FileStem("10007803", kToc));
}

// Starts each test with a saved catalogue of one disc and a copy of the file's bytes, against
// which the tests check that cover work leaves the file alone.
class CoverStoreDoc : public ::testing::Test {
 protected:
  CoverStoreDoc() {
    auto disc = std::make_unique<CRUNODisc>(doc.GetRoot());
    disc->SetTitle("Album");
    disc->SetMediaId("10007803");
    disc->SetToc(kToc);
    doc.GetRoot()->AddDisc(std::move(disc));
    // An EXPECT, because a fatal ASSERT returns from its function in a way a constructor does not
    // allow.
    EXPECT_TRUE(doc.OnSaveDocument(path));
    catalogue = ReadFileBytes(path);
  }
  std::string CoversFolder() const { return CRUNOCoverStore::FolderFor(path); }

  CTempDir dir;
  // Initialised from dir, which therefore has to be declared first.
  std::string path = dir.File("music.runo");
  CRUNODoc doc;
  std::string catalogue;
};

// A change is staged: found at once, written to the covers folder by the catalogue's save and
// only then; the catalogue file stays as it is.
TEST_F(CoverStoreDoc, SetFindReplaceRemoveLeaveTheCatalogueAlone) {
  CRUNOCoverStore& covers = doc.GetCovers();
  const std::string stem = CRUNOCoverStore::FileStem("10007803", kToc);
  EXPECT_TRUE(covers.Find("10007803", kToc).empty());
  ASSERT_EQ(covers.Set("10007803", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  const std::string staged = covers.Find("10007803", kToc);
  EXPECT_EQ(ReadFileBytes(staged), Jpeg());
  EXPECT_EQ(staged.substr(staged.size() - 4), ".jpg");
  EXPECT_TRUE(FolderNames(CoversFolder()).empty());
  EXPECT_TRUE(covers.HasStaged());
  // Another table of contents is another disc.
  EXPECT_TRUE(covers.Find("10007803", "150 2400 5400 9151").empty());
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string jpg = covers.Find("10007803", kToc);
  EXPECT_EQ(jpg, CoversFolder() + "/" + stem + ".jpg");
  EXPECT_EQ(ReadFileBytes(jpg), Jpeg());
  EXPECT_FALSE(covers.HasStaged());
  EXPECT_FALSE(FileExists(staged));

  ASSERT_EQ(covers.Set("10007803", kToc, Png()), CRUNOCoverStore::Result::ok);
  const std::string png = covers.Find("10007803", kToc);
  EXPECT_EQ(png.substr(png.size() - 4), ".png");
  EXPECT_EQ(ReadFileBytes(png), Png());
  EXPECT_EQ(ReadFileBytes(jpg), Jpeg());  // the saved one until the save
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(FileExists(jpg));
  // Nothing but the cover is left in the folder: the temporary file went by renaming.
  EXPECT_EQ(FolderNames(CoversFolder()), std::vector<std::string>{stem + ".png"});

  EXPECT_TRUE(covers.Remove("10007803", kToc));
  EXPECT_TRUE(covers.Find("10007803", kToc).empty());
  EXPECT_TRUE(covers.Remove("10007803", kToc));  // nothing to remove is no failure
  EXPECT_EQ(FolderNames(CoversFolder()), std::vector<std::string>{stem + ".png"});
  EXPECT_EQ(ReadFileBytes(path), catalogue);
  // Saving again writes the same catalogue, and the removal.
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_EQ(ReadFileBytes(path), catalogue);
  EXPECT_TRUE(FolderNames(CoversFolder()).empty());
}

// Covers that the save cannot write stay staged and keep the catalogue modified (so a close
// asks first), with a note; the next save that can write them does.
TEST_F(CoverStoreDoc, CoversTheSaveCannotWriteStayStaged) {
  std::vector<std::string> notes;
  doc.SetNoteSink([&notes](const std::string& note) { notes.push_back(note); });
  CRUNOCoverStore& covers = doc.GetCovers();
  ASSERT_EQ(covers.Set("10007803", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  doc.SetModifiedFlag(true);
  // The covers folder is a link to somewhere else: nothing is written through it.
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(CRUNOSidecar::FolderFor(path).c_str(), 0755), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), CoversFolder().c_str()), 0);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_EQ(ReadFileBytes(path), catalogue);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(covers.HasStaged());
  EXPECT_TRUE(FolderNames(elsewhere).empty());
  EXPECT_EQ(ReadFileBytes(covers.Find("10007803", kToc)), Jpeg());
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes.back().find(CoversFolder() + " に書き込めませんでした"), std::string::npos) << notes.back();
  ASSERT_EQ(::unlink(CoversFolder().c_str()), 0);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(covers.HasStaged());
  EXPECT_EQ(ReadFileBytes(CRUNOCoverStore::FindIn(CoversFolder(), "10007803", kToc)), Jpeg());
}

// What is staged and not saved goes when the catalogue is replaced, reopened or closed: the
// covers folder stays as the last save left it, and the staged files are gone.
TEST_F(CoverStoreDoc, AnUnsavedChangeLeavesTheCoversFolderAsSaved) {
  CRUNOCoverStore& covers = doc.GetCovers();
  ASSERT_EQ(covers.Set("10007803", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string saved = covers.Find("10007803", kToc);
  for (const char* end : {"open", "new", "close"}) {
    SCOPED_TRACE(end);
    auto other = std::make_unique<CRUNODoc>();
    ASSERT_TRUE(other->OnOpenDocument(path));
    CRUNOCoverStore& mine = other->GetCovers();
    ASSERT_EQ(mine.Set("10007803", kToc, Png()), CRUNOCoverStore::Result::ok);
    ASSERT_EQ(mine.Set("20000001", "", Png()), CRUNOCoverStore::Result::ok);
    const std::string staged = mine.Find("20000001", "");
    ASSERT_TRUE(FileExists(staged));
    if (std::string(end) == "open")
      ASSERT_TRUE(other->OnOpenDocument(path));
    else if (std::string(end) == "new")
      other->OnFileNew();
    else
      other.reset();
    EXPECT_EQ(FolderNames(CoversFolder()), std::vector<std::string>{saved.substr(saved.rfind('/') + 1)});
    EXPECT_EQ(ReadFileBytes(saved), Jpeg());
    EXPECT_FALSE(FileExists(staged));
    if (other && std::string(end) == "open") {
      EXPECT_EQ(other->GetCovers().Read("10007803", kToc), Jpeg());
    }
  }
  // A removal not saved leaves the saved cover too.
  ASSERT_TRUE(covers.Remove("10007803", kToc));
  doc.OnFileNew();
  EXPECT_EQ(ReadFileBytes(saved), Jpeg());
}

TEST_F(CoverStoreDoc, RefusesWhatIsNoCoverAndKeepsTheOldOne) {
  CRUNOCoverStore& covers = doc.GetCovers();
  ASSERT_EQ(covers.Set("10007803", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  EXPECT_EQ(covers.Set("10007803", kToc, "<html>not a picture</html>"), CRUNOCoverStore::Result::notImage);
  std::string huge = Jpeg();
  // Padding with zeros keeps the JPEG's first bytes, so the type check still accepts the data and
  // the size alone is the reason to refuse it.
  huge.resize(CRUNOCoverStore::kMaxBytes + 1, '\0');
  EXPECT_EQ(covers.Set("10007803", kToc, huge), CRUNOCoverStore::Result::tooLarge);
  // Both refusals must come before the stored file is touched.
  EXPECT_EQ(ReadFileBytes(covers.Find("10007803", kToc)), Jpeg());
  // One byte less than before, exactly kMaxBytes: the limit itself is allowed.
  huge.resize(CRUNOCoverStore::kMaxBytes);  // at the limit it is taken
  EXPECT_EQ(covers.Set("10007803", kToc, huge), CRUNOCoverStore::Result::ok);
  EXPECT_EQ(ReadFileBytes(path), catalogue);
}

// The sides every kind of header declares, read without decoding: the fixtures, hand-made
// headers of each layout, and headers cut short (no size known).
struct SizeCase {
  const char* name;
  std::string bytes;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

class CoverSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CoverSize, ComesFromTheHeader) {
  const std::optional<CRUNOCoverStore::ImageSize> size = CRUNOCoverStore::DeclaredSize(GetParam().bytes);
  ASSERT_EQ(size.has_value(), GetParam().size.has_value());
  if (!size) return;
  EXPECT_EQ(size->width, GetParam().size->first);
  EXPECT_EQ(size->height, GetParam().size->second);
  EXPECT_EQ(CRUNOCoverStore::HasTooManyPixels(GetParam().bytes),
            size->width > CRUNOCoverStore::kMaxSide || size->height > CRUNOCoverStore::kMaxSide);
}

std::string BmpHeader(std::uint32_t header, std::int32_t width, std::int32_t height) {
  std::string b = "BM" + std::string(12, '\0');
  const auto le32 = [&b](std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) b += static_cast<char>((v >> shift) & 0xFF);
  };
  le32(header);
  if (header == 12) {
    b += {static_cast<char>(width & 0xFF), static_cast<char>(width >> 8), static_cast<char>(height & 0xFF),
          static_cast<char>(height >> 8)};
    b += std::string(8, '\0');
  } else {
    le32(static_cast<std::uint32_t>(width));
    le32(static_cast<std::uint32_t>(height));
    b += std::string(28, '\0');
  }
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CoverSize,
    ::testing::Values(
        SizeCase{"jpegFixture", Jpeg(), std::pair{8u, 8u}}, SizeCase{"pngFixture", Png(), std::pair{8u, 8u}},
        SizeCase{"pngBomb", Bomb(), std::pair{45000u, 45000u}},
        SizeCase{"pngWide", WritePixelBombPng(8001, 1), std::pair{8001u, 1u}},
        SizeCase{"pngAtTheBound", WritePixelBombPng(8000, 8000), std::pair{8000u, 8000u}},
        SizeCase{"pngCut", Png().substr(0, 20), std::nullopt},
        // A JPEG's frame after an application segment and fill bytes, and one that never comes.
        SizeCase{"jpegAfterApp",
                 "\xFF\xD8\xFF\xE0\x00\x04"
                 "ab\xFF\xFF\xC2\x00\x11\x08\xAF\xC8\x01\x2C"s,
                 std::pair{300u, 45000u}},
        SizeCase{"jpegNoFrame",
                 "\xFF\xD8\xFF\xE0\x00\x04"
                 "ab\xFF\xDA\x00\x02"s,
                 std::nullopt},
        SizeCase{"gifScreen", "GIF89a\x40\x01\xF0\x00\x00\x00\x00\x3B"s, std::pair{320u, 240u}},
        // A small screen with a frame far past it, after a colour table and an extension.
        SizeCase{"gifFrame",
                 "GIF89a\x01\x00\x01\x00\x80\x00\x00"s + std::string(6, '\0') + "\x21\xF9\x04\0\0\0\0\0"s +
                     "\x2C\x10\x00\x00\x00\xC8\xAF\x02\x00\x00\x02\x01\x00\x00\x3B"s,
                 std::pair{45016u, 2u}},
        SizeCase{"bmpInfo", BmpHeader(40, 640, -480), std::pair{640u, 480u}},
        SizeCase{"bmpCore", BmpHeader(12, 45000, 2), std::pair{45000u, 2u}},
        SizeCase{"webpLossy", "RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9D\x01\x2A\x80\x02\xE0\x01"s, std::pair{640u, 480u}},
        SizeCase{"webpLossless", "RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F\x3F\x00\x00\x00\0\0\0\0\0"s, std::pair{64u, 1u}},
        SizeCase{"webpExtended", "RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0\xC7\xAF\x00\x01\x00\x00"s,
                 std::pair{45000u, 2u}},
        SizeCase{"noImage", "<html>", std::nullopt}),
    [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

TEST_F(CoverStoreDoc, RefusesAPictureOfTooManyPixelsBeforeDecodingIt) {
  CRUNOCoverStore& covers = doc.GetCovers();
  ASSERT_EQ(covers.Set("10007803", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  // A valid PNG of under 6 MB, within the byte limit, declaring 45,000² pixels.
  const std::string& bomb = Bomb();
  ASSERT_LT(bomb.size(), CRUNOCoverStore::kMaxBytes);
  EXPECT_EQ(covers.Set("10007803", kToc, bomb), CRUNOCoverStore::Result::tooManyPixels);
  EXPECT_EQ(covers.Set("10007804", kToc, bomb), CRUNOCoverStore::Result::tooManyPixels);
  // The disc keeps the cover it had; the other gets none.
  EXPECT_EQ(ReadFileBytes(covers.Find("10007803", kToc)), Jpeg());
  EXPECT_TRUE(covers.Find("10007804", kToc).empty());
  const std::string text = CRUNOCoverStore::TooManyPixelsText(bomb);
  EXPECT_NE(text.find("45000 × 45000"), std::string::npos) << text;
  EXPECT_NE(text.find("8000"), std::string::npos) << text;
  // At the bound it is taken.
  EXPECT_EQ(covers.Set("10007804", kToc, WritePixelBombPng(8000, 8000)), CRUNOCoverStore::Result::ok);
}

TEST_F(CoverStoreDoc, OddMediaIdsWriteInsideTheCoversFolder) {
  CRUNOCoverStore& covers = doc.GetCovers();
  for (const char* id : kOddIds) ASSERT_EQ(covers.Set(id, kToc, Jpeg()), CRUNOCoverStore::Result::ok) << id;
  ASSERT_TRUE(doc.OnSaveDocument(path));
  for (const char* id : kOddIds) {
    const std::string found = covers.Find(id, kToc);
    EXPECT_EQ(found.substr(0, found.rfind('/')), CoversFolder()) << id;
  }
  for (const std::string& name : FolderNames(CoversFolder())) EXPECT_NE(name[0], '.') << name;
  EXPECT_EQ(FolderNames(CoversFolder()).size(), std::size(kOddIds));
  // Nothing was written beside the sidecar folder or above it.
  EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);  // music.runo and music.runo.d
}

TEST_F(CoverStoreDoc, SaveAsTakesTheCoversAlong) {
  ASSERT_EQ(doc.GetCovers().Set("10007803", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  // A change staged since goes to the new name only.
  ASSERT_EQ(doc.GetCovers().Set("20000001", "", Png()), CRUNOCoverStore::Result::ok);
  const std::string other = dir.File("copy.runo");
  ASSERT_TRUE(doc.OnSaveDocument(other));
  const std::string moved = doc.GetCovers().Find("10007803", kToc);
  EXPECT_EQ(moved.substr(0, moved.rfind('/')), CRUNOCoverStore::FolderFor(other));
  EXPECT_EQ(ReadFileBytes(moved), Jpeg());
  EXPECT_EQ(ReadFileBytes(CRUNOCoverStore::FindIn(CRUNOCoverStore::FolderFor(other), "20000001", "")), Png());
  // The first catalogue keeps its own, as it was saved.
  EXPECT_EQ(ReadFileBytes(CRUNOCoverStore::FindIn(CoversFolder(), "10007803", kToc)), Jpeg());
  EXPECT_TRUE(CRUNOCoverStore::FindIn(CoversFolder(), "20000001", "").empty());
  CRUNODoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(other));
  EXPECT_FALSE(reopened.GetCovers().Find("10007803", kToc).empty());
}

TEST_F(CoverStoreDoc, ACoverChangeIsUndoneAndRedone) {
  CRUNOCoverStore& covers = doc.GetCovers();
  ASSERT_EQ(covers.Set("10007803", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  // Replaced by the PNG, then removed: two edits.
  ASSERT_EQ(covers.Set("10007803", kToc, Png()), CRUNOCoverStore::Result::ok);
  // Set has already made the change; the step only records the cover before and after it. The very
  // first Set is not recorded, so two undos lead from no cover to the PNG and then to the JPEG,
  // where they end.
  doc.RecordStep("カバーの設定", covers.MakeUndoStep("10007803", kToc, Jpeg(), Png()));
  ASSERT_TRUE(covers.Remove("10007803", kToc));
  // std::nullopt stands for having no cover, so undoing this step puts the PNG back and redoing it
  // removes the file again.
  doc.RecordStep("カバーの削除", covers.MakeUndoStep("10007803", kToc, Png(), std::nullopt));
  EXPECT_EQ(doc.GetUndoStack().GetUndoName(), "カバーの削除");
  doc.Undo();
  EXPECT_EQ(covers.Read("10007803", kToc), Png());
  doc.Undo();
  EXPECT_EQ(covers.Read("10007803", kToc), Jpeg());
  doc.Redo();
  EXPECT_EQ(covers.Read("10007803", kToc), Png());
  doc.Redo();
  EXPECT_FALSE(covers.Read("10007803", kToc).has_value());
  EXPECT_EQ(ReadFileBytes(path), catalogue);
}

TEST(CoverStore, AnUntitledCataloguesCoversReachItsFirstSave) {
  CTempDir dir;
  CRUNODoc doc;
  CRUNOCoverStore& covers = doc.GetCovers();
  ASSERT_EQ(covers.Set("1", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
  EXPECT_TRUE(covers.IsTemporary());
  const std::string kept = covers.Find("1", kToc);
  ASSERT_FALSE(kept.empty());
  // Remembered before the save, because Folder() gives a different path afterwards.
  const std::string temporary = covers.Folder();
  const std::string path = dir.File("first.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(covers.IsTemporary());
  // The cover is found under the same key as before the save; its bytes must have come along from
  // the temporary folder.
  EXPECT_EQ(ReadFileBytes(covers.Find("1", kToc)), Jpeg());
  EXPECT_EQ(covers.Folder(), CRUNOCoverStore::FolderFor(path));
  struct stat st;
  EXPECT_NE(::stat(temporary.c_str(), &st), 0);  // the temporary folder is gone
  // File New starts without covers; the saved ones stay beside their catalogue.
  doc.OnFileNew();
  EXPECT_TRUE(covers.Find("1", kToc).empty());
  // Looked up by path, since the document's store no longer belongs to this catalogue.
  EXPECT_FALSE(CRUNOCoverStore::FindIn(CRUNOCoverStore::FolderFor(path), "1", kToc).empty());
}

TEST(CoverStore, ATemporaryFolderGoesWithTheStore) {
  std::string temporary;
  {
    // The inner block ends the store's life before the check. The path is kept in a string outside
    // it, because the store cannot be asked once it is gone.
    CRUNOCoverStore covers;
    ASSERT_EQ(covers.Set("1", kToc, Jpeg()), CRUNOCoverStore::Result::ok);
    temporary = covers.Folder();
  }
  struct stat st;
  EXPECT_NE(::stat(temporary.c_str(), &st), 0);
}

// Links never lead a cover out of the folder: a covers folder that is a link, and cover files
// that are links, are passed over with a note by Save As and by `runo-tool copy`; a file that
// is no image, or a FIFO, is not copied; a copy is no more open than its original and the
// umask allow.
enum class CopyBy { saveAs, tool };

class CoverLinks : public ::testing::TestWithParam<CopyBy> {
 protected:
  CoverLinks() {
    auto disc = std::make_unique<CRUNODisc>(doc.GetRoot());
    disc->SetMediaId("10007803");
    disc->SetToc(kToc);
    doc.GetRoot()->AddDisc(std::move(disc));
    doc.SetNoteSink([this](const std::string& note) { notes += note + "\n"; });
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(::mkdir(CRUNOSidecar::FolderFor(path).c_str(), 0755), 0);
    EXPECT_EQ(::mkdir(secret.c_str(), 0700), 0);
    WriteFileBytes(secret + "/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    WriteFileBytes(secret + "/" + Stem() + ".jpg", Jpeg());
    ::chmod((secret + "/id_rsa").c_str(), 0600);
    ::chmod((secret + "/" + Stem() + ".jpg").c_str(), 0600);
    m_oldMask = ::umask(022);
  }
  ~CoverLinks() override { ::umask(m_oldMask); }

  static std::string Stem() { return CRUNOCoverStore::FileStem("10007803", kToc); }

  // Copies the catalogue to `copy` the way the case says.
  void Copy() {
    if (GetParam() == CopyBy::saveAs) {
      ASSERT_TRUE(doc.OnSaveDocument(copy));
    } else {
      std::string err;
      ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " copy " + path + " " + copy + " 2>&1", &err), 0) << err;
      notes += err;
    }
  }

  CTempDir dir;
  std::string path = dir.File("music.runo");
  std::string copy = dir.File("copy.runo");
  std::string secret = dir.File("secret");
  CRUNODoc doc;
  std::string notes;

 private:
  mode_t m_oldMask = 022;
};

TEST_P(CoverLinks, ALinkedCoversFolderIsNotFollowed) {
  const std::string covers = CRUNOCoverStore::FolderFor(path);
  ASSERT_EQ(::symlink(secret.c_str(), covers.c_str()), 0);
  // Nothing is read through the link either.
  EXPECT_TRUE(CRUNOCoverStore::FindIn(covers, "10007803", kToc).empty());
  EXPECT_TRUE(CRUNOCoverStore::FilesIn(covers).empty());
  EXPECT_FALSE(CRUNOCoverStore::ReadFile(covers + "/" + Stem() + ".jpg").has_value());
  EXPECT_FALSE(doc.GetCovers().Read("10007803", kToc).has_value());
  Copy();
  EXPECT_TRUE(FolderNames(CRUNOCoverStore::FolderFor(copy)).empty());
  EXPECT_NE(notes.find(covers + " はシンボリックリンクなので"), std::string::npos) << notes;
}

TEST_P(CoverLinks, OnlyRegularImageFilesAreCopiedAndNoMoreOpenThanBefore) {
  const std::string covers = CRUNOCoverStore::FolderFor(path);
  ASSERT_EQ(::mkdir(covers.c_str(), 0755), 0);
  // The disc's own cover name leads to the key; another name to an image outside.
  ASSERT_EQ(::symlink((secret + "/id_rsa").c_str(), (covers + "/" + Stem() + ".jpg").c_str()), 0);
  ASSERT_EQ(::symlink((secret + "/" + Stem() + ".jpg").c_str(), (covers + "/outside.jpg").c_str()), 0);
  ASSERT_EQ(::mkfifo((covers + "/waiting.jpg").c_str(), 0644), 0);
  WriteFileBytes(covers + "/notes.jpg", "not an image");
  WriteFileBytes(covers + "/private.png", Png());
  ::chmod((covers + "/private.png").c_str(), 0640);
  WriteFileBytes(covers + "/open.png", Png());
  ::chmod((covers + "/open.png").c_str(), 0666);
  EXPECT_TRUE(CRUNOCoverStore::FindIn(covers, "10007803", kToc).empty());
  EXPECT_FALSE(CRUNOCoverStore::ReadFile(covers + "/outside.jpg").has_value());
  EXPECT_FALSE(CRUNOCoverStore::ReadFile(covers + "/waiting.jpg").has_value());
  Copy();
  const std::string target = CRUNOCoverStore::FolderFor(copy);
  const std::vector<std::string> names = FolderNames(target);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"private.png", "open.png"}));
  EXPECT_EQ(ReadFileBytes(target + "/private.png"), Png());
  struct stat st;
  ASSERT_EQ(::stat((target + "/private.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat((target + "/open.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the umask's 022 taken off
  for (const char* name : {"/outside.jpg", "/"})
    EXPECT_NE(notes.find(covers + name + (std::string(name) == "/" ? Stem() + ".jpg" : "") + " はシンボリックリンク"),
              std::string::npos)
        << notes;
}

INSTANTIATE_TEST_SUITE_P(Ways, CoverLinks, ::testing::Values(CopyBy::saveAs, CopyBy::tool),
                         [](const ::testing::TestParamInfo<CopyBy>& c) {
                           return std::string(c.param == CopyBy::saveAs ? "SaveAs" : "Tool");
                         });

}  // namespace
