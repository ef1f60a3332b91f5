/*
 * Asks MusicBrainz for a disc's candidates, by search or by table of contents, and reads a
 * candidate in full when it is not yet complete. Each request goes through a client built for that
 * call, which takes its transport, clock, progress and cancel flag from the look-up's context.
 */
#include "lookup/crunombsource.h"

#include "disc/ccomerror.h"
#include "lookup/crunomusicbrainz.h"

namespace {

CRUNOMusicBrainzClient MakeClient(IRUNOLookupContext& context) {
  const RUNOCddbClientInfo info = context.ClientInfo();
  // The callbacks hold the context by reference and the client gets the address of its cancel
  // flag, so the client must not outlive the context.
  CRUNOMusicBrainzClient client(
      info.mbServer, RUNOMusicBrainz::UserAgent(info.mbContact),
      [&context](const RUNOHttpRequest& request) { return context.Http(request); }, context.Options());
  client.SetClock(context.Clock(), context.Spacing());
  client.SetProgress([&context](const std::string& text) { context.Progress(text); });
  client.SetNote([&context](const std::string& text) { context.Note(text); });
  client.SetCancel(&context.CancelFlag());
  return client;
}

}  // namespace

std::vector<CRUNOCddbDiscPtr> CRUNOMbSource::Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) {
  CRUNOMusicBrainzClient client = MakeClient(context);
  if (!disc.search.Empty()) return client.Search(disc.search, disc.toc);
  const RUNOCddbOptions& options = context.Options();
  std::string reply;
  auto discs = client.Lookup(disc.toc, &reply, disc.lastTrackData);
  // An empty result is not stored. The key is made from the same contents and data-track flag as
  // the look-up.
  if (!discs.empty() && !options.mbCacheFolder.empty())
    CRUNOMbCache(options.mbCacheFolder).Store(RUNOMusicBrainz::DiscId(disc.toc, disc.lastTrackData), reply);
  return discs;
}

CRUNOCddbDiscPtr CRUNOMbSource::Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context) {
  // Releases of the disc-id look-up come whole; a search's candidate is read by its id.
  if (candidate.m_bComplete) return std::make_shared<CRUNOCddbDisc>(candidate);
  // A candidate without a stored table of contents is read with an empty one.
  CRUNOCddbToc toc;
  if (!candidate.m_strToc.empty()) toc = CRUNOCddbToc::Parse(candidate.m_strToc);
  return MakeClient(context).Release(candidate, toc);
}
