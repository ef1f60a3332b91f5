/*
 * Removes, copies, tests and serializes nodes of a tree in which each artist owns its child
 * artists and discs. Store, Skip and Serialize walk the same layout recursively, so a change to
 * one must be made in the others. The exact name and the readings are copied by CopyFrom but are
 * not part of the stored form.
 */
#include "catalogue/crunoartist.h"

#include "io/crunoarchive.h"

CRUNOArtist::~CRUNOArtist() {
  // Discs of a node go before its child nodes.
  DeleteAllDiscs();
  DeleteAllSubArtists();
}

std::unique_ptr<CRUNOArtist> CRUNOArtist::RemoveSubArtist(const CRUNOArtist* artist) {
  // Only direct children are searched; on a match, ownership passes to the caller.
  ArtistPosition pos = FindSubArtist(artist);
  if (!pos) return nullptr;
  return RemoveSubArtistAt(pos);
}

std::unique_ptr<CRUNODisc> CRUNOArtist::RemoveDisc(const CRUNODisc* disc) {
  DiscPosition pos = FindDisc(disc);
  if (!pos) return nullptr;
  return RemoveDiscAt(pos);
}

void CRUNOArtist::DeleteAllSubArtists() { m_subArtists.DeleteAll(); }

bool CRUNOArtist::IsWithin(const CRUNOArtist* artist) const {
  // The walk starts at this node, so a node is within itself; a null `artist` gives false.
  for (const CRUNOArtist* node = this; node; node = node->m_pParent)
    if (node == artist) return true;
  return false;
}

CRUNOArtist& CRUNOArtist::CopyFrom(const CRUNOArtist& source) {
  // Without this, a self-copy would delete the lists it is about to read.
  if (this == &source) return *this;
  m_strName = source.m_strName;
  m_strExactName = source.m_strExactName;
  m_strReadings = source.m_strReadings;
  m_subArtists.DeleteAll();
  for (const CRUNOArtist* child : source.SubArtists()) {
    // The parent is set here because the recursive CopyFrom leaves m_pParent alone.
    auto copy = std::make_unique<CRUNOArtist>(this);
    copy->CopyFrom(*child);
    AddSubArtist(std::move(copy));
  }
  m_discs.DeleteAll();
  for (const CRUNODisc* disc : source.Discs()) {
    auto copy = std::make_unique<CRUNODisc>(this);
    copy->CopyFrom(*disc);
    AddDisc(std::move(copy));
  }
  return *this;
}

void CRUNOArtist::Store(CRUNOArchive& ar) const {
  // Stored order: name, child artists, discs.
  ar.WriteString(m_strName);
  ar.WriteCount(m_subArtists.GetCount());
  for (const CRUNOArtist* child : m_subArtists) {
    // A catalogue nested deeper than a reader accepts is refused rather than written.
    CRUNOArchive::DepthGuard guard(ar);
    ar.WriteObject(*child);
  }
  ar.WriteCount(m_discs.GetCount());
  for (const CRUNODisc* disc : m_discs) ar.WriteObject(*disc);
}

void CRUNOArtist::Skip(CRUNOArchive& ar) {
  ar.SkipStrings(1);
  const std::size_t artists = ar.ReadCount();
  for (std::size_t i = 0; i < artists; ++i) {
    // Held through the recursion, so nesting counts as in Serialize.
    CRUNOArchive::DepthGuard guard(ar);
    ar.ReadTag(kKind);
    Skip(ar);
  }
  const std::size_t discs = ar.ReadCount();
  for (std::size_t i = 0; i < discs; ++i) {
    ar.ReadTag(CRUNODisc::kKind);
    CRUNODisc::Skip(ar);
  }
}

void CRUNOArtist::Serialize(CRUNOArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
    return;
  }
  m_strName = ar.ReadString();
  const std::size_t artists = ar.ReadCount();
  for (std::size_t i = 0; i < artists; ++i) {
    CRUNOArchive::DepthGuard guard(ar);
    // Appends without clearing, so existing children would stay in front of the loaded ones.
    AddSubArtist(ar.ReadObjectAs<CRUNOArtist>());
  }
  const std::size_t discs = ar.ReadCount();
  for (std::size_t i = 0; i < discs; ++i) AddDisc(ar.ReadObjectAs<CRUNODisc>());
}
