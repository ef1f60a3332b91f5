#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/crunocddbdisc.h"

class IRUNOLookupSource;

// The registry of the look-up's sources: the one list that the settings, the options page,
// the choice, the progress lines and runo-tool's --source go through. Its order is the
// order of a fresh installation.
namespace RUNOLookupSources {

// Every source, in the default order.
const std::vector<IRUNOLookupSource*>& All();
// The source of that name; null for an unknown name.
IRUNOLookupSource* Find(std::string_view name);
// The title a candidate's source is shown by: the registered source's, else the name itself.
std::string TitleOf(std::string_view name);
// Adds a source after the others (a test's stand-in); the registry keeps it until
// Unregister. Call before any look-up runs; the names must differ.
void Register(std::unique_ptr<IRUNOLookupSource> source);
void Unregister(std::string_view name);

}  // namespace RUNOLookupSources

namespace RUNOLookup {

// The one order of a look-up's candidates, for every source and the cache: discs matched by
// their id first, then the disc's own text, then close matches; within each kind the order of
// the sources asked and each source's own order stay (a stable sort).
void RankCandidates(std::vector<CRUNOCddbDiscPtr>& candidates);
// One candidate per release of candidates asked from several sources: those with the same
// MusicBrainz release id, or the same CDDB category and disc id (the cache keeps what the
// services gave before), are one. The first source that gave it keeps it (the user's
// order), the later ones are listed in its m_alsoFrom, and it is an exact match when any was.
void MergeSameReleases(std::vector<CRUNOCddbDiscPtr>& candidates);

}  // namespace RUNOLookup
