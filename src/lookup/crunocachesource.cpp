/*
 * Answers a look-up from two local folders: stored CDDB entries first, then the discs of a kept
 * MusicBrainz reply behind them. Without a MusicBrainz folder, or with no reply that parses, the
 * CDDB entries stand alone.
 */
#include "lookup/crunocachesource.h"

#include "lookup/crunocddbcache.h"
#include "lookup/crunocddbsource.h"
#include "lookup/crunomusicbrainz.h"

std::vector<CRUNOCddbDiscPtr> CRUNOCacheSource::Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) {
  const CRUNOCddbToc& toc = disc.toc;
  const RUNOCddbOptions& options = context.Options();
  std::vector<CRUNOCddbDiscPtr> found = CRUNOCddbCache(options.cacheFolder).FindByToc(toc);
  // MusicBrainz replies kept by an earlier look-up of this disc.
  if (!options.mbCacheFolder.empty()) {
    const CRUNOCddbToc audio = RUNOMusicBrainz::AudioToc(toc, disc.lastTrackData);
    const std::string discid = RUNOMusicBrainz::DiscId(audio);
    if (const auto reply = CRUNOMbCache(options.mbCacheFolder).Read(discid)) {
      if (auto discs = RUNOMusicBrainz::ParseReply(*reply, discid, audio)) {
        for (const CRUNOCddbDiscPtr& d : *discs) {
          d->m_strToc = toc.Text();
          // The reply was matched on the audio tracks alone. With 12 of them and a data track the
          // full table counts 13, so both lists grow to 13 to fit it.
          d->m_trackTitles.resize(static_cast<std::size_t>(toc.GetTrackCount()));
          d->m_trackLengths.resize(d->m_trackTitles.size());
        }
        found.insert(found.end(), discs->begin(), discs->end());
      }
    }
  }
  return found;
}

CRUNOCddbDiscPtr CRUNOCacheSource::Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) {
  return CRUNOCddbSource::CompleteEntry(candidate, context);
}
