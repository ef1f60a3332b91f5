#include "support/generatecatalogue.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

class Random {
 public:
  explicit Random(unsigned seed) : m_nState(seed ? seed : 1) {}
  unsigned Next() {
    m_nState ^= m_nState << 13;
    m_nState ^= m_nState >> 17;
    m_nState ^= m_nState << 5;
    return m_nState;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<unsigned>(n)); }

 private:
  unsigned m_nState;
};

// CP932 words: katakana and kanji of two bytes each.
const char* const kJapanese[] = {"\x83\x65\x83\x58\x83\x67", "\x89\xb9\x8a\x79", "\x83\x41\x83\x8b\x83\x6f\x83\x80",
                                 "\x93\xfa\x96\x7b", "\x8b\xc8", "\x88\xa4", "\x89\xcc", "\x8f\x97\x8e\x71"};
const char* const kLatin[] = {"Blue", "Night", "Road", "Song", "Heart", "River", "Light", "Dream", "Live", "Best"};

std::string Words(Random& r, int count) {
  std::string text;
  const bool japanese = r.Below(3) == 0;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += japanese ? kJapanese[r.Below(8)] : kLatin[r.Below(10)];
  }
  return text;
}

}  // namespace

std::unique_ptr<CRUNOArtist> GenerateCatalogue(int artists, int discs, int tracks, unsigned seed) {
  Random r(seed);
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("CD");
  std::vector<CRUNOArtist*> nodes;
  nodes.reserve(artists);
  for (int a = 0; a < artists; ++a) {
    // One artist in ten is filed below an earlier one.
    CRUNOArtist* parent = (a > 10 && r.Below(10) == 0) ? nodes[r.Below(static_cast<int>(nodes.size()))] : root.get();
    auto artist = std::make_unique<CRUNOArtist>(parent);
    artist->SetName(Words(r, 1 + r.Below(3)));
    nodes.push_back(artist.get());
    parent->AddSubArtist(std::move(artist));
  }
  const int perDisc = discs > 0 ? tracks / discs : 0;
  int tracksLeft = tracks;
  for (int d = 0; d < discs; ++d) {
    CRUNOArtist* owner = nodes.empty() ? root.get() : nodes[d % nodes.size()];
    auto disc = std::make_unique<CRUNODisc>(owner);
    const int count = d == discs - 1 ? tracksLeft : perDisc;
    tracksLeft -= count;
    char id[16];
    std::snprintf(id, sizeof id, "%08x", r.Next());
    disc->SetMediaId(id);
    std::string toc;
    int offset = 150;
    for (int t = 0; t <= count; ++t) {
      toc += (t ? " " : "") + std::to_string(offset);
      offset += 10000 + r.Below(20000);
    }
    disc->SetToc(toc);
    disc->SetTitle(Words(r, 2 + r.Below(3)));
    disc->SetArtist(owner->GetName());
    disc->SetGenre(r.Below(2) ? "Rock" : "J-Pop");
    disc->SetLanguage(r.Below(2) ? "\x93\xfa\x96\x7b\x8c\xea" : "English");
    disc->SetLabel(Words(r, 1));
    disc->SetYear(std::to_string(1970 + r.Below(50)));
    if (r.Below(4) == 0) disc->SetNotes(Words(r, 5 + r.Below(10)));
    for (int t = 0; t < count; ++t) {
      auto track = std::make_unique<CRUNOTrack>();
      track->SetIndex(std::to_string(t + 1));
      track->SetTitle(Words(r, 1 + r.Below(4)));
      char time[8];
      std::snprintf(time, sizeof time, "%02d:%02d", 2 + r.Below(6), r.Below(60));
      track->SetTime(time);
      disc->AddTrack(std::move(track));
    }
    owner->AddDisc(std::move(disc));
  }
  return root;
}
