#include "lookup/crunosubmission.h"

#include <cdio/cdio.h>
#include <discid/discid.h>

#include <memory>
#include <vector>

#include "lookup/ccdaudio.h"
#include "lookup/ccomerror.h"
#include "lookup/crunomusicbrainz.h"

namespace {

using DiscIdHandle = ::DiscId;
struct DiscIdDeleter {
  void operator()(DiscIdHandle* handle) const { discid_free(handle); }
};
struct CdioDeleter {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

// The audio part of the layout: its tracks' offsets and lead-out, and the last audio
// track's number (0 when there is none or the numbers run past 99).
struct AudioPart {
  CRUNOCddbToc toc;
  int last = 0;
};

AudioPart Audio(const RUNODiscLayout& layout) {
  AudioPart part;
  const bool data = layout.lastTrackIsData && layout.toc.GetTrackCount() > 1;
  try {
    part.toc = RUNOMusicBrainz::AudioToc(layout.toc, data);
  } catch (const CComError&) {
    return part;
  }
  const int last = layout.firstTrack + part.toc.GetTrackCount() - 1;
  if (layout.firstTrack >= 1 && part.toc.GetTrackCount() > 0 && last <= 99) part.last = last;
  return part;
}

}  // namespace

namespace RUNOMbSubmission {

std::string DiscId(const RUNODiscLayout& layout) {
  const AudioPart audio = Audio(layout);
  if (audio.last == 0) return {};
  // libdiscid's offsets go by track number: [0] the lead-out, [first..last] the tracks.
  int offsets[100] = {};
  offsets[0] = static_cast<int>(audio.toc.GetLeadout());
  for (int i = 0; i < audio.toc.GetTrackCount(); ++i)
    offsets[layout.firstTrack + i] = static_cast<int>(audio.toc.GetOffsets()[static_cast<std::size_t>(i)]);
  const std::unique_ptr<DiscIdHandle, DiscIdDeleter> disc(discid_new());
  if (!disc || !discid_put(disc.get(), layout.firstTrack, audio.last, offsets)) return {};
  const char* id = discid_get_id(disc.get());
  return id ? std::string(id) : std::string();
}

std::string SubmissionUrl(const std::string& server, const RUNODiscLayout& layout) {
  const std::string id = DiscId(layout);
  if (id.empty()) throw CComError(RUNO_E_CDDB_BADTOC, "目次 (TOC) から MusicBrainz のディスク ID を作れません。");
  const AudioPart audio = Audio(layout);
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string url = base + "/cdtoc/attach?id=" + id + "&tracks=" + std::to_string(audio.last) +
                    "&toc=" + std::to_string(layout.firstTrack) + "+" + std::to_string(audio.last) + "+" +
                    std::to_string(audio.toc.GetLeadout());
  for (std::uint32_t offset : audio.toc.GetOffsets()) url += "+" + std::to_string(offset);
  return url;
}

std::uint32_t ReadLayout(const std::string& drive, RUNODiscLayout& layout) {
  if (drive.empty()) return MCIERR_INVALID_DEVICE_NAME;
  RUNOQuietCdio();
  const std::unique_ptr<CdIo_t, CdioDeleter> cdio(cdio_open(drive.c_str(), DRIVER_UNKNOWN));
  if (!cdio) return MCIERR_INVALID_DEVICE_NAME;
  const track_t first = cdio_get_first_track_num(cdio.get());
  const track_t count = cdio_get_num_tracks(cdio.get());
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return MCIERR_DEVICE_NOT_READY;
  std::vector<std::uint32_t> offsets;
  for (int t = first; t < first + count; ++t) {
    const lba_t lba = cdio_get_track_lba(cdio.get(), static_cast<track_t>(t));
    if (lba == CDIO_INVALID_LBA || lba < 0) return MCIERR_DEVICE_NOT_READY;
    offsets.push_back(static_cast<std::uint32_t>(lba));
  }
  const lba_t leadout = cdio_get_track_lba(cdio.get(), CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LBA || leadout < 0) return MCIERR_DEVICE_NOT_READY;
  try {
    layout.toc = CRUNOCddbToc(std::move(offsets), static_cast<std::uint32_t>(leadout));
  } catch (const CComError&) {
    return MCIERR_DEVICE_NOT_READY;
  }
  layout.firstTrack = first;
  layout.lastTrackIsData =
      count > 1 && cdio_get_track_format(cdio.get(), static_cast<track_t>(first + count - 1)) != TRACK_FORMAT_AUDIO;
  return 0;
}

}  // namespace RUNOMbSubmission
