/*
 * Checks the tree of catalogue records, in which artists own sub-artists and discs and discs own
 * tracks, and the text storage CRUNOTexts by itself. Records go into a list as a unique_ptr and
 * come out of it the same way, while cursors and ranges hand out plain pointers that own nothing.
 * The tests build small trees with MakeDisc, read lists back as strings in their order, and
 * compare whole trees by the bytes RUNOCatalogueFile::Store makes of them. Several tests destroy
 * the source before reading the copy, so that shared data would show.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunotexts.h"

namespace {

// The parent is only noted in the disc; the caller still has to hand the disc to AddDisc. Tracks
// are numbered from 1, so the track at position 0 of "d" is "d-1". The i % 10 keeps the time at
// five characters: track 12 gets "03:02".
std::unique_ptr<CRUNODisc> MakeDisc(CRUNOArtist* parent, const std::string& title, int tracks = 0) {
  auto disc = std::make_unique<CRUNODisc>(parent);
  disc->SetTitle(title);
  for (int i = 1; i <= tracks; ++i) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(i));
    track->SetTitle(title + "-" + std::to_string(i));
    track->SetTime("03:0" + std::to_string(i % 10));
    disc->AddTrack(std::move(track));
  }
  return disc;
}

std::vector<std::string> ChildNames(CRUNOArtist& artist) {
  std::vector<std::string> names;
  // GetNext returns the record at the cursor and moves the cursor on in the same call. After the
  // last record the cursor turns false, which ends the loop, and for an empty list it is false
  // from the start.
  for (auto pos = artist.GetFirstSubArtistPosition(); pos;) names.push_back(artist.GetNext(pos)->GetName());
  return names;
}

std::vector<std::string> DiscTitles(CRUNOArtist& artist) {
  std::vector<std::string> titles;
  for (auto pos = artist.GetFirstDiscPosition(); pos;) titles.push_back(artist.GetNext(pos)->GetTitle());
  return titles;
}

}  // namespace

TEST(Records, NewRecordsAreEmptyAndKeepTheirKind) {
  CRUNOArtist artist(nullptr);
  CRUNODisc disc(&artist);
  CRUNOTrack track;
  EXPECT_EQ(artist.GetKind(), CRUNOItem::KIND_ARTIST);
  EXPECT_EQ(disc.GetKind(), CRUNOItem::KIND_DISC);
  EXPECT_EQ(track.GetKind(), CRUNOItem::KIND_TRACK);
  EXPECT_EQ(disc.GetParent(), &artist);
  EXPECT_TRUE(artist.GetName().empty());
  EXPECT_TRUE(disc.GetNotes().empty());
  // The disc was constructed with this artist as its parent, yet the artist's list is empty:
  // naming a parent does not add the record to it.
  EXPECT_FALSE(artist.GetFirstDiscPosition());
  EXPECT_FALSE(artist.GetFirstSubArtistPosition());
  EXPECT_FALSE(disc.GetFirstTrackPosition());
  disc.DeleteAllTracks();  // nothing to delete
  EXPECT_EQ(disc.GetTrackCount(), 0u);
}

TEST(Records, EveryDiscTextIsItsOwnField) {
  CRUNODisc disc;
  using Setter = void (CRUNODisc::*)(std::string_view);
  using Getter = std::string (CRUNODisc::*)() const;
  // The pointers to members let one loop set all the fields before any is read, so a setter that
  // writes into another field is caught.
  const std::vector<std::pair<Setter, Getter>> fields = {
      {&CRUNODisc::SetMediaId, &CRUNODisc::GetMediaId}, {&CRUNODisc::SetToc, &CRUNODisc::GetToc},
      {&CRUNODisc::SetTitle, &CRUNODisc::GetTitle},     {&CRUNODisc::SetArtist, &CRUNODisc::GetArtist},
      {&CRUNODisc::SetGenre, &CRUNODisc::GetGenre},     {&CRUNODisc::SetLanguage, &CRUNODisc::GetLanguage},
      {&CRUNODisc::SetLabel, &CRUNODisc::GetLabel},     {&CRUNODisc::SetYear, &CRUNODisc::GetYear},
      {&CRUNODisc::SetNotes, &CRUNODisc::GetNotes}};
  // Field i gets i + 1 copies of its own letter, so both length and content differ: the TOC is
  // "bb" and the notes are nine times "i". Mixed-up fields cannot compare equal by chance.
  for (std::size_t i = 0; i < fields.size(); ++i) (disc.*fields[i].first)(std::string(i + 1, char('a' + i)));
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ((disc.*fields[i].second)(), std::string(i + 1, char('a' + i))) << "field " << i;
  // Replacing one field leaves the others, including an empty one in between.
  disc.SetGenre("");
  // The title grows from three bytes to six just after the genre shrank from five to none. The
  // fields before and after them have to come through both changes unharmed.
  disc.SetTitle("\x83\x65\x83\x58\x83\x67");  // CP932 bytes, kept unconverted
  EXPECT_EQ(disc.GetGenre(), "");
  EXPECT_EQ(disc.GetTitle(), "\x83\x65\x83\x58\x83\x67");
  EXPECT_EQ(disc.GetToc(), "bb");
  EXPECT_EQ(disc.GetNotes(), std::string(9, 'i'));
}

TEST(Records, ListsFindByIdentityAndUnlinkOnlyTheirOwn) {
  CRUNOArtist root(nullptr);
  // Both discs have the same title, so only their addresses tell them apart. The plain pointers
  // stay good after AddDisc because the list takes over the object itself and makes no copy.
  CRUNODisc* first = MakeDisc(&root, "same").release();
  CRUNODisc* second = MakeDisc(&root, "same").release();
  root.AddDisc(std::unique_ptr<CRUNODisc>(first));
  root.AddDisc(std::unique_ptr<CRUNODisc>(second));

  auto pos = root.FindDisc(second);
  ASSERT_TRUE(pos);
  EXPECT_EQ(root.GetNext(pos), second);
  // The second disc is the last in the list, so moving past it ends the cursor.
  EXPECT_FALSE(pos);

  CRUNODisc stranger(nullptr);
  // A disc that is not in the list gives back null and leaves the list as it was.
  EXPECT_EQ(root.RemoveDisc(&stranger), nullptr);
  EXPECT_EQ(root.GetDiscCount(), 2u);

  std::unique_ptr<CRUNODisc> removed = root.RemoveDisc(first);
  EXPECT_EQ(removed.get(), first);
  EXPECT_EQ(root.GetDiscCount(), 1u);

  auto child = std::make_unique<CRUNOArtist>(&root);
  CRUNOArtist* childPtr = child.get();
  root.AddSubArtist(std::move(child));
  CRUNOArtist other(nullptr);
  EXPECT_EQ(root.RemoveSubArtist(&other), nullptr);
  // The returned unique_ptr is a temporary, so the child is destroyed at the end of this statement
  // and childPtr must not be followed afterwards.
  EXPECT_EQ(root.RemoveSubArtist(childPtr).get(), childPtr);
  EXPECT_EQ(root.GetSubArtistCount(), 0u);
}

TEST(Records, CursorSurvivesUnlinkingTheElementJustPassed) {
  CRUNOArtist root(nullptr);
  for (const char* t : {"a", "b", "c", "d"}) root.AddDisc(MakeDisc(&root, t));
  std::vector<std::unique_ptr<CRUNODisc>> removed;
  for (auto pos = root.GetFirstDiscPosition(); pos;) {
    // Keeps the place of the disc before GetNext moves pos on. When "b" is unlinked, pos already
    // stands at "c", so the loop goes on from a disc still in the list. Removing "c" right after
    // it covers two neighbours in a row.
    auto at = pos;
    CRUNODisc* disc = root.GetNext(pos);
    if (disc->GetTitle() == "b" || disc->GetTitle() == "c") removed.push_back(root.RemoveDiscAt(at));
  }
  EXPECT_EQ(DiscTitles(root), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(removed.size(), 2u);
  auto all = root.RemoveAllDiscs();
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(root.GetDiscCount(), 0u);
}

TEST(Records, CopyOfAnEmptyArtistCopiesTheNameOnly) {
  CRUNOArtist parent(nullptr);
  CRUNOArtist source(nullptr);
  source.SetName("src");
  CRUNOArtist copy(&parent);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetName(), "src");
  // The copy keeps the parent it was constructed with; the source's null parent is not taken over.
  EXPECT_EQ(copy.GetParent(), &parent);
  EXPECT_EQ(copy.GetSubArtistCount(), 0u);
  EXPECT_EQ(copy.GetDiscCount(), 0u);
}

TEST(Records, DeepCopySharesNothingAndOutlivesTheSource) {
  auto source = std::make_unique<CRUNOArtist>(nullptr);
  source->SetName("top");
  for (const char* name : {"x", "y"}) {
    auto child = std::make_unique<CRUNOArtist>(source.get());
    // Each child is filled while the test still owns it and is added last, since the move into the
    // list leaves the unique_ptr empty.
    child->SetName(name);
    auto grandchild = std::make_unique<CRUNOArtist>(child.get());
    grandchild->SetName(std::string(name) + "1");
    grandchild->AddDisc(MakeDisc(grandchild.get(), std::string(name) + "-deep", 3));
    child->AddSubArtist(std::move(grandchild));
    child->AddDisc(MakeDisc(child.get(), std::string(name) + "-d1", 2));
    child->AddDisc(MakeDisc(child.get(), std::string(name) + "-d2", 1));
    source->AddSubArtist(std::move(child));
  }
  source->AddDisc(MakeDisc(source.get(), "top-d", 4));
  const std::string before = RUNOCatalogueFile::Store(*source);

  CRUNOArtist copy(nullptr);
  copy.CopyFrom(*source);
  // Equal bytes stand for equal trees here, which saves comparing the records one by one. The
  // checks on the pointers are still needed, because the bytes say nothing about addresses or
  // parents.
  EXPECT_EQ(RUNOCatalogueFile::Store(copy), before);
  EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"x", "y"}));

  // Every record of the copy is new and parented to its copy.
  auto pos = copy.GetFirstSubArtistPosition();
  CRUNOArtist* x = copy.GetNext(pos);
  EXPECT_EQ(x->GetParent(), &copy);
  auto spos = source->GetFirstSubArtistPosition();
  EXPECT_NE(x, source->GetNext(spos));
  auto dpos = x->GetFirstDiscPosition();
  CRUNODisc* d = x->GetNext(dpos);
  EXPECT_EQ(d->GetParent(), x);
  auto gpos = x->GetFirstSubArtistPosition();
  EXPECT_EQ(x->GetNext(gpos)->GetParent(), x);

  source.reset();
  // Storing the copy reads its records again after the source is gone, so a text or record still
  // shared with the source would be read after its destruction.
  EXPECT_EQ(RUNOCatalogueFile::Store(copy), before);
}

TEST(Records, TrackRoundTripKeepsEachTextInItsField) {
  CRUNOArtist root(nullptr);
  auto disc = MakeDisc(&root, "t", 0);
  auto track = std::make_unique<CRUNOTrack>();
  // An index that differs from the track's position, which is the first, shows that it is kept as
  // text and not counted anew on loading.
  track->SetIndex("7");
  track->SetTitle("title");
  track->SetTime("04:05");
  disc->AddTrack(std::move(track));
  root.AddDisc(std::move(disc));
  auto loaded = RUNOCatalogueFile::Load(RUNOCatalogueFile::Store(root));
  auto pos = loaded->GetFirstDiscPosition();
  CRUNODisc* d = loaded->GetNext(pos);
  auto tpos = d->GetFirstTrackPosition();
  CRUNOTrack* t = d->GetNext(tpos);
  EXPECT_EQ(t->GetIndex(), "7");
  EXPECT_EQ(t->GetTitle(), "title");
  EXPECT_EQ(t->GetTime(), "04:05");
  // A disc at the top level is loaded with a null parent, not with the root artist, even though it
  // was stored with &root as its parent. Code that goes from a disc to its artist has to allow for
  // this.
  EXPECT_EQ(d->GetParent(), nullptr);
}

constexpr int kDeepNesting = 2 * 1024;  // twice as deep as a catalogue file may be
TEST(Records, DeepNestingIsCopiedAndDestroyedWithoutTrouble) {
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  CRUNOArtist* node = root.get();
  for (int i = 0; i < kDeepNesting; ++i) {
    auto child = std::make_unique<CRUNOArtist>(node);
    // The plain pointer is taken before the move, which empties child. It is what the loop goes
    // down by.
    CRUNOArtist* next = child.get();
    node->AddSubArtist(std::move(child));
    node->AddDisc(MakeDisc(node, "d", 1));
    node = next;
  }
  CRUNOArtist copy(nullptr);
  copy.CopyFrom(*root);
  int depth = 0;
  // Goes down as long as there is exactly one sub-artist. The innermost artist has none and ends
  // the loop, so depth counts the 2048 links and not the artists.
  for (CRUNOArtist* n = &copy; n->GetSubArtistCount() == 1; ++depth) {
    auto pos = n->GetFirstSubArtistPosition();
    n = n->GetNext(pos);
  }
  EXPECT_EQ(depth, kDeepNesting);
  // Has to come before the reset below, since node points into the tree that is destroyed there.
  EXPECT_TRUE(node->IsWithin(root.get()));
  EXPECT_FALSE(root->IsWithin(node));
  // Destroys the nested tree inside the test, while the copy is still alive; the copy, just as
  // deep, follows at the end of the scope.
  root.reset();
}

// A const artist is walked by cursor and by range, handing out const records in list order;
// a non-const one by range hands out records that can be changed.
TEST(Records, ConstArtistIsWalkedByCursorAndByRange) {
  CRUNOArtist root(nullptr);
  for (const char* name : {"x", "y", "z"}) {
    auto child = std::make_unique<CRUNOArtist>(&root);
    child->SetName(name);
    root.AddSubArtist(std::move(child));
  }
  for (const char* t : {"a", "b"}) root.AddDisc(MakeDisc(&root, t));
  const CRUNOArtist& view = root;
  // These are checked when compiling, so a const artist that handed out changeable records would
  // stop the build. declval gives an lvalue here because GetNext moves the cursor it is passed.
  static_assert(std::is_same_v<decltype(view.GetNext(std::declval<CRUNOArtist::DiscPosition&>())), const CRUNODisc*>);
  static_assert(std::is_same_v<decltype(*view.Discs().begin()), const CRUNODisc*>);
  static_assert(std::is_same_v<decltype(*view.SubArtists().begin()), const CRUNOArtist*>);

  std::vector<std::string> byCursor;
  for (auto pos = view.GetFirstSubArtistPosition(); pos;) byCursor.push_back(view.GetNext(pos)->GetName());
  for (auto pos = view.GetFirstDiscPosition(); pos;) byCursor.push_back(view.GetNext(pos)->GetTitle());
  std::vector<std::string> byRange;
  for (const CRUNOArtist* child : view.SubArtists()) byRange.push_back(child->GetName());
  for (const CRUNODisc* disc : view.Discs()) byRange.push_back(disc->GetTitle());
  const std::vector<std::string> expected{"x", "y", "z", "a", "b"};
  EXPECT_EQ(byCursor, expected);
  EXPECT_EQ(byRange, expected);

  // The range gives pointers to the records themselves, so the new titles are seen when the list
  // is read again.
  for (CRUNODisc* disc : root.Discs()) disc->SetTitle(disc->GetTitle() + "!");
  EXPECT_EQ(DiscTitles(root), (std::vector<std::string>{"a!", "b!"}));
  EXPECT_FALSE(static_cast<bool>(view.FindDisc(nullptr)));
  EXPECT_TRUE(static_cast<bool>(view.FindSubArtist(*view.SubArtists().begin())));
}

// Moving texts hands the bytes over, inline or on the heap, and leaves the source holding
// empty texts that can be set again.
TEST(Records, TextsMoveAndLeaveTheSourceEmpty) {
  using Texts = CRUNOTexts<3, 8>;
  // Containers such as std::vector move their elements on growth only if the move cannot throw,
  // and otherwise copy them if they can be copied.
  static_assert(std::is_nothrow_move_constructible_v<Texts> && std::is_nothrow_move_assignable_v<Texts>);
  const std::string longText(40, 'L');
  // With 8 bytes inline, "x" and "ab" make 3 bytes and stay inside the object, while "x" and the
  // 40 letters make 41 and need the heap.
  for (const std::string& second : {std::string("ab"), longText}) {
    Texts source;
    source.Set(0, "x");
    source.Set(1, second);
    const char* bytes = source.Get(1).data();
    Texts moved(std::move(source));
    EXPECT_EQ(moved.Get(0), "x");
    EXPECT_EQ(moved.Get(1), second);
    EXPECT_EQ(moved.Get(2), "");
    if (second.size() > 8) {
      // Checked for the long text only: inline bytes are part of the object, so after a move they
      // have to lie at another address.
      EXPECT_EQ(moved.Get(1).data(), bytes) << "a heap block is handed over, not copied";
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(source.Get(i), "") << i;  // NOLINT(bugprone-use-after-move)
    source.Set(2, "again");
    EXPECT_EQ(source.Get(2), "again");

    Texts assigned;
    // Gives the target a heap block of its own, so the move assignment has to deal with old
    // contents as well as take over new ones.
    assigned.Set(0, longText);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Get(0), "x");
    EXPECT_EQ(assigned.Get(1), second);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(moved.Get(i), "") << i;  // NOLINT(bugprone-use-after-move)
  }
}

// Texts at the inline size and one byte beyond, set one at a time, all at once and from
// their own bytes, copied and moved: each field keeps its own text.
TEST(Records, TextsAtTheInlineBoundaryKeepEveryField) {
  using Texts = CRUNOTexts<3, 40>;
  // The sum of the three lengths decides, not one field alone: 10 + 20 + 10 = 40 just fits, 10 +
  // 20 + 11 = 41 does not. The other rows put all the bytes into the first or the last field,
  // leave all empty, or go far beyond the limit.
  const struct {
    std::size_t a, b, c;
  } sizes[] = {{0, 0, 0}, {10, 20, 10}, {10, 20, 11}, {40, 0, 0}, {0, 0, 41}, {1, 300, 2}};
  for (const auto& size : sizes) {
    const std::string a(size.a, 'a'), b(size.b, 'b'), c(size.c, 'c');
    SCOPED_TRACE(std::to_string(size.a) + " " + std::to_string(size.b) + " " + std::to_string(size.c));
    Texts one;
    // Set out of order, so that later texts have to go in before bytes already there. In the row
    // 10, 20, 11 the total goes 11, 21, 41, and it is the last Set that passes the limit.
    one.Set(2, c);
    one.Set(0, a);
    one.Set(1, b);
    Texts all;
    all.SetAll({std::string_view(a), std::string_view(b), std::string_view(c)});
    for (const Texts* texts : {&one, &all}) {
      EXPECT_EQ(texts->Get(0), a);
      EXPECT_EQ(texts->Get(1), b);
      EXPECT_EQ(texts->Get(2), c);
    }
    // A field set from the texts' own bytes: the old bytes are read before they go.
    Texts self = one;
    // In the row 10, 20, 10 the total grows from 40 to 50, so the texts outgrow the inline bytes
    // while the new value is still being read from them.
    self.Set(0, self.Get(1));
    // The fields now hold b, b, c, and the call turns them into c, b, b. All three views point
    // into the storage being replaced.
    self.SetAll({self.Get(2), self.Get(0), self.Get(1)});
    EXPECT_EQ(self.Get(0), c);
    EXPECT_EQ(self.Get(1), b);
    EXPECT_EQ(self.Get(2), b);
    Texts moved(std::move(self));
    EXPECT_EQ(moved.Get(0), c);
    EXPECT_EQ(moved.Get(2), b);
    Texts copied;
    copied = moved;
    EXPECT_EQ(copied.Get(0), c);
    EXPECT_EQ(copied.Get(1), b);
    // With all three texts empty there are no bytes whose addresses could be compared.
    if (size.a + size.b + size.c > 0) {
      EXPECT_NE(copied.Get(1).data(), moved.Get(1).data()) << "a copy has bytes of its own";
    }
  }
}

// Tracks live in their disc: adding one takes its texts over, and the disc hands out the
// same addresses until its track list changes; a copy has tracks of its own.
TEST(Records, DiscHoldsItsTracksInOneBlock) {
  auto disc = MakeDisc(nullptr, "d", 99);
  ASSERT_EQ(disc->GetTrackCount(), 99u);
  std::vector<const CRUNOTrack*> addresses;
  for (auto pos = disc->GetFirstTrackPosition(); pos;) addresses.push_back(disc->GetNext(pos));
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(disc->GetTrackAt(i), addresses[i]);
    EXPECT_EQ(addresses[i]->GetTitle(), "d-" + std::to_string(i + 1));
    if (i > 0) {
      // Pointer arithmetic on the tracks works only while they lie in one block, so this would
      // fail if tracks were allocated singly.
      EXPECT_EQ(addresses[i], addresses[i - 1] + 1) << "the tracks lie side by side";
    }
  }
  disc->SetNotes("notes change no track");
  // Changing a text of the disc is no change to its track list, so the address taken before still
  // holds.
  EXPECT_EQ(disc->GetTrackAt(98), addresses[98]);

  auto added = std::make_unique<CRUNOTrack>();
  added->SetTitle(std::string(100, 'x'));
  disc->AddTrack(std::move(added));
  disc->AppendTrack().SetTime("01:00");
  // From here on the tracks are fetched by position again, as the addresses collected above are
  // good only until the track list changes. The 99 tracks end at position 98, so the added track
  // is at 99 and the appended one at 100.
  ASSERT_EQ(disc->GetTrackCount(), 101u);
  EXPECT_EQ(disc->GetTrackAt(99)->GetTitle(), std::string(100, 'x'));
  EXPECT_EQ(disc->GetTrackAt(100)->GetTime(), "01:00");
  EXPECT_EQ(disc->GetTrackAt(0)->GetTitle(), "d-1");

  CRUNODisc copy;
  copy.CopyFrom(*disc);
  ASSERT_EQ(copy.GetTrackCount(), 101u);
  for (std::size_t i = 0; i < copy.GetTrackCount(); ++i) {
    // Compares addresses first and titles after: the copy needs tracks of its own, but with the
    // same texts.
    EXPECT_NE(copy.GetTrackAt(i), disc->GetTrackAt(i));
    EXPECT_EQ(copy.GetTrackAt(i)->GetTitle(), disc->GetTrackAt(i)->GetTitle());
  }
  disc.reset();
  // Read after the original disc is gone, with the 100-letter title that was taken over from a
  // separate track.
  EXPECT_EQ(copy.GetTrackAt(99)->GetTitle(), std::string(100, 'x'));
  copy.DeleteAllTracks();
  EXPECT_EQ(copy.GetTrackCount(), 0u);
  EXPECT_FALSE(copy.GetFirstTrackPosition());
}
