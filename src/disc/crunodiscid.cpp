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

CRUNOCddbToc AudioToc(const CRUNOCddbToc& toc, bool lastTrackIsData) {
  if (!lastTrackIsData) return toc;
  std::vector<std::uint32_t> offsets = toc.GetOffsets();
  const std::uint32_t dataStart = offsets.back();
  offsets.pop_back();
  return CRUNOCddbToc(std::move(offsets), dataStart > kDataTrackGap ? dataStart - kDataTrackGap : 0);
}

std::string MusicBrainz(const CRUNOCddbToc& toc, bool lastTrackIsData) {
  int last = toc.GetTrackCount();
  std::uint32_t leadout = toc.GetLeadout();
  if (lastTrackIsData && last > 1) {
    const std::uint32_t dataStart = toc.GetOffsets()[static_cast<std::size_t>(last - 1)];
    leadout = dataStart > kDataTrackGap ? dataStart - kDataTrackGap : 0;
    --last;
  }
  if (last < 1) return {};
  std::vector<int> offsets(static_cast<std::size_t>(last) + 1);
  offsets[0] = static_cast<int>(leadout);
  for (int i = 0; i < last; ++i)
    offsets[static_cast<std::size_t>(i) + 1] = static_cast<int>(toc.GetOffsets()[static_cast<std::size_t>(i)]);
  const std::unique_ptr<void, DiscIdDeleter> handle(discid_new());
  auto* disc = static_cast<::DiscId*>(handle.get());
  if (!disc || !discid_put(disc, 1, last, offsets.data())) return {};
  const char* id = discid_get_id(disc);
  return id ? std::string(id) : std::string();
}

}  // namespace RUNODiscId
