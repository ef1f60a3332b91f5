#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "io/crunocodec.h"

namespace {

using RUNOCodec::Utf8ToCp932;

CRUNOArtist* AddArtist(CRUNOArtist& parent, const std::string& utf8) {
  auto artist = std::make_unique<CRUNOArtist>(&parent);
  RUNOExact::SetName(*artist, utf8);
  CRUNOArtist* raw = artist.get();
  parent.AddSubArtist(std::move(artist));
  return raw;
}

CRUNODisc* AddDisc(CRUNOArtist& owner, const std::string& title, const std::string& artist,
                   const std::string& mediaId = "0a0b0c0d") {
  auto disc = std::make_unique<CRUNODisc>(&owner);
  disc->SetMediaId(mediaId);
  disc->SetToc("150 20000 40000");
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, title);
  RUNOExact::SetText(*disc, CRUNODisc::kArtist, artist);
  CRUNODisc* raw = disc.get();
  owner.AddDisc(std::move(disc));
  return raw;
}

CRUNOReadingDeriver& Deriver() {
  static CRUNOReadingDeriver deriver;
  return deriver;
}

TEST(Readings, DerivedReadingsFollowTheirNameAndSetOnesStay) {
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtist(root, "宇多田ヒカル");
  CRUNODisc* disc = AddDisc(*artist, "First Love", "宇多田ヒカル");
  EXPECT_EQ(RUNOReadings::Artist(*artist), "");
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 3u);
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ウタダヒカル");
  EXPECT_EQ(RUNOReadings::Title(*disc), "First Love");
  EXPECT_EQ(RUNOReadings::DiscArtist(*disc), "ウタダヒカル");
  EXPECT_FALSE(RUNOReadings::IsSet(*artist));
  EXPECT_FALSE(RUNOReadings::IsTitleSet(*disc));
  // Nothing is missing any more.
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 0u);

  // A changed name makes its derived reading stale, and it is derived anew.
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, "The Beatles");
  EXPECT_EQ(RUNOReadings::Title(*disc), "");
  EXPECT_EQ(RUNOReadings::DeriveMissing(*disc, Deriver()), 1u);
  EXPECT_EQ(RUNOReadings::Title(*disc), "Beatles, The");

  // A set reading (hiragana kept as katakana) stays through renames and derivations.
  RUNOReadings::SetArtist(*artist, "うただ ひかる");
  EXPECT_TRUE(RUNOReadings::IsSet(*artist));
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ウタダ ヒカル");
  RUNOExact::SetName(*artist, "ヒカル");
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 0u);
  EXPECT_FALSE(RUNOReadings::SetDerived(*artist, "ヒカル"));
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ウタダ ヒカル");
  // Cleared, it is derived again.
  RUNOReadings::SetArtist(*artist, "  ");
  EXPECT_FALSE(RUNOReadings::IsSet(*artist));
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 1u);
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ヒカル");
}

TEST(Readings, ReadingsLiveBesideExactTextsAndGoWithCopies) {
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtist(root, "Björk");
  CRUNODisc* disc = AddDisc(*artist, "Homogénic", "Björk");
  RUNOReadings::SetTitle(*disc, "ホモジェニック");
  RUNOReadings::DeriveAllMissing(root, Deriver());
  EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kTitle), "Homogénic");
  EXPECT_EQ(RUNOReadings::DiscArtist(*disc), "Björk");
  // Pruning the exact texts keeps the readings.
  RUNOExact::Prune(root);
  EXPECT_EQ(RUNOReadings::Title(*disc), "ホモジェニック");
  EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kTitle), "Homogénic");

  CRUNOArtist copy;
  copy.CopyFrom(*artist);
  const CRUNODisc* copied = *copy.Discs().begin();
  EXPECT_EQ(RUNOReadings::Title(*copied), "ホモジェニック");
  EXPECT_TRUE(RUNOReadings::IsTitleSet(*copied));
  EXPECT_EQ(RUNOReadings::Artist(copy), "Björk");
}

TEST(Readings, AJobGivesReadingsOnlyToRecordsStillAsTheyWere) {
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtist(root, "椎名林檎");
  CRUNODisc* kept = AddDisc(*artist, "無罪モラトリアム", "椎名林檎");
  CRUNODisc* renamed = AddDisc(*artist, "勝訴ストリップ", "椎名林檎");
  CRUNODisc* set = AddDisc(*artist, "加爾基 精液 栗ノ花", "椎名林檎");
  CRUNODisc* removed = AddDisc(*artist, "三毒史", "椎名林檎");
  CRUNOReadingJob job(root);
  // The artist, and the title and artist of four discs.
  EXPECT_EQ(job.Count(), 9u);
  job.Derive(Deriver());
  // Meanwhile the records change.
  RUNOExact::SetText(*renamed, CRUNODisc::kTitle, "日出処");
  RUNOReadings::SetTitle(*set, "カルキ ザーメン クリノハナ");
  artist->RemoveDisc(removed);
  // The removed disc's two, the renamed title and the set title get none.
  EXPECT_EQ(job.Apply(root), 5u);
  EXPECT_EQ(RUNOReadings::Artist(*artist), "シイナリンゴ");
  EXPECT_EQ(RUNOReadings::DiscArtist(*kept), "シイナリンゴ");
  EXPECT_FALSE(RUNOReadings::Title(*kept).empty());
  EXPECT_EQ(RUNOReadings::Title(*renamed), "");
  EXPECT_EQ(RUNOReadings::Title(*set), "カルキ ザーメン クリノハナ");
}

}  // namespace
