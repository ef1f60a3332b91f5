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
    SetIndex(ar.ReadString());
    SetTitle(ar.ReadString());
    SetTime(ar.ReadString());
  }
}
