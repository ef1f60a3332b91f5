#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunoreportwalk.h"
#include "io/crunocodec.h"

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

using ExactCounts = std::unordered_map<std::string, std::size_t, KeyHash>;

// The counts as the report's list, keyed by the texts as shown (UTF-8) and sorted by their
// bytes: the stored keys read as text, with the exact ones (of the discs that keep one) added
// in. The keys are copied out of the records, so the figures outlive any later edit.
std::vector<std::pair<std::string, std::size_t>> Sorted(const Counts& counts, const ExactCounts& exact) {
  std::vector<std::pair<std::string, std::size_t>> out;
  out.reserve(counts.size() + exact.size());
  for (const auto& [key, count] : counts) out.emplace_back(RUNOCodec::Cp932ToUtf8(key), count);
  for (const auto& [key, count] : exact) out.emplace_back(key, count);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A stored text that reads as another disc's exact one is one key.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (kept && out[kept - 1].first == out[i].first)
      out[kept - 1].second += out[i].second;
    else if (kept++ != i)
      out[kept - 1] = std::move(out[i]);
  }
  out.resize(kept);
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
      Count(disc, CRUNODisc::kYear, m_years, m_exactYears);
      Count(disc, CRUNODisc::kGenre, m_genres, m_exactGenres);
      Count(disc, CRUNODisc::kLanguage, m_languages, m_exactLanguages);
      m_stats.tracks += disc.GetTrackCount();
      m_stats.seconds += RUNODiscSeconds(disc);
    });
  }

  RUNOStatistics Finish() {
    m_stats.byYear = Sorted(m_years, m_exactYears);
    m_stats.byGenre = Sorted(m_genres, m_exactGenres);
    m_stats.byLanguage = Sorted(m_languages, m_exactLanguages);
    const auto better = [](const Candidate& a, const Candidate& b) {
      return a.discs != b.discs ? a.discs > b.discs : a.order < b.order;
    };
    const std::size_t top = std::min(kTopArtists, m_candidates.size());
    std::partial_sort(m_candidates.begin(), m_candidates.begin() + static_cast<std::ptrdiff_t>(top), m_candidates.end(),
                      better);
    for (std::size_t i = 0; i < top; ++i) {
      const Candidate& c = m_candidates[i];
      // The path as shown: the stored one read as text, unless a name on it is kept exactly.
      std::string path = RUNOExactSeen::Any() ? RUNOShownArtistPath(*m_pRoot, *c.artist) : std::string();
      if (path.empty()) path = RUNOCodec::Cp932ToUtf8(c.path);
      m_stats.topArtists.push_back({c.artist, std::move(path), c.discs});
    }
    return std::move(m_stats);
  }

 private:
  // A disc counts under its text as stored, or, where the file stores a best fit of an exact
  // text, under that text.
  static void Count(const CRUNODisc& disc, CRUNODisc::Field field, Counts& counts, ExactCounts& exact) {
    const std::string_view stored = disc.TextView(field);
    if (!disc.ExactView().empty()) {
      const std::string_view text = RUNOExact::Find(disc.ExactView(), field);
      if (!text.empty() && RUNOExact::Applies(stored, text)) {
        ++exact[std::string(text)];
        return;
      }
    }
    ++counts[stored];
  }

  const CRUNOArtist* m_pRoot;
  RUNOStatistics m_stats;
  Counts m_years, m_genres, m_languages;
  ExactCounts m_exactYears, m_exactGenres, m_exactLanguages;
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
