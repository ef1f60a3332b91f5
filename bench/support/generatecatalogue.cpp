/*
 * Builds artificial catalogues in memory for the benchmarks to work on. One random generator,
 * seeded by the caller, supplies each choice in turn, so equal arguments give an equal catalogue
 * under the same standard library. The artists are made first and the discs are then dealt out
 * among them, each filled with its tracks before its artist takes it over. Adding, dropping or
 * reordering a draw changes everything generated after it, and with it the data that timings are
 * compared on. A second, plain filler uses no randomness at all.
 */
#include "support/generatecatalogue.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "io/crunocodec.h"

namespace {

// Word lists in UTF-8, turned into code page 932 once.
const char* const kJapanese[] = {"青い", "空",     "夜明け", "の",         "歌",   "風",     "街角",
                                 "物語", "恋人",   "たち",   "永遠",       "に",   "ｶﾀｶﾅ",   "①",
                                 "～",   "Ⅱ",      "星空",   "メロディー", "東京", "さくら", "雨上がり",
                                 "心",   "ライブ", "ベスト", "涙",         "約束", "季節",   "光"};
const char* const kLatin[] = {"Blue",  "Night",    "Dream", "Love",      "Song",    "of",      "the",  "Live", "Best",
                              "Heart", "Road",     "City",  "Rain",      "Summer",  "Light",   "Echo", "&",    "Remix",
                              "Vol.",  "Symphony", "No.",   "Orchestra", "Quartet", "Session", "Blues"};
const char* const kGenres[] = {"Rock", "Pop", "Jazz", "Classical", "J-Pop", "Soundtrack", "Folk", "Blues", "Anime"};
const char* const kLabels[] = {"Sony Records",        "ビクター",  "Blue Note", "EMI", "キングレコード",
                               "Deutsche Grammophon", "avex trax", "Polydor"};

class CTextMaker {
 public:
  explicit CTextMaker(unsigned seed) : m_rng(seed) {
    for (const char* w : kJapanese) m_japanese.push_back(RUNOCodec::Utf8ToCp932(w));
    for (const char* w : kLatin) m_latin.push_back(w);
    for (const char* w : kLabels) m_labels.push_back(RUNOCodec::Utf8ToCp932(w));
  }

  // Both ends are included, and lo must not exceed hi.
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

  // A title of `lo`..`hi` words, Japanese about half of the time.
  std::string Title(int lo, int hi) {
    // Drawn once per title, so a title never mixes the two lists.
    const bool japanese = Uniform(0, 1) == 0;
    const auto& words = japanese ? m_japanese : m_latin;
    std::string out;
    for (int n = Uniform(lo, hi); n > 0; --n) {
      // Only Latin words are parted by spaces; Japanese ones run together.
      if (!out.empty() && !japanese) out += ' ';
      out += words[static_cast<std::size_t>(Uniform(0, static_cast<int>(words.size()) - 1))];
    }
    return out;
  }
  std::string Genre() { return kGenres[Uniform(0, static_cast<int>(std::size(kGenres)) - 1)]; }
  std::string Label() { return m_labels[static_cast<std::size_t>(Uniform(0, static_cast<int>(m_labels.size()) - 1))]; }

 private:
  std::mt19937 m_rng;
  std::vector<std::string> m_japanese;
  std::vector<std::string> m_latin;
  std::vector<std::string> m_labels;
};

}  // namespace

std::unique_ptr<CRUNOArtist> GenerateCatalogue(int artists, int discs, int tracks, unsigned seed) {
  CTextMaker text(seed);
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("CD");

  // Artists: most directly under the root, the rest below an earlier artist.
  std::vector<CRUNOArtist*> nodes;
  nodes.reserve(static_cast<std::size_t>(artists));
  for (int i = 0; i < artists; ++i) {
    CRUNOArtist* parent = root.get();
    // The first artist goes under the root without a draw. After that about one in five goes below
    // an artist from 0 to i - 1, which already exists, so no cycle can arise.
    if (!nodes.empty() && text.Uniform(0, 4) == 0) parent = nodes[static_cast<std::size_t>(text.Uniform(0, i - 1))];
    auto artist = std::make_unique<CRUNOArtist>(parent);
    artist->SetName(text.Title(1, 3));
    // The plain pointer is taken before the move and stays good, since moving the unique_ptr
    // leaves the artist itself in place.
    nodes.push_back(artist.get());
    parent->AddSubArtist(std::move(artist));
  }
  // With no artists the discs go to the root, which also keeps the modulo below from dividing by
  // zero.
  if (nodes.empty()) nodes.push_back(root.get());

  // Discs, each with its share of the tracks (the remainder goes to the first discs).
  for (int d = 0; d < discs; ++d) {
    // Discs are dealt in turn: 100000 discs over 2000 artists make 50 each.
    CRUNOArtist* owner = nodes[static_cast<std::size_t>(d) % nodes.size()];
    auto disc = std::make_unique<CRUNODisc>(owner);
    // For example, 10 tracks on 4 discs give 3, 3, 2 and 2.
    const int count = tracks / discs + (d < tracks % discs ? 1 : 0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(text.Uniform(0, 0x7fffffff)));
    disc->SetMediaId(buffer);
    std::string toc;
    int offset = 150;
    // Runs once more than there are tracks, as the last offset marks the end of the last track.
    // Two tracks with the smallest steps give "150 9150 18150", with no trailing space.
    for (int t = 0; t <= count; ++t) {
      toc += std::to_string(offset) + (t < count ? " " : "");
      offset += text.Uniform(9000, 27000);
    }
    disc->SetToc(toc);
    disc->SetTitle(text.Title(2, 6));
    disc->SetArtist(owner->NameView());
    disc->SetGenre(text.Genre());
    disc->SetLanguage(text.Uniform(0, 2) == 0 ? "English" : "Japanese");
    disc->SetLabel(text.Label());
    disc->SetYear(std::to_string(text.Uniform(1960, 2024)));
    if (text.Uniform(0, 3) == 0) disc->SetNotes(text.Title(4, 12));
    for (int t = 1; t <= count; ++t) {
      auto track = std::make_unique<CRUNOTrack>();
      track->SetIndex(std::to_string(t));
      track->SetTitle(text.Title(1, 5));
      // Drawn apart from the offsets above, so a track's time does not match its span in the table
      // of contents.
      const int seconds = text.Uniform(90, 480);
      // 90 seconds become "01:30" and 480 become "08:00".
      std::snprintf(buffer, sizeof buffer, "%02d:%02d", seconds / 60, seconds % 60);
      track->SetTime(buffer);
      disc->AddTrack(std::move(track));
    }
    owner->AddDisc(std::move(disc));
  }
  return root;
}

// Adds to the discs the artist already has. Disc titles count from 0 and tracks from 1, and fields
// such as the table of contents are left unset.
void AddPlainDiscs(CRUNOArtist& artist, const std::string& prefix, int discs, int tracks) {
  for (int d = 0; d < discs; ++d) {
    auto disc = std::make_unique<CRUNODisc>(&artist);
    disc->SetTitle(prefix + " " + std::to_string(d));
    for (int t = 1; t <= tracks; ++t) {
      auto track = std::make_unique<CRUNOTrack>();
      track->SetIndex(std::to_string(t));
      track->SetTitle("Track " + std::to_string(t));
      track->SetTime("04:00");
      disc->AddTrack(std::move(track));
    }
    artist.AddDisc(std::move(disc));
  }
}
