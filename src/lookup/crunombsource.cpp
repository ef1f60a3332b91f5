#include "lookup/crunombsource.h"

#include "lookup/crunomusicbrainz.h"

std::vector<CRUNOCddbDiscPtr> CRUNOMbSource::Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) {
  const RUNOCddbClientInfo info = context.ClientInfo();
  const RUNOCddbOptions& options = context.Options();
  CRUNOMusicBrainzClient client(
      info.mbServer, RUNOMusicBrainz::UserAgent(info.mbContact),
      [&context](const RUNOHttpRequest& request) { return context.Http(request); }, options);
  client.SetClock(context.Clock(), context.Spacing());
  client.SetProgress([&context](const std::string& text) { context.Progress(text); });
  client.SetNote([&context](const std::string& text) { context.Note(text); });
  client.SetCancel(&context.CancelFlag());
  std::string reply;
  auto discs = client.Lookup(disc.toc, &reply, disc.lastTrackData);
  if (!discs.empty() && !options.mbCacheFolder.empty())
    CRUNOMbCache(options.mbCacheFolder).Store(RUNOMusicBrainz::DiscId(disc.toc, disc.lastTrackData), reply);
  return discs;
}
