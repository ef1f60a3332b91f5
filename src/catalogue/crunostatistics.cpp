#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunoreportwalk.h"

namespace {

constexpr std::size_t kTopArtists = 10;
// The keys are a few bytes long (a year, a genre): a plain FNV-1a hash costs less than the
// library's.
struct KeyHash {
  std::size_t operator()(std::string_view key) const {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};
using Counts = std::unordered_map<std::string_view, std::size_t, KeyHash>;

// The counts as the report's list, sorted by the keys' bytes; the keys are copied out of the
// records, so the figures outlive any later edit.
std::vector<std::pair<std::string, std::size_t>> Sorted(const Counts& counts) {
  std::vector<std::pair<std::string, std::size_t>> out;
  out.reserve(counts.size());
  for (const auto& [key, count] : counts) out.emplace_back(std::string(key), count);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

struct Candidate {
  std::size_t discs;
  std::size_t order;  // place in dump order
  const CRUNOArtist* artist;
  std::string path;
};

// One walk over the subtree, in dump order, counting as it goes.
class CCollector final {
 public:
  explicit CCollector(const CRUNOArtist& catalogueRoot) : m_pRoot(&catalogueRoot) {
    m_years.reserve(256);
    m_genres.reserve(256);
    m_languages.reserve(64);
  }

  // `path` holds the artist's path and is given back as it came.
  void Walk(const CRUNOArtist& artist, std::string& path) {
    const std::size_t order = m_nOrder++;
    if (const std::size_t held = artist.GetDiscCount()) m_candidates.push_back({held, order, &artist, path});
    for (const CRUNOArtist* sub : artist.SubArtists()) {
      ++m_stats.artists;
      const std::size_t mark = path.size();
      RUNOAppendChildPath(path, *m_pRoot, artist, *sub);
      Walk(*sub, path);
      path.resize(mark);
    }
    RUNOForEachDisc(artist, m_discs, [this](const CRUNODisc& disc, std::size_t) {
      ++m_stats.discs;
      ++m_years[disc.TextView(CRUNODisc::kYear)];
      ++m_genres[disc.TextView(CRUNODisc::kGenre)];
      ++m_languages[disc.TextView(CRUNODisc::kLanguage)];
      m_stats.tracks += disc.GetTrackCount();
      m_stats.seconds += RUNODiscSeconds(disc);
    });
  }

  RUNOStatistics Finish() {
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
      m_stats.topArtists.push_back({m_candidates[i].artist, std::move(m_candidates[i].path), m_candidates[i].discs});
    return std::move(m_stats);
  }

 private:
  const CRUNOArtist* m_pRoot;
  RUNOStatistics m_stats;
  Counts m_years, m_genres, m_languages;
  std::vector<Candidate> m_candidates;
  std::vector<const CRUNODisc*> m_discs;
  std::size_t m_nOrder = 0;
};

}  // namespace

RUNOStatistics RUNOCollectStatistics(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree) {
  CCollector collector(catalogueRoot);
  std::string path = RUNOArtistPath(catalogueRoot, subtree);
  collector.Walk(subtree, path);
  return collector.Finish();
}
