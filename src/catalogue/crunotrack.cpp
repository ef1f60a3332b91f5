#include "catalogue/crunotrack.h"

#include "io/crunoarchive.h"

CRUNOTrack& CRUNOTrack::CopyFrom(const CRUNOTrack& source) {
  m_texts = source.m_texts;
  return *this;
}

void CRUNOTrack::Store(CRUNOArchive& ar) const {
  // Stored order: index, title, time.
  ar.WriteString(IndexView());
  ar.WriteString(TitleView());
  ar.WriteString(TimeView());
}

void CRUNOTrack::Serialize(CRUNOArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
    return;
  }
  // Read into reused buffers and build the texts in one allocation.
  thread_local std::string parts[kFieldCount];
  ar.ReadString(parts[kIndex]);
  ar.ReadString(parts[kTitle]);
  ar.ReadString(parts[kTime]);
  m_texts.SetAll(parts);
}
