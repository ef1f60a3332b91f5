/*
 * Cuts the trailing data tracks off a table of contents and has libdiscid compute the MusicBrainz
 * id of what is left. Both functions put the audio lead-out 11400 frames before the first data
 * track, or at 0 when that track starts too early. MusicBrainz does this on its own and answers an
 * empty string when no audio remains, while AudioToc builds a new CRUNOCddbToc.
 */
#include "disc/crunodiscid.h"

#include <discid/discid.h>

#include <memory>
#include <vector>

#include "disc/crunocddbtoc.h"

namespace {

// The gap between an enhanced CD's audio session and its data track.
constexpr std::uint32_t kDataTrackGap = 11400;

// libdiscid's handle is a plain pointer.
struct DiscIdDeleter {
  void operator()(void* handle) const { discid_free(static_cast<::DiscId*>(handle)); }
};

}  // namespace

namespace RUNODiscId {

CRUNOCddbToc AudioToc(const CRUNOCddbToc& toc, int dataTracks) {
  if (dataTracks <= 0) return toc;
  std::vector<std::uint32_t> offsets = toc.GetOffsets();
  // With 12 offsets and one data track this is 11, and offsets[11] is the data start: 200000 there
  // gives a lead-out of 188600.
  const std::size_t audio =
      offsets.size() > static_cast<std::size_t>(dataTracks) ? offsets.size() - static_cast<std::size_t>(dataTracks) : 0;
  const std::uint32_t dataStart = offsets.size() > audio ? offsets[audio] : toc.GetLeadout();
  offsets.resize(audio);
  return CRUNOCddbToc(std::move(offsets), dataStart > kDataTrackGap ? dataStart - kDataTrackGap : 0,
                      toc.GetFirstTrack());
}

std::string MusicBrainz(const CRUNOCddbToc& toc, int dataTracks) {
  int count = toc.GetTrackCount();
  std::uint32_t leadout = toc.GetLeadout();
  if (dataTracks > 0) {
    if (dataTracks >= count) return {};
    const std::uint32_t dataStart = toc.GetOffsets()[static_cast<std::size_t>(count - dataTracks)];
    leadout = dataStart > kDataTrackGap ? dataStart - kDataTrackGap : 0;
    count -= dataTracks;
  }
  const int first = toc.GetFirstTrack();
  const int last = first + count - 1;
  // The array below has one slot for each track number up to kMaxTracks, so a higher last number
  // would write past its end.
  if (count < 1 || last > CRUNOCddbToc::kMaxTracks) return {};
  // libdiscid's array: the lead-out first, then the offsets by track number.
  std::vector<int> offsets(static_cast<std::size_t>(CRUNOCddbToc::kMaxTracks) + 1, 0);
  offsets[0] = static_cast<int>(leadout);
  for (int i = 0; i < count; ++i)
    offsets[static_cast<std::size_t>(first + i)] = static_cast<int>(toc.GetOffsets()[static_cast<std::size_t>(i)]);
  const std::unique_ptr<void, DiscIdDeleter> handle(discid_new());
  auto* disc = static_cast<::DiscId*>(handle.get());
  if (!disc || !discid_put(disc, first, last, offsets.data())) return {};
  // The string belongs to the handle, so it is copied before the handle is freed.
  const char* id = discid_get_id(disc);
  return id ? std::string(id) : std::string();
}

}  // namespace RUNODiscId
