/*
 * Drives a catalogue document through opening, editing, undoing, saving and replacing, with real
 * files in a temporary folder. The fixture gives each test its own document wired to a recording
 * reporter and a caption sink, and most tests open a generated catalogue first so that there is a
 * path and a known child to compare with. Recording views and observers note what the document
 * held at the moment of each call, so the order of events can be checked after the operation has
 * returned. Failure cases check both the message and that the earlier state survived. The
 * remaining tests call the temporary-file, background-freeing and thread-count code directly, and
 * rely on POSIX and Linux calls.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunofreeing.h"
#include "catalogue/crunothreads.h"
#include "io/crunoarchive.h"
#include "io/crunosafefile.h"
#include "runotestsupport.h"

namespace {

// Records the hints a view receives, with the root the document held at that moment.
class CHintRecorder final : public IRUNOView {
 public:
  explicit CHintRecorder(CRUNODoc& doc) : m_doc(doc) {}
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override {
    hints.emplace_back(sender, hint, object);
    // Pushed in step with the hint, so hints[i] and roots[i] describe the same call.
    roots.push_back(m_doc.GetRoot());
  }
  std::vector<std::tuple<IRUNOView*, int, CRUNOItem*>> hints;
  // Tests compare these only as addresses, because an earlier root may already have been handed
  // over for freeing when they are read.
  std::vector<CRUNOArtist*> roots;

 private:
  CRUNODoc& m_doc;
};

// Builds the bytes with the same Store that the save tests compare against, so no binary sample
// has to be kept in step with the format. The result holds a root named CD with exactly one child.
std::string ValidCatalogue(const std::string& childName) {
  CRUNOArtist root(nullptr);
  root.SetName("CD");
  auto child = std::make_unique<CRUNOArtist>(&root);
  child->SetName(childName);
  // The root owns the child from here on; the local pointer is empty afterwards.
  root.AddSubArtist(std::move(child));
  return RUNOCatalogueFile::Store(root);
}

// GoogleTest constructs a new fixture for every test, so documents, messages, captions and folders
// never carry over from one test to the next.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.SetReporter(&reporter);
    doc.SetCaptionSink([this](const std::string& caption) { captions.push_back(caption); });
  }

  // Opens a catalogue with one child artist named `name`, so the document has a path.
  std::string OpenValid(const std::string& name) {
    const std::string path = dir.File(name + ".runo");
    WriteFileBytes(path, ValidCatalogue(name));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a string.
    EXPECT_TRUE(doc.OnOpenDocument(path));
    return path;
  }

  // Gives an empty string when the root has no children, so a test that lost its catalogue fails
  // on the comparison instead of using a null position.
  std::string FirstChildName() {
    auto pos = doc.GetRoot()->GetFirstSubArtistPosition();
    return pos ? doc.GetRoot()->GetNext(pos)->GetName() : std::string();
  }

  CTempDir dir;
  CRUNODoc doc;
  CRecordingReporter reporter;
  std::vector<std::string> captions;
};

// The whole caption while the document has no path. With a path it becomes this text, a space and
// the path in square brackets.
const std::string kTitle = "CD 管理ツール";

}  // namespace

// SetUp only attaches the reporter and the sink, so this is the state a document has before any
// file command.
TEST_F(DocumentTest, StartsWithAnEmptyRootNamedCD) {
  EXPECT_EQ(doc.GetRoot()->GetName(), "CD");
  EXPECT_EQ(doc.GetRoot()->GetParent(), nullptr);
  EXPECT_EQ(doc.GetCaption(), kTitle);
  EXPECT_TRUE(doc.GetPathName().empty());
}

TEST_F(DocumentTest, UpdatesGoToEveryViewButTheSenderInOrder) {
  CHintRecorder first(doc), second(doc);
  doc.AddView(&first);
  doc.AddView(&second);
  CRUNOArtist* root = doc.GetRoot();
  // The first view is passed as the sender, so it must stay without a hint while the second gets
  // one with sender, hint and object unchanged.
  doc.UpdateAllViews(&first, HINT_SHOW_ARTIST, root);
  EXPECT_TRUE(first.hints.empty());
  ASSERT_EQ(second.hints.size(), 1u);
  EXPECT_EQ(second.hints[0],
            std::make_tuple(static_cast<IRUNOView*>(&first), int(HINT_SHOW_ARTIST), static_cast<CRUNOItem*>(root)));
  doc.RemoveView(&second);
  // A null sender leaves nobody out: the first view now gets its first hint, and the removed
  // second view stays at the one it had.
  doc.UpdateAllViews(nullptr, HINT_REBUILD);
  EXPECT_EQ(first.hints.size(), 1u);
  EXPECT_EQ(second.hints.size(), 1u);
}

TEST_F(DocumentTest, NewClearsBeforeTheOldRootGoesAndRebuildsAfterTheNewOneExists) {
  const std::string path = OpenValid("old");
  // Set by hand so that the check for an unmodified document at the end sees a real change.
  doc.SetModifiedFlag(true);
  CHintRecorder view(doc);
  // Added after the open, so the two hints counted below come from OnFileNew alone.
  doc.AddView(&view);
  CRUNOArtist* oldRoot = doc.GetRoot();
  doc.OnFileNew();
  ASSERT_EQ(view.hints.size(), 2u);
  EXPECT_EQ(std::get<1>(view.hints[0]), HINT_CLEAR_ALL);
  // The clear hint has to come while GetRoot still returns the old root, so views can let go of
  // their pointers into it before it is replaced.
  EXPECT_EQ(view.roots[0], oldRoot);
  EXPECT_EQ(std::get<1>(view.hints[1]), HINT_REBUILD);
  EXPECT_EQ(view.roots[1], doc.GetRoot());
  EXPECT_EQ(doc.GetRoot()->GetSubArtistCount(), 0u);
  EXPECT_EQ(doc.GetCaption(), kTitle);
  EXPECT_TRUE(doc.GetPathName().empty());
  EXPECT_FALSE(doc.IsModified());
}

// The window title is the caption with a leading star while changes are unsaved: an edit
// sets it, undoing back to the saved state and the save clear it; the caption keeps its form.
TEST_F(DocumentTest, TheTitleStarsAnUnsavedCatalogue) {
  const std::string path = OpenValid("loaded");
  const std::string caption = kTitle + " [" + path + "]";
  EXPECT_EQ(captions.back(), caption);
  // The child is looked up again through the root for each rename; the path stays the same, so
  // only the star may differ in the title.
  doc.RenameArtist(*doc.GetRoot()->SubArtists().begin(), "renamed");
  EXPECT_EQ(captions.back(), "*" + caption);
  EXPECT_EQ(doc.GetCaption(), caption);
  EXPECT_EQ(doc.GetWindowTitle(), "*" + caption);
  const std::size_t told = captions.size();
  doc.RenameArtist(*doc.GetRoot()->SubArtists().begin(), "again");
  EXPECT_EQ(captions.size(), told);  // no news, no call
  // Two renames were recorded, so two undos are needed to reach the state that was opened. The
  // document counts as saved again there, without a write.
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(captions.back(), caption);
  // The redo leaves the saved state, which brings the star back. The save that follows makes the
  // current state the saved one and clears it.
  doc.Redo();
  EXPECT_EQ(captions.back(), "*" + caption);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_EQ(captions.back(), caption);
  // Marks the document as changed without an edit, so that File New has a star to remove as well
  // as a path.
  doc.SetModifiedFlag(true);
  doc.OnFileNew();
  EXPECT_EQ(captions.back(), kTitle);
}

TEST_F(DocumentTest, OpenReplacesTheCatalogueAndShowsThePath) {
  CHintRecorder view(doc);
  // Added before the open, unlike in the failure tests, because here the clear and rebuild hints
  // of the open itself are what is checked.
  doc.AddView(&view);
  CRUNOArtist* oldRoot = doc.GetRoot();
  const std::string path = OpenValid("loaded");
  ASSERT_EQ(view.hints.size(), 2u);
  EXPECT_EQ(std::get<1>(view.hints[0]), HINT_CLEAR_ALL);
  EXPECT_EQ(view.roots[0], oldRoot);
  EXPECT_EQ(std::get<1>(view.hints[1]), HINT_REBUILD);
  EXPECT_EQ(FirstChildName(), "loaded");
  EXPECT_EQ(doc.GetCaption(), kTitle + " [" + path + "]");
  EXPECT_EQ(captions.back(), doc.GetCaption());
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_TRUE(reporter.Messages().empty());
}

// A file of zero bytes is not a format error: it gives the same root named CD, without children,
// as a new document. A catalogue that is cut short is refused instead, as the open failures below
// show.
TEST_F(DocumentTest, AnEmptyFileOpensAsTheEmptyCatalogue) {
  const std::string path = dir.File("empty.runo");
  WriteFileBytes(path, "");
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(doc.GetRoot()->GetName(), "CD");
  EXPECT_EQ(doc.GetRoot()->GetSubArtistCount(), 0u);
}

// One way for an open to fail. The maker is a plain function pointer, so the lambdas in the table
// can capture nothing and get the folder as an argument.
struct OpenFailure {
  const char* name;
  std::string (*make)(const CTempDir&);  // returns the path to open
  const char* text;                      // %1 stands for the path
};

// Joins the fixture with the parameter, so each failure runs against its own document and folder.
class DocumentOpenFailure : public DocumentTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(DocumentOpenFailure, ReportsAndKeepsTheOpenCatalogue) {
  const std::string kept = OpenValid("kept");
  const std::string caption = doc.GetCaption();
  CHintRecorder view(doc);
  // Joins after the good catalogue is open, so any hint it records would come from the failed
  // open. None may arrive, since the file has to prove readable before the views are told to
  // clear.
  doc.AddView(&view);
  const std::string path = GetParam().make(dir);

  EXPECT_FALSE(doc.OnOpenDocument(path));

  ASSERT_EQ(reporter.Messages().size(), 1u);
  const RUNOMessage& m = reporter.Messages()[0];
  std::string text = GetParam().text;
  // Puts the path in place of the first %1. The text for a damaged file names no path and is
  // compared as it stands.
  if (auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, path);
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.caption, "RUNO");
  EXPECT_EQ(m.icon, RUNOMessage::iconExclamation);
  EXPECT_TRUE(view.hints.empty());
  EXPECT_EQ(FirstChildName(), "kept");
  EXPECT_EQ(doc.GetPathName(), kept);
  EXPECT_EQ(doc.GetCaption(), caption);
}

// The row's name becomes the end of the test name, so it must be unique here and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentOpenFailure,
                         ::testing::Values(OpenFailure{"missing",
                                                       [](const CTempDir& d) { return d.File("nothere.runo"); },
                                                       "%1 が見つかりませんでした。"},
                                           OpenFailure{"cut_short",
                                                       [](const CTempDir& d) {
                                                         const std::string p = d.File("cut.runo");
                                                         const std::string bytes = ValidCatalogue("x");
                                                         // Drops the last three bytes, so the start of the
                                                         // file is valid and reading fails only when the data
                                                         // runs out.
                                                         WriteFileBytes(p, bytes.substr(0, bytes.size() - 3));
                                                         return p;
                                                       },
                                                       "予期しないﾌｧｲﾙ形式です。"},
                                           OpenFailure{"directory", [](const CTempDir& d) { return d.Path(); },
                                                       "%1 には無効なﾊﾟｽが含まれています。"},
                                           OpenFailure{"not_a_folder",
                                                       [](const CTempDir& d) {
                                                         // A path that goes through a plain file as if it
                                                         // were a folder fails differently from a missing
                                                         // name, and gets the invalid-path text instead of
                                                         // the not-found one.
                                                         WriteFileBytes(d.File("plain"), "x");
                                                         return d.File("plain/inside.runo");
                                                       },
                                                       "%1 には無効なﾊﾟｽが含まれています。"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(DocumentTest, UnreadableFileIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = dir.File("locked.runo");
  // Written first, since mode 0 set on the next line takes away the right to open the file for
  // writing as well as for reading.
  WriteFileBytes(path, ValidCatalogue("x"));
  ::chmod(path.c_str(), 0);
  EXPECT_FALSE(doc.OnOpenDocument(path));
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text, path + " へのｱｸｾｽは拒否されました。");
}

TEST_F(DocumentTest, SaveWritesTheCatalogueAndKeepsThePermissions) {
  // The mode is changed to 0640 after the open, so the save has to find it on the disk and carry
  // it over to the new contents.
  const std::string path = OpenValid("saved");
  ::chmod(path.c_str(), 0640);
  auto extra = std::make_unique<CRUNOArtist>(doc.GetRoot());
  extra->SetName("more");
  doc.GetRoot()->AddSubArtist(std::move(extra));
  // The artist was added straight to the root and not through an edit of the document, so the flag
  // is set by hand to give the save something to clear.
  doc.SetModifiedFlag(true);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(ReadFileBytes(path), RUNOCatalogueFile::Store(*doc.GetRoot()));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits and leaves only the permissions for the comparison.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the catalogue is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(DocumentTest, SavingThroughALinkWritesItsTarget) {
  const std::string target = OpenValid("target");
  const std::string link = dir.File("link.runo");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  doc.GetRoot()->SetName("changed");
  ASSERT_TRUE(doc.OnSaveDocument(link));
  struct stat st;
  // lstat looks at the link itself where stat would follow it. A save that replaced the link with
  // a regular file would fail the S_ISLNK check, although the contents read through that name
  // would be right.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(target), RUNOCatalogueFile::Store(*doc.GetRoot()));
}

// A link that leads nowhere is refused with a message naming it, and stays a link.
TEST_F(DocumentTest, SavingThroughABrokenLinkFailsAndKeepsTheLink) {
  OpenValid("kept");
  const std::string dangling = dir.File("dangling.runo");
  const std::string loop = dir.File("loop.runo");
  ASSERT_EQ(::symlink(dir.File("gone.runo").c_str(), dangling.c_str()), 0);
  // A link to itself never resolves, so it fails with the invalid-path text, while the dangling
  // link fails as not found.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {{dangling, dangling + " が見つかりませんでした。"},
                                                       {loop, loop + " には無効なﾊﾟｽが含まれています。"}};
  for (const auto& [link, text] : cases) {
    SCOPED_TRACE(link);
    // Emptied for each case, so that the count of one below applies to this save alone.
    reporter.Clear();
    EXPECT_FALSE(doc.OnSaveDocument(link));
    ASSERT_EQ(reporter.Messages().size(), 1u);
    EXPECT_EQ(reporter.Messages()[0].text, text);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  // The refused save must not have created the missing target through the link either.
  EXPECT_FALSE(FileExists(dir.File("gone.runo")));
}

// A read-only catalogue is not replaced, even by a user (root) whom the folder lets rename.
TEST_F(DocumentTest, ReadOnlyFileIsNotReplaced) {
  const std::string path = OpenValid("readonly");
  const std::string before = ReadFileBytes(path);
  ::chmod(path.c_str(), 0444);
  // Makes the catalogue in memory differ from the file, so a save that wrote after all would show
  // in the byte comparison.
  doc.GetRoot()->SetName("changed");
  EXPECT_FALSE(doc.OnSaveDocument(path));
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text, path + " へのｱｸｾｽは拒否されました。");
  EXPECT_EQ(ReadFileBytes(path), before);
}

// Temporary files left by a killed save are removed by the next save of the same file; one
// that a running save holds (locked) and those of other files stay.
TEST_F(DocumentTest, SaveRemovesStaleTemporariesOfTheSameFile) {
  const std::string path = OpenValid("cat");
  // Temporary names have the form dot, file name, dot, six characters. This one and the held one
  // belong to cat.runo; the third has the same ending but belongs to other.runo.
  const std::string stale = dir.File(".cat.runo.aB3dE9");
  const std::string held = dir.File(".cat.runo.Zz0011");
  const std::string other = dir.File(".other.runo.aB3dE9");
  for (const std::string& p : {stale, held, other}) WriteFileBytes(p, std::string(1000, 'x'));
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to the open file and not to the process, so the save meets it as a
  // foreign lock although both run in this process. The descriptor must stay open until the save
  // is done, because closing it releases the lock.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(doc.OnSaveDocument(path));
  ::close(fd);
  EXPECT_FALSE(FileExists(stale));
  EXPECT_TRUE(FileExists(held));
  EXPECT_TRUE(FileExists(other));
  EXPECT_EQ(ReadFileBytes(path), RUNOCatalogueFile::Store(*doc.GetRoot()));
}

// Saves of one file at the same time never take each other's temporary file for a left-over
// one: each is locked before it has a name, so none is removed or locked by another save.
TEST(SafeFile, SavesAtTheSameTimeKeepTheirOwnTemporaryFiles) {
  CTempDir dir;
  const std::string path = dir.File("busy.runo");
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  // Threads only count here; the total is checked on the main thread once all have been joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // An exception that left a thread's function would end the whole test program, so a file
        // error is counted as a failure instead.
        try {
          // Nothing is written, and the object goes out of scope at the end of the round. It must
          // then take its temporary file away without creating busy.runo, which the empty folder
          // at the end confirms.
          CRUNOSafeFile file(path);
          struct stat st;
          // One link means that the file still has its name in the folder. A count of zero would
          // mean that another save had removed it.
          if (::fstat(file.Descriptor(), &st) != 0 || st.st_nlink != 1) ++failures;
        } catch (const CRUNOFileError&) {
          ++failures;
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Nothing is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}

// A FIFO or a device named as the catalogue is refused at once with the file message, instead
// of an open that waits for a writer or reads without end.
TEST_F(DocumentTest, AFifoOrADeviceIsRefused) {
  const std::string path = OpenValid("kept");
  const std::string fifo = dir.File("fifo.runo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/null matters as well as /dev/zero: it reads as zero bytes, which in a regular file would
  // open as the empty catalogue.
  for (const std::string& name : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    reporter.Clear();
    EXPECT_FALSE(doc.OnOpenDocument(name));
    ASSERT_EQ(reporter.Messages().size(), 1u);
    EXPECT_EQ(reporter.Messages()[0].text, name + " には無効なﾊﾟｽが含まれています。");
    EXPECT_EQ(doc.GetPathName(), path);
  }
}

TEST_F(DocumentTest, FailedSaveAsKeepsPathCaptionAndOldFile) {
  const std::string path = OpenValid("mine");
  const std::string caption = doc.GetCaption();
  // The folder does not exist, so the save fails before there is any new file, and the document
  // has to stay with its old path.
  const std::string target = dir.File("no-such-folder/new.runo");
  EXPECT_FALSE(doc.OnSaveDocument(target));
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text, target + " が見つかりませんでした。");
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_EQ(doc.GetCaption(), caption);
}

// A write that fails half-way (the file-size limit is lower than the catalogue) must leave
// the old file as it was and no temporary file behind. Runs in a child process, so the
// limit does not reach the test runner.
TEST_F(DocumentTest, WriteFailureLeavesTheOldFileUntouched) {
  const std::string path = OpenValid("original");
  const std::string before = ReadFileBytes(path);
  // 2000 names of 200 characters make 400000 characters, far above the limit of 65536 bytes, so
  // the write is sure to stop part of the way.
  for (int i = 0; i < 2000; ++i) {
    auto artist = std::make_unique<CRUNOArtist>(doc.GetRoot());
    artist->SetName(std::string(200, 'w'));
    doc.GetRoot()->AddSubArtist(std::move(artist));
  }
  // Assertions that fail in the child would not be counted in this process, so the lambda folds
  // its checks into an exit status: 0 when all hold, 1 otherwise.
  const int status = RunWithFileSizeLimit(64 * 1024, [&] {
    const bool saved = doc.OnSaveDocument(path);
    const bool reported = reporter.Messages().size() == 1 &&
                          reporter.Messages()[0].text == path + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。";
    return !saved && reported && doc.GetPathName() == path ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the save did not fail as a full disk";
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(DocumentTest, ACatalogueTooDeepToReadBackIsNotSaved) {
  const std::string path = OpenValid("shallow");
  const std::string before = ReadFileBytes(path);
  CRUNOArtist* node = doc.GetRoot();
  // The loop includes the limit itself, so it nests kMaxArtistDepth + 1 artists below the root,
  // enough to pass the depth that can be read.
  for (int i = 0; i <= CRUNOArchive::kMaxArtistDepth; ++i) {
    auto child = std::make_unique<CRUNOArtist>(node);
    // Taken before the move, because the unique pointer is empty once the parent owns the child.
    CRUNOArtist* next = child.get();
    node->AddSubArtist(std::move(child));
    node = next;
  }
  EXPECT_FALSE(doc.OnSaveDocument(path));
  ASSERT_EQ(reporter.Messages().size(), 1u);
  // This failure comes from the catalogue and not from the disk, so the text is the general one
  // for a failed save and names no path.
  EXPECT_EQ(reporter.Messages()[0].text, "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。");
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(DocumentFileErrors, EveryCauseHasItsText) {
  // Goes from errno through the cause to the text, so both mappings are checked at once. EPROTO
  // shows the unknown-error text.
  const std::vector<std::pair<int, std::string>> cases = {
      {ENOENT, "p が見つかりませんでした。"},
      {EACCES, "p へのｱｸｾｽは拒否されました。"},
      {EMFILE, "開いているﾌｧｲﾙが多すぎるため、p を開けませんでした。"},
      {ENOSPC, "p へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"},
      {EIO, "p へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"},
      {EBADF, "p へ無効なﾌｧｲﾙ ﾊﾝﾄﾞﾙが関連付けられていました。"},
      {ESPIPE, "p のｼｰｸに失敗しました。"},
      {ENOLCK, "p へのｱｸｾｽ中にﾛｯｸ違反が発生しました。"},
      {ETXTBSY, "p へのｱｸｾｽ中に共有違反が発生しました。"},
      {ENAMETOOLONG, "p には無効なﾊﾟｽが含まれています。"},
      {EPROTO, "p へのｱｸｾｽ中に不明なｴﾗｰが発生しました。"},
  };
  for (const auto& [err, text] : cases)
    EXPECT_EQ(RUNOCatalogueFile::FileErrorText(CRUNOFileError::CauseFromErrno(err), "p"), text) << err;
  // These causes are given directly, as no errno value in the table above leads to them.
  EXPECT_EQ(RUNOCatalogueFile::FileErrorText(CRUNOFileError::none, "p"), "ｴﾗｰはありませんでした。");
  EXPECT_EQ(RUNOCatalogueFile::FileErrorText(CRUNOFileError::endOfFile, "p"), "p の末尾以降にｱｸｾｽしようとしました。");
  EXPECT_EQ(RUNOCatalogueFile::FileErrorText(CRUNOFileError::directoryFull, "p"),
            "p を作成できませんでした。そのﾃﾞｨﾚｸﾄﾘはいっぱいです。");
}

namespace {

// Records what the document tells an item model, with the counts the owner held at each
// call, so a test sees that every Begin comes before the change and every End after it.
class CObserverLog final : public IRUNORecordObserver {
 public:
  void OnBeginReset() override { log.push_back("begin reset"); }
  void OnEndReset() override { log.push_back("end reset"); }
  // Both row numbers are inclusive, so a single row is logged as 2-2.
  void OnBeginRemoveArtists(CRUNOArtist* p, std::size_t f, std::size_t l) override { Range("-artists", p, f, l); }
  void OnEndRemoveArtists(CRUNOArtist* p) override { End("-artists", p->GetSubArtistCount()); }
  void OnBeginInsertArtists(CRUNOArtist* p, std::size_t f, std::size_t l) override { Range("+artists", p, f, l); }
  void OnEndInsertArtists(CRUNOArtist* p) override { End("+artists", p->GetSubArtistCount()); }
  void OnBeginRemoveDiscs(CRUNOArtist* p, std::size_t f, std::size_t l) override { Range("-discs", p, f, l); }
  void OnEndRemoveDiscs(CRUNOArtist* p) override { End("-discs", p->GetDiscCount()); }
  void OnBeginInsertDiscs(CRUNOArtist* p, std::size_t f, std::size_t l) override { Range("+discs", p, f, l); }
  void OnEndInsertDiscs(CRUNOArtist* p) override { End("+discs", p->GetDiscCount()); }
  void OnArtistChanged(CRUNOArtist* artist) override { log.push_back("artist " + artist->GetName()); }
  void OnDiscChanged(CRUNODisc* disc) override { log.push_back("disc " + disc->GetTitle()); }
  std::vector<std::string> log;

 private:
  void Range(const char* what, CRUNOArtist* p, std::size_t first, std::size_t last) {
    // The character after the sign tells the two kinds apart: 'd' in "-discs", 'a' in "-artists".
    // The count is read during the call, so a Begin that came after its change would log the wrong
    // number.
    const bool discs = what[1] == 'd';
    const std::size_t count = discs ? p->GetDiscCount() : p->GetSubArtistCount();
    log.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last) + " of " +
                  std::to_string(count));
  }
  void End(const char* what, std::size_t count) {
    log.push_back(std::string("end ") + what + " now " + std::to_string(count));
  }
};

}  // namespace

TEST_F(DocumentTest, RecordObserversSeeEveryChangeBeforeAndAfterItHappens) {
  CRUNOArtist* a = AddArtistUtf8(*doc.GetRoot(), "A");
  std::vector<CRUNODisc*> discs;
  for (int i = 0; i < 6; ++i) {
    auto disc = std::make_unique<CRUNODisc>(a);
    disc->SetTitle("d" + std::to_string(i));
    discs.push_back(disc.get());
    a->AddDisc(std::move(disc));
  }
  CObserverLog observer;
  // Added after the six discs are in place, so the log starts with the first edit made through the
  // document.
  doc.AddRecordObserver(&observer);

  // Discs 1, 2 and 4 go as two runs; the second run's row is counted after the first went.
  doc.RemoveDiscs({discs[4], discs[1], discs[2]});
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  artists.push_back(std::make_unique<CRUNOArtist>());
  artists.back()->SetName("B");
  std::vector<std::unique_ptr<CRUNODisc>> added;
  added.push_back(std::make_unique<CRUNODisc>());
  added.back()->SetTitle("new");
  // Kept before the vector is moved away. The disc is made without a parent, and AppendRecords
  // must set it.
  CRUNODisc* newDisc = added.back().get();
  doc.AppendRecords(a, std::move(artists), std::move(added));
  EXPECT_EQ(newDisc->GetParent(), a);
  EXPECT_EQ(a->GetSubArtistCount(), 1u);
  doc.RenameArtist(a, "A2");
  // The disc is edited in place, so its old state has to be copied first and handed over with the
  // notice for the undo to restore.
  auto before = std::make_unique<CRUNODisc>();
  before->CopyFrom(*discs[0]);
  discs[0]->SetTitle("edited");
  doc.ChangedDisc(discs[0], std::move(before));
  doc.RemoveArtist(*a->SubArtists().begin());
  doc.Undo();

  // Three discs are left after the removal, so the new one goes in at row 3. The last four entries
  // are the removal of artist B and its undo.
  const std::vector<std::string> expected = {
      "-discs 1-2 of 6",    "end -discs now 4",   "-discs 2-2 of 4",   "end -discs now 3",  "+artists 0-0 of 0",
      "end +artists now 1", "+discs 3-3 of 3",    "end +discs now 4",  "artist A2",         "disc edited",
      "-artists 0-0 of 1",  "end -artists now 0", "+artists 0-0 of 0", "end +artists now 1"};
  // The undo tells the row that comes back, as the removal told the row that went.
  EXPECT_EQ(observer.log, expected);
  EXPECT_EQ(a->GetSubArtistCount(), 1u);  // the undo brought the artist back

  // One undo step per recorded call: the removal of three discs is one edit.
  while (doc.GetUndoStack().CanUndo()) doc.Undo();
  EXPECT_EQ(a->GetDiscCount(), 6u);
  EXPECT_EQ(a->GetSubArtistCount(), 0u);

  // Undone and redone, every edit above says which rows it changes: no reset.
  while (doc.GetUndoStack().CanRedo()) doc.Redo();
  EXPECT_EQ(a->GetDiscCount(), 4u);
  EXPECT_EQ(a->GetSubArtistCount(), 0u);
  EXPECT_EQ(std::count(observer.log.begin(), observer.log.end(), "begin reset"), 0);

  // An edit holding a step that cannot say what it changes is undone between a reset.
  struct CSilentStep final : IRUNOUndoStep {
    int* undone;
    explicit CSilentStep(int* count) : undone(count) {}
    void Undo() override { ++*undone; }
    void Redo() override { --*undone; }
  };
  int undone = 0;
  // The rename and the silent step become one undo step. Undone alone, the rename would be
  // reported as a changed artist, but the silent step turns the whole edit into a reset.
  doc.BeginEdit("cover");
  doc.RenameArtist(a, "A3");
  doc.RecordStep("cover", std::make_unique<CSilentStep>(&undone));
  doc.EndEdit();
  // Drops the notices of the edit itself, so only those of the undo are compared.
  observer.log.clear();
  doc.Undo();
  EXPECT_EQ(observer.log, (std::vector<std::string>{"begin reset", "end reset"}));
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(a->GetName(), "A2");

  observer.log.clear();
  doc.RemoveRecordObserver(&observer);
  // A real change, made after the observer was taken off, which must therefore not reach the log.
  doc.RemoveDisc(discs[0]);
  EXPECT_TRUE(observer.log.empty());
}

TEST_F(DocumentTest, ReplacingTheCatalogueIsOneResetWhileTheOldRecordsStillExist) {
  const std::string path = OpenValid("old");
  struct CRootCheck final : IRUNORecordObserver {
    CRUNODoc* doc = nullptr;
    std::vector<std::string> names;
    // Reads a name from the old catalogue, so its records must still be intact at this point. It
    // takes the first child without a check and needs a root that has one.
    void OnBeginReset() override { names.push_back((*doc->GetRoot()->SubArtists().begin())->GetName()); }
    void OnEndReset() override { names.push_back(std::to_string(doc->GetRoot()->GetSubArtistCount())); }
  } check;
  check.doc = &doc;
  doc.AddRecordObserver(&check);
  doc.OnFileNew();
  EXPECT_EQ(check.names, (std::vector<std::string>{"old", "0"}));
  EXPECT_FALSE(path.empty());
}

TEST_F(DocumentTest, TheReplacedCatalogueIsFreedOnceTheReplacementIsDone) {
  OpenValid("old");
  // The counter is a running total shared by the whole process, so catalogues still waiting from
  // earlier tests have to be freed before it is read.
  CRUNOFreeing::Wait();
  const std::uint64_t before = CRUNOFreeing::Freed();
  doc.OnFileNew();
  OpenValid("next");
  CRUNOFreeing::Wait();
  // The first catalogue, then the empty one of File New.
  EXPECT_EQ(CRUNOFreeing::Freed(), before + 2);
  EXPECT_EQ(FirstChildName(), "next");
}

TEST(Freeing, CataloguesHandedOverFromManyThreadsAreAllFreed) {
  CRUNOFreeing::Wait();
  const std::uint64_t before = CRUNOFreeing::Freed();
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      // kEach is a constant expression, so the lambda can use it without a capture.
      for (int i = 0; i < kEach; ++i) {
        auto root = std::make_unique<CRUNOArtist>(nullptr);
        auto child = std::make_unique<CRUNOArtist>(root.get());
        child->SetName("child");
        auto disc = std::make_unique<CRUNODisc>(child.get());
        disc->SetTitle("title");
        child->AddDisc(std::move(disc));
        root->AddSubArtist(std::move(child));
        CRUNOFreeing::Later(std::move(root));
      }
    });
  for (std::thread& thread : threads) thread.join();
  CRUNOFreeing::Later(nullptr);  // nothing to free, nothing counted
  CRUNOFreeing::Wait();
  // The count goes by catalogue handed over and not by record: 4 * 25 = 100, although each root
  // also holds a child and a disc.
  EXPECT_EQ(CRUNOFreeing::Freed(), before + kThreads * kEach);
}

TEST(WorkerThreads, FollowTheProcessorsTheThreadMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  // The mask holds just the lowest processor already allowed, because pinning the thread to one
  // outside its set could be refused.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // Must be read while the thread is pinned. The full mask is put back before the checks, so later
  // tests are not held to one processor.
  const unsigned pinned = RUNOWorkerThreads();
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 1u);
  // The count is capped at 8: 4 allowed processors give 4 threads, and 16 give 8.
  EXPECT_EQ(RUNOWorkerThreads(), std::min(8u, static_cast<unsigned>(CPU_COUNT(&all))));
}
