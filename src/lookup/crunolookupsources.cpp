#include "lookup/crunolookupsources.h"

#include <algorithm>

#include "lookup/crunocachesource.h"
#include "lookup/crunocddbsource.h"
#include "lookup/crunocdtextsource.h"
#include "lookup/crunombsource.h"
#include "lookup/irunolookupsource.h"

namespace {

struct CRegistry {
  std::vector<std::unique_ptr<IRUNOLookupSource>> owned;
  std::vector<IRUNOLookupSource*> all;

  CRegistry() {
    // One line per source, in the default order.
    Add(std::make_unique<CRUNOCdTextSource>());
    Add(std::make_unique<CRUNOCacheSource>());
    Add(std::make_unique<CRUNOMbSource>());
    Add(std::make_unique<CRUNOCddbSource>());
  }
  void Add(std::unique_ptr<IRUNOLookupSource> source) {
    all.push_back(source.get());
    owned.push_back(std::move(source));
  }
};

CRegistry& Registry() {
  static CRegistry registry;
  return registry;
}

int MatchRank(RUNOLookupMatch match) {
  switch (match) {
    case RUNOLookupMatch::exact:
      return 0;
    case RUNOLookupMatch::cdtext:
      return 1;
    case RUNOLookupMatch::fuzzy:
      return 2;
  }
  return 3;
}

// Two candidates are one release when they carry the same MusicBrainz release id, or one
// entry when they name the same CDDB category and disc id (the cache keeps what the services
// gave before). The discs of a release of several are each a candidate of their own.
bool SameRelease(const CRUNOCddbDisc& a, const CRUNOCddbDisc& b) {
  if (!a.m_strMbReleaseId.empty() || !b.m_strMbReleaseId.empty())
    return a.m_strMbReleaseId == b.m_strMbReleaseId && a.m_nMediumPosition == b.m_nMediumPosition;
  return !a.m_strDiscId.empty() && a.m_strCategory == b.m_strCategory && a.m_strDiscId == b.m_strDiscId;
}

}  // namespace

CRUNOCddbDiscPtr IRUNOLookupSource::Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext&) {
  return std::make_shared<CRUNOCddbDisc>(candidate);
}

namespace RUNOLookupSources {

const std::vector<IRUNOLookupSource*>& All() { return Registry().all; }

IRUNOLookupSource* Find(std::string_view name) {
  for (IRUNOLookupSource* source : All())
    if (name == source->Name()) return source;
  return nullptr;
}

std::string TitleOf(std::string_view name) {
  const IRUNOLookupSource* source = Find(name);
  return source ? source->Title() : std::string(name);
}

void Register(std::unique_ptr<IRUNOLookupSource> source) {
  if (source && !Find(source->Name())) Registry().Add(std::move(source));
}

void Unregister(std::string_view name) {
  CRegistry& registry = Registry();
  const auto it = std::find_if(registry.owned.begin(), registry.owned.end(),
                               [name](const std::unique_ptr<IRUNOLookupSource>& s) { return name == s->Name(); });
  if (it == registry.owned.end()) return;
  registry.all.erase(std::find(registry.all.begin(), registry.all.end(), it->get()));
  registry.owned.erase(it);
}

}  // namespace RUNOLookupSources

namespace RUNOLookup {

void RankCandidates(std::vector<CRUNOCddbDiscPtr>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const CRUNOCddbDiscPtr& a, const CRUNOCddbDiscPtr& b) {
    return MatchRank(a->m_match) < MatchRank(b->m_match);
  });
}

void MergeSameReleases(std::vector<CRUNOCddbDiscPtr>& all) {
  std::vector<CRUNOCddbDiscPtr> kept;
  for (const CRUNOCddbDiscPtr& candidate : all) {
    const auto same = std::find_if(kept.begin(), kept.end(),
                                   [&](const CRUNOCddbDiscPtr& earlier) { return SameRelease(*earlier, *candidate); });
    if (same == kept.end()) {
      kept.push_back(candidate);
      continue;
    }
    CRUNOCddbDisc& earlier = **same;
    if (candidate->m_source != earlier.m_source && std::find(earlier.m_alsoFrom.begin(), earlier.m_alsoFrom.end(),
                                                             candidate->m_source) == earlier.m_alsoFrom.end())
      earlier.m_alsoFrom.push_back(candidate->m_source);
    // The closer match of the two is the one the choice ranks by.
    if (candidate->m_match == RUNOLookupMatch::exact) earlier.m_match = RUNOLookupMatch::exact;
  }
  all = std::move(kept);
}

}  // namespace RUNOLookup
