/*
 * Checks that edits to a catalogue document can be undone and redone, mostly by storing the whole
 * tree to bytes before and after and comparing. A fixture builds a small tree directly on the
 * records, without going through the document, so each test starts with an empty undo stack and an
 * unmodified document. The parameterised test runs one kind of edit per case through the same
 * undo, redo, undo sequence. The single tests look at what bytes can't show: record identity, the
 * modified mark, and when entries are dropped or the stack is cleared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunotrack.h"
#include "catalogue/crunoundo.h"
#include "runotestsupport.h"

namespace {

// The raw pointer is taken before the move, because the parent owns the artist afterwards. Nothing
// here tells the document, so the addition makes no undo entry by itself.
CRUNOArtist* Artist(CRUNOArtist* parent, const std::string& name) {
  auto artist = std::make_unique<CRUNOArtist>(parent);
  artist->SetName(name);
  CRUNOArtist* raw = artist.get();
  parent->AddSubArtist(std::move(artist));
  return raw;
}

CRUNODisc* Disc(CRUNOArtist* artist, const std::string& title, int tracks) {
  auto disc = std::make_unique<CRUNODisc>(artist);
  disc->SetTitle(title);
  // The second number depends on the track count, so a disc with 3 tracks gets "150 9003".
  disc->SetToc("150 " + std::to_string(9000 + tracks));
  // Indexes count from 1. With tracks 0 the loop doesn't run and the disc stays without tracks, as
  // a3 does.
  for (int i = 1; i <= tracks; ++i) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(i));
    track->SetTitle(title + " " + std::to_string(i));
    disc->AddTrack(std::move(track));
  }
  CRUNODisc* raw = disc.get();
  artist->AddDisc(std::move(disc));
  return raw;
}

// A document holding: root {A {A1 {A11; disc a11}; discs a1 a2 a3}, B {disc b1}; disc r1}.
struct Fixture {
  CRUNODoc doc;
  // These pointers lead into the tree that doc owns. They can be used again after an undo, because
  // undo puts the same objects back, but not after the document has loaded another tree.
  CRUNOArtist* a;
  CRUNOArtist* a1;
  CRUNOArtist* b;
  CRUNODisc* a2;
  Fixture() {
    CRUNOArtist* root = doc.GetRoot();
    a = Artist(root, "A");
    a1 = Artist(a, "A1");
    CRUNOArtist* a11 = Artist(a1, "A11");
    Disc(a11, "a11", 2);
    Disc(a, "a1", 1);
    a2 = Disc(a, "a2", 3);
    Disc(a, "a3", 0);
    b = Artist(root, "B");
    Disc(b, "b1", 2);
    Disc(root, "r1", 1);
  }
  std::string Bytes() const { return RUNOCatalogueFile::Store(*doc.GetRoot()); }
};

struct EditCase {
  const char* name;
  const char* undoName;
  // Must change the stored bytes and leave exactly one undo entry, however many records it
  // touches.
  std::function<void(Fixture&)> edit;
};

class UndoEach : public ::testing::TestWithParam<EditCase> {};

// Store, edit, undo, store again: the bytes are the same; redo gives the edited bytes again.
TEST_P(UndoEach, RestoresTheCatalogueByteForByte) {
  Fixture f;
  const std::string before = f.Bytes();
  GetParam().edit(f);
  const std::string after = f.Bytes();
  // An edit that changed nothing would let the comparisons after the undo pass without proving
  // anything.
  ASSERT_NE(before, after);
  EXPECT_TRUE(f.doc.IsModified());
  ASSERT_TRUE(f.doc.GetUndoStack().CanUndo());
  EXPECT_EQ(f.doc.GetUndoStack().GetUndoName(), GetParam().undoName);
  EXPECT_EQ(f.doc.GetUndoStack().GetCount(), 1u);
  f.doc.Undo();
  EXPECT_EQ(f.Bytes(), before);
  // The fixture's starting state counts as the saved one, so getting back to it clears the mark.
  EXPECT_FALSE(f.doc.IsModified());
  EXPECT_EQ(f.doc.GetUndoStack().GetRedoName(), GetParam().undoName);
  f.doc.Redo();
  EXPECT_EQ(f.Bytes(), after);
  EXPECT_TRUE(f.doc.IsModified());
  // The second undo shows that a redo leaves the entry ready to be undone again.
  f.doc.Undo();
  EXPECT_EQ(f.Bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, UndoEach,
    ::testing::Values(EditCase{"DeleteDeepArtist", "削除", [](Fixture& f) { f.doc.RemoveArtist(f.a1); }},
                      EditCase{"DeleteArtistWithEverything", "削除", [](Fixture& f) { f.doc.RemoveArtist(f.a); }},
                      EditCase{"DeleteMiddleDisc", "削除", [](Fixture& f) { f.doc.RemoveDisc(f.a2); }},
                      EditCase{"DeleteSeveralDiscs", "削除",
                               [](Fixture& f) {
                                 // The bracket joins the removals of a1, a2 and a3 into one entry.
                                 // The loop fetches the first disc anew each time, since every
                                 // removal changes the list.
                                 f.doc.BeginEdit("削除");
                                 while (f.a->GetDiscCount()) f.doc.RemoveDisc(*f.a->Discs().begin());
                                 f.doc.EndEdit();
                               }},
                      EditCase{"Rename", "名前の変更", [](Fixture& f) { f.doc.RenameArtist(f.a1, "Renamed"); }},
                      EditCase{"AddArtistAndDisc", "追加",
                               [](Fixture& f) {
                                 // Both counts are taken before the records are added, as
                                 // AddedAtTail needs them to tell old from new. B starts with 0
                                 // sub-artists and 1 disc, so whatever lies past those is the
                                 // edit.
                                 const std::size_t artists = f.b->GetSubArtistCount();
                                 const std::size_t discs = f.b->GetDiscCount();
                                 Artist(f.b, "New");
                                 Disc(f.b, "new", 2);
                                 f.doc.AddedAtTail(f.b, artists, discs);
                               }},
                      EditCase{"DiscDialogOk", "ディスクの編集",
                               [](Fixture& f) {
                                 // The copy has to be made before the disc is changed, because it
                                 // is the only record of the old title and tracks. ChangedDisc
                                 // then takes ownership of it.
                                 auto before = std::make_unique<CRUNODisc>(nullptr);
                                 before->CopyFrom(*f.a2);
                                 f.a2->SetTitle("Retitled");
                                 f.a2->DeleteAllTracks();
                                 f.doc.ChangedDisc(f.a2, std::move(before));
                               }},
                      // A cut and paste (and a drag move): the copy below the target and the original's
                      // removal are one edit.
                      EditCase{"MoveArtist", "貼り付け",
                               [](Fixture& f) {
                                 f.doc.BeginEdit("貼り付け");
                                 const std::size_t artists = f.b->GetSubArtistCount();
                                 auto copy = std::make_unique<CRUNOArtist>(f.b);
                                 copy->CopyFrom(*f.a1);
                                 f.b->AddSubArtist(std::move(copy));
                                 f.doc.AddedAtTail(f.b, artists, f.b->GetDiscCount());
                                 // A nested edit becomes part of the outer one: the case expects a
                                 // single entry, named after the outer BeginEdit.
                                 f.doc.BeginEdit("削除");
                                 f.doc.RemoveArtist(f.a1);
                                 f.doc.EndEdit();
                                 f.doc.EndEdit();
                               }}),
    [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(Undo, BringsBackTheSameRecords) {
  Fixture f;
  CRUNOArtist* a11 = *f.a1->SubArtists().begin();
  f.doc.RemoveArtist(f.a1);
  f.doc.RemoveDisc(f.a2);
  EXPECT_FALSE(f.a->FindSubArtist(f.a1));
  // Undo runs backwards, so this one restores the disc and the next one the artist.
  f.doc.Undo();
  f.doc.Undo();
  EXPECT_TRUE(f.a->FindSubArtist(f.a1));
  EXPECT_TRUE(f.a1->FindSubArtist(a11));
  EXPECT_EQ(f.a1->GetParent(), f.a);
  EXPECT_TRUE(f.a->FindDisc(f.a2));
  // The disc returns to its old place between a1 and a3 rather than to the end of the list.
  EXPECT_EQ(f.a->IndexOfDisc(f.a2), 1u);
  EXPECT_EQ(f.a2->GetParent(), f.a);
}

TEST(Undo, RedoAfterSeveralUndos) {
  Fixture f;
  const std::string start = f.Bytes();
  f.doc.RenameArtist(f.a, "One");
  const std::string one = f.Bytes();
  f.doc.RemoveArtist(f.b);
  const std::string two = f.Bytes();
  f.doc.Undo();
  f.doc.Undo();
  EXPECT_EQ(f.Bytes(), start);
  f.doc.Redo();
  EXPECT_EQ(f.Bytes(), one);
  f.doc.Redo();
  EXPECT_EQ(f.Bytes(), two);
  EXPECT_FALSE(f.doc.GetUndoStack().CanRedo());
  // A new edit after an undo drops what could be redone.
  f.doc.Undo();
  f.doc.RenameArtist(f.a, "Two");
  EXPECT_FALSE(f.doc.GetUndoStack().CanRedo());
  // The two entries are the rename to "One" and the rename to "Two"; the undone removal of B is
  // gone.
  EXPECT_EQ(f.doc.GetUndoStack().GetCount(), 2u);
}

TEST(Undo, SavedStateClearsTheModifiedMark) {
  Fixture f;
  const CTempDir dir;
  f.doc.RenameArtist(f.a, "One");
  f.doc.RenameArtist(f.a, "Two");
  ASSERT_TRUE(f.doc.OnSaveDocument(dir.File("saved.runo")));
  EXPECT_FALSE(f.doc.IsModified());
  f.doc.Undo();
  EXPECT_TRUE(f.doc.IsModified());
  f.doc.Redo();
  EXPECT_FALSE(f.doc.IsModified());
  EXPECT_EQ(f.Bytes(), RUNOCatalogueFile::Store(*RUNOCatalogueFile::Read(dir.File("saved.runo"))));
  // Once the edits that led to the saved state are dropped, no state is the saved one.
  f.doc.Undo();
  // At this point the name is "One", and the saved state "Two" can be reached only by redo. The
  // new rename drops that redo, so the next undo ends at "One", which was never saved.
  f.doc.RenameArtist(f.a, "Other");
  f.doc.Undo();
  EXPECT_TRUE(f.doc.IsModified());
}

TEST(Undo, NewAndOpenClearTheStack) {
  Fixture f;
  const CTempDir dir;
  ASSERT_TRUE(f.doc.OnSaveDocument(dir.File("c.runo")));
  f.doc.RemoveArtist(f.a);
  ASSERT_TRUE(f.doc.GetUndoStack().CanUndo());
  ASSERT_TRUE(f.doc.OnOpenDocument(dir.File("c.runo")));
  EXPECT_FALSE(f.doc.GetUndoStack().CanUndo());
  // The artist is fetched from the new root because f.a belonged to the tree before the open. The
  // rename gives OnFileNew an entry to clear.
  f.doc.RenameArtist(*f.doc.GetRoot()->SubArtists().begin(), "x");
  f.doc.OnFileNew();
  EXPECT_FALSE(f.doc.GetUndoStack().CanUndo());
  EXPECT_FALSE(f.doc.GetUndoStack().CanRedo());
}

TEST(Undo, KeepsAtMostTheLimit) {
  Fixture f;
  EXPECT_EQ(f.doc.GetUndoStack().GetLimit(), CRUNOUndoStack::kDefaultLimit);
  for (int i = 1; i <= 150; ++i) f.doc.RenameArtist(f.a, "name " + std::to_string(i));
  EXPECT_EQ(f.doc.GetUndoStack().GetCount(), 100u);
  int undone = 0;
  while (f.doc.GetUndoStack().CanUndo()) {
    f.doc.Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 100);
  // Renames 1 to 50 fell off the stack. Undoing 51 to 150 therefore stops at "name 50" and not at
  // "A".
  EXPECT_EQ(f.a->GetName(), "name 50");
  // The saved state (the start) went with the oldest edits.
  EXPECT_TRUE(f.doc.IsModified());
}

TEST(Undo, DeletingAndUndoingAgainAndAgainStaysBounded) {
  Fixture f;
  const std::string before = f.Bytes();
  for (int i = 0; i < 200; ++i) {
    f.doc.RemoveArtist(f.a);
    f.doc.Undo();
  }
  // The count includes undone entries: each removal replaces the one undone in the round before,
  // and the last one still waits for a redo.
  EXPECT_EQ(f.doc.GetUndoStack().GetCount(), 1u);
  EXPECT_EQ(f.Bytes(), before);
  for (int i = 0; i < 200; ++i) {
    f.doc.RemoveArtist(f.a);
    f.doc.Undo();
    f.doc.Redo();
    f.doc.Undo();
    // The rename drops the undone removal and stays on the stack itself, so the 200 rounds would
    // leave 200 entries without the limit.
    f.doc.RenameArtist(f.b, "B" + std::to_string(i));
  }
  EXPECT_LE(f.doc.GetUndoStack().GetCount(), CRUNOUndoStack::kDefaultLimit);
}

}  // namespace
