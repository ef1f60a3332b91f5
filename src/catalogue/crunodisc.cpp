#include "catalogue/crunodisc.h"

#include <algorithm>

#include "io/crunoarchive.h"

CRUNODisc::~CRUNODisc() { DeleteAllTracks(); }

CRUNODisc::TrackPosition CRUNODisc::AddTrack(std::unique_ptr<CRUNOTrack> track) {
  m_tracks.push_back(std::move(track));
  return {&m_tracks, m_tracks.size() - 1};
}

CRUNOTrack* CRUNODisc::GetNext(TrackPosition& pos) const { return m_tracks[pos.m_nIndex++].get(); }

void CRUNODisc::DeleteAllTracks() {
  for (auto& track : m_tracks) track.reset();
  m_tracks.clear();
}

CRUNODisc& CRUNODisc::CopyFrom(const CRUNODisc& source) {
  if (this == &source) return *this;
  m_texts = source.m_texts;
  m_tracks.clear();
  m_tracks.reserve(source.m_tracks.size());
  for (const auto& track : source.m_tracks) {
    auto copy = std::make_unique<CRUNOTrack>();
    copy->CopyFrom(*track);
    m_tracks.push_back(std::move(copy));
  }
  return *this;
}

void CRUNODisc::Store(CRUNOArchive& ar) const {
  // Stored order: the fields in their order, then the tracks.
  for (int field = 0; field < kFieldCount; ++field) ar.WriteString(m_texts.Get(static_cast<std::size_t>(field)));
  ar.WriteCount(m_tracks.size());
  for (const auto& track : m_tracks) ar.WriteObject(*track);
}

void CRUNODisc::Serialize(CRUNOArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
    return;
  }
  // Read into reused buffers and build the texts in one allocation.
  thread_local std::string parts[kFieldCount];
  for (std::string& part : parts) ar.ReadString(part);
  m_texts.SetAll(parts);
  const std::size_t count = ar.ReadCount();
  // Every track takes at least five bytes, so a count that promises more than the rest
  // of the file could hold reserves no more than that.
  m_tracks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, ar.Available() / 5)));
  for (std::size_t i = 0; i < count; ++i) AddTrack(ar.ReadObjectAs<CRUNOTrack>());
}
