#include "catalogue/crunotrack.h"

#include "io/crunoarchive.h"

// A disc's tracks lie in one block; one track is one cache line on a 64-bit system.
static_assert(sizeof(void*) != 8 || sizeof(CRUNOTrack) == 64);

CRUNOTrack& CRUNOTrack::CopyFrom(const CRUNOTrack& source) {
  m_texts = source.m_texts;
  return *this;
}

void CRUNOTrack::Store(CRUNOArchive& ar) const {
  // Stored order: index, title, time.
  std::string_view parts[kFieldCount];
  m_texts.GetAll(parts);
  for (const std::string_view& part : parts) ar.WriteString(part);
}

void CRUNOTrack::Serialize(CRUNOArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
    return;
  }
  // Stored order: index, title, time; read in one go and built in at most one allocation.
  thread_local std::string scratch[kFieldCount];
  std::string_view parts[kFieldCount];
  ar.ReadStrings(parts, scratch);
  m_texts.SetAll(parts);
}
