#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A CD's table of contents: the start of every track and the lead-out, in frames
// including the 150-frame lead-in. Its text form is those numbers in decimal separated by
// single spaces ("150 21052 41257 300000"); the disc id, track count, query offsets and
// length in seconds all derive from it.
class CRUNOCddbToc final {
 public:
  static constexpr int kMaxTracks = 99;

  CRUNOCddbToc() = default;
  // Offsets of tracks first..first+n-1 and the lead-out; throws CComError RUNO_E_CDDB_BADTOC
  // when there is no track, a track number beyond 99, or the positions do not increase.
  // The first track number is not part of the text form (it is 1 when parsed).
  CRUNOCddbToc(std::vector<std::uint32_t> offsets, std::uint32_t leadout, int firstTrack = 1);

  // Parses the text form; throws CComError RUNO_E_CDDB_BADTOC when it is malformed.
  static CRUNOCddbToc Parse(std::string_view text);

  std::string Text() const;
  int GetTrackCount() const { return static_cast<int>(m_offsets.size()); }
  // The number of the first track: 1 on nearly every disc.
  int GetFirstTrack() const { return m_nFirstTrack; }
  const std::vector<std::uint32_t>& GetOffsets() const { return m_offsets; }
  std::uint32_t GetLeadout() const { return m_nLeadout; }
  // Whole seconds of the disc as the query gives them: lead-out / 75.
  std::uint32_t GetSeconds() const { return m_nLeadout / 75; }
  // Length of track n (from 1) in frames.
  std::uint32_t GetTrackFrames(int track) const;
  // The freedb disc id and its 8-digit lowercase hex text.
  std::uint32_t GetDiscId() const;
  std::string GetDiscIdText() const;

 private:
  std::vector<std::uint32_t> m_offsets;
  std::uint32_t m_nLeadout = 0;
  int m_nFirstTrack = 1;
};
