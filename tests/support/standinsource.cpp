/*
 * Answers a disc lookup with made-up candidates built on the request's table of contents and
 * completes a chosen one as a copy, while a guard object registers the source and removes it.
 */
#include "standinsource.h"

#include <memory>

#include "lookup/crunolookupsources.h"

std::vector<CRUNOCddbDiscPtr> CStandInSource::Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) {
  context.Progress(std::string(kTitle) + " に問い合わせています…");
  std::vector<CRUNOCddbDiscPtr> found;
  for (const auto& [title, match] :
       {std::pair{"Stand-in One", RUNOLookupMatch::exact}, std::pair{"Stand-in Two", RUNOLookupMatch::fuzzy}}) {
    auto candidate = std::make_shared<CRUNOCddbDisc>();
    candidate->m_strArtist = "Stand-in Artist";
    candidate->m_strTitle = title;
    candidate->m_strGenreId = "jazz";
    candidate->m_strToc = disc.toc.Text();
    candidate->m_match = match;
    // A table of contents with 12 tracks gives 12 equal titles.
    candidate->m_trackTitles.assign(static_cast<std::size_t>(disc.toc.GetTrackCount()), "Stand-in Track");
    candidate->m_bComplete = true;
    found.push_back(std::move(candidate));
  }
  return found;
}

CRUNOCddbDiscPtr CStandInSource::Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext&) {
  auto full = std::make_shared<CRUNOCddbDisc>(candidate);
  // Calling front() on an empty vector is undefined, so a candidate without titles comes back as a
  // plain copy.
  if (!full->m_trackTitles.empty()) full->m_trackTitles.front() = "Completed";
  return full;
}

CRegisteredStandIn::CRegisteredStandIn() { RUNOLookupSources::Register(std::make_unique<CStandInSource>()); }

// The guard keeps no pointer to the source it handed over, so removal goes by name.
CRegisteredStandIn::~CRegisteredStandIn() { RUNOLookupSources::Unregister(CStandInSource::kName); }
