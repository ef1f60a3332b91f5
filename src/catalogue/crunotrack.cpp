#include "catalogue/crunotrack.h"

#include "io/crunoarchive.h"

CRUNOTrack& CRUNOTrack::CopyFrom(const CRUNOTrack& source) {
  m_texts = source.m_texts;
  return *this;
}

void CRUNOTrack::Serialize(CRUNOArchive& ar) {
  // Stored order: index, title, time.
  if (ar.IsStoring()) {
    ar.WriteString(IndexView());
    ar.WriteString(TitleView());
    ar.WriteString(TimeView());
  } else {
    // Read into reused buffers and build the texts in one allocation.
    thread_local std::string parts[kCount];
    ar.ReadString(parts[kIndex]);
    ar.ReadString(parts[kTitle]);
    ar.ReadString(parts[kTime]);
    m_texts.SetAll(parts);
  }
}
