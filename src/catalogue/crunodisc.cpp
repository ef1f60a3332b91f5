#include "catalogue/crunodisc.h"

#include <algorithm>

#include "io/crunoarchive.h"

CRUNODisc::~CRUNODisc() { DeleteAllTracks(); }

CRUNODisc::TrackPosition CRUNODisc::AddTrack(std::unique_ptr<CRUNOTrack> track) {
  m_tracks.push_back(std::move(*track));
  return {&m_tracks, m_tracks.size() - 1};
}

CRUNOTrack& CRUNODisc::AppendTrack() { return m_tracks.emplace_back(); }

CRUNOTrack* CRUNODisc::GetNext(TrackPosition& pos) const {
  // The disc owns its tracks as it owned them through pointers before: the disc's constness
  // does not reach them.
  return const_cast<CRUNOTrack*>(&m_tracks[pos.m_nIndex++]);
}

void CRUNODisc::DeleteAllTracks() { m_tracks.clear(); }

CRUNODisc& CRUNODisc::CopyFrom(const CRUNODisc& source) {
  if (this == &source) return *this;
  m_texts = source.m_texts;
  m_tracks.clear();
  m_tracks.reserve(source.m_tracks.size());
  for (const CRUNOTrack& track : source.m_tracks) m_tracks.emplace_back().CopyFrom(track);
  return *this;
}

bool CRUNODisc::HasSameContents(const CRUNODisc& other) const {
  for (int field = 0; field < kFieldCount; ++field)
    if (TextView(static_cast<Field>(field)) != other.TextView(static_cast<Field>(field))) return false;
  // The exact texts and the readings beside the texts count too.
  if (ExactView() != other.ExactView()) return false;
  if (m_tracks.size() != other.m_tracks.size()) return false;
  for (std::size_t i = 0; i < m_tracks.size(); ++i)
    for (int field = 0; field < CRUNOTrack::kFieldCount; ++field)
      if (m_tracks[i].TextView(static_cast<CRUNOTrack::Field>(field)) !=
          other.m_tracks[i].TextView(static_cast<CRUNOTrack::Field>(field)))
        return false;
  return true;
}

void CRUNODisc::Store(CRUNOArchive& ar) const {
  // Stored order: the fields in their order, then the tracks.
  std::string_view parts[kFieldCount];
  m_texts.GetAll(parts);
  for (const std::string_view& part : parts) ar.WriteString(part);
  ar.WriteCount(m_tracks.size());
  for (const CRUNOTrack& track : m_tracks) ar.WriteObject(track);
}

void CRUNODisc::Skip(CRUNOArchive& ar) {
  ar.SkipStrings(kFieldCount);
  // A track's body is its texts.
  ar.SkipElements(CRUNOTrack::kKind, ar.ReadCount(), CRUNOTrack::kFieldCount);
}

void CRUNODisc::Serialize(CRUNOArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
    return;
  }
  // The texts are read in one go and built in at most one allocation.
  thread_local std::string scratch[kFieldCount];
  std::string_view parts[kFieldCount];
  ar.ReadStrings(parts, scratch);
  m_texts.SetAll(parts);
  const std::size_t count = ar.ReadCount();
  // Every track takes at least five bytes, so a count that promises more than the rest
  // of the file could hold reserves no more than that.
  m_tracks.reserve(m_tracks.size() + static_cast<std::size_t>(std::min<std::uint64_t>(count, ar.Available() / 5)));
  // Each track is read straight into its place in the block.
  for (std::size_t i = 0; i < count; ++i) ar.ReadObjectInto(m_tracks.emplace_back());
}
