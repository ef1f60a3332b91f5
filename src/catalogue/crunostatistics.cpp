#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoreports.h"

namespace {

constexpr std::size_t kTopArtists = 10;
// More minute digits than any disc needs, few enough that the sum cannot overflow.
constexpr std::size_t kMaxMinuteDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

using Counts = std::unordered_map<std::string_view, std::size_t>;

// The counts as the report's list, sorted by the keys' bytes; the keys are copied out of the
// records, so the figures outlive any later edit.
std::vector<std::pair<std::string, std::size_t>> Sorted(const Counts& counts) {
  std::vector<std::pair<std::string, std::size_t>> out;
  out.reserve(counts.size());
  for (const auto& [key, count] : counts) out.emplace_back(std::string(key), count);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// The artist's names from below the catalogue's root, joined by "/" (the root itself is "").
std::string PathOf(const CRUNOArtist& catalogueRoot, const CRUNOArtist& artist) {
  std::vector<const CRUNOArtist*> chain;
  for (const CRUNOArtist* a = &artist; a && a != &catalogueRoot; a = a->GetParent()) chain.push_back(a);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '/';
    path += (*it)->NameView();
  }
  return path;
}

struct Candidate {
  std::size_t discs;
  std::size_t order;  // place in dump order
  const CRUNOArtist* artist;
};

// One walk over the subtree, in dump order, counting as it goes.
class CCollector final {
 public:
  CCollector() {
    m_years.reserve(256);
    m_genres.reserve(256);
    m_languages.reserve(64);
  }

  void Walk(const CRUNOArtist& artist) {
    const std::size_t order = m_nOrder++;
    for (const CRUNOArtist* sub : artist.SubArtists()) {
      ++m_stats.artists;
      Walk(*sub);
    }
    const std::size_t held = artist.GetDiscCount();
    if (held) m_candidates.push_back({held, order, &artist});
    for (const CRUNODisc* disc : artist.Discs()) {
      ++m_stats.discs;
      ++m_years[disc->TextView(CRUNODisc::kYear)];
      ++m_genres[disc->TextView(CRUNODisc::kGenre)];
      ++m_languages[disc->TextView(CRUNODisc::kLanguage)];
      const std::size_t tracks = disc->GetTrackCount();
      m_stats.tracks += tracks;
      for (std::size_t k = 0; k < tracks; ++k) m_stats.seconds += RUNOTrackSeconds(disc->GetTrackAt(k)->TimeView());
    }
  }

  RUNOStatistics Finish(const CRUNOArtist& catalogueRoot) {
    m_stats.byYear = Sorted(m_years);
    m_stats.byGenre = Sorted(m_genres);
    m_stats.byLanguage = Sorted(m_languages);
    const auto better = [](const Candidate& a, const Candidate& b) {
      return a.discs != b.discs ? a.discs > b.discs : a.order < b.order;
    };
    const std::size_t top = std::min(kTopArtists, m_candidates.size());
    std::partial_sort(m_candidates.begin(), m_candidates.begin() + static_cast<std::ptrdiff_t>(top), m_candidates.end(),
                      better);
    for (std::size_t i = 0; i < top; ++i)
      m_stats.topArtists.push_back(
          {m_candidates[i].artist, PathOf(catalogueRoot, *m_candidates[i].artist), m_candidates[i].discs});
    return std::move(m_stats);
  }

 private:
  RUNOStatistics m_stats;
  Counts m_years, m_genres, m_languages;
  std::vector<Candidate> m_candidates;
  std::size_t m_nOrder = 0;
};

}  // namespace

std::uint64_t RUNOTrackSeconds(std::string_view time) {
  while (!time.empty() && IsBlank(time.front())) time.remove_prefix(1);
  while (!time.empty() && IsBlank(time.back())) time.remove_suffix(1);
  const std::size_t colon = time.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > kMaxMinuteDigits || time.size() != colon + 3) return 0;
  std::uint64_t minutes = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsDigit(time[i])) return 0;
    minutes = minutes * 10 + static_cast<std::uint64_t>(time[i] - '0');
  }
  const char tens = time[colon + 1];
  const char ones = time[colon + 2];
  if (tens < '0' || tens > '5' || !IsDigit(ones)) return 0;
  return minutes * 60 + static_cast<std::uint64_t>(tens - '0') * 10 + static_cast<std::uint64_t>(ones - '0');
}

RUNOStatistics RUNOCollectStatistics(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree) {
  CCollector collector;
  collector.Walk(subtree);
  return collector.Finish(catalogueRoot);
}
