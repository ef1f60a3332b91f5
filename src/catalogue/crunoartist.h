#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoexactseen.h"
#include "catalogue/crunolist.h"
#include "io/crunoitem.h"

// A node of the catalogue tree: a name, the discs filed under it and its child nodes.
// The catalogue's root is one of them.
class CRUNOArtist final : public CRUNOItem {
 public:
  static constexpr const char* kClassName = "CRUNOArtist";
  static constexpr std::int32_t kKind = KIND_ARTIST;
  using ArtistPosition = CRUNOList<CRUNOArtist>::Position;
  using DiscPosition = CRUNOList<CRUNODisc>::Position;

  explicit CRUNOArtist(CRUNOArtist* parent = nullptr) : CRUNOItem(kKind), m_pParent(parent) {}
  ~CRUNOArtist() override;

  CRUNOArtist* GetParent() const { return m_pParent; }
  void SetParent(CRUNOArtist* parent) { m_pParent = parent; }
  std::string GetName() const { return m_strName; }
  void SetName(std::string name) { m_strName = std::move(name); }
  const std::string& NameView() const { return m_strName; }
  // The exact name when the stored one is its best-fit form (see crunoexact.h), else empty.
  const std::string& ExactNameView() const { return m_strExactName; }
  void SetExactName(std::string name) {
    if (!name.empty()) RUNOExactSeen::Note();
    m_strExactName = std::move(name);
  }
  // The readings of the name, packed as a disc's exact texts are (see crunoreadings.h).
  const std::string& ReadingsView() const { return m_strReadings; }
  void SetReadings(std::string packed) { m_strReadings = std::move(packed); }

  ArtistPosition GetFirstSubArtistPosition() const { return m_subArtists.GetHeadPosition(); }
  ArtistPosition AddSubArtist(std::unique_ptr<CRUNOArtist> artist) { return m_subArtists.AddTail(std::move(artist)); }
  ArtistPosition FindSubArtist(const CRUNOArtist* artist) const { return m_subArtists.Find(artist); }
  std::unique_ptr<CRUNOArtist> RemoveSubArtistAt(ArtistPosition pos) { return m_subArtists.RemoveAt(pos); }
  std::unique_ptr<CRUNOArtist> RemoveSubArtist(const CRUNOArtist* artist);
  void InsertSubArtist(std::size_t index, std::unique_ptr<CRUNOArtist> artist) {
    m_subArtists.InsertAt(index, std::move(artist));
  }
  std::size_t IndexOfSubArtist(const CRUNOArtist* artist) const { return m_subArtists.IndexOf(artist); }
  void DeleteAllSubArtists();
  std::size_t GetSubArtistCount() const { return m_subArtists.GetCount(); }
  CRUNOArtist* GetNext(ArtistPosition& pos) { return m_subArtists.GetNext(pos); }
  const CRUNOArtist* GetNext(ArtistPosition& pos) const { return m_subArtists.GetNext(pos); }

  DiscPosition GetFirstDiscPosition() const { return m_discs.GetHeadPosition(); }
  DiscPosition AddDisc(std::unique_ptr<CRUNODisc> disc) { return m_discs.AddTail(std::move(disc)); }
  DiscPosition FindDisc(const CRUNODisc* disc) const { return m_discs.Find(disc); }
  std::unique_ptr<CRUNODisc> RemoveDiscAt(DiscPosition pos) { return m_discs.RemoveAt(pos); }
  std::unique_ptr<CRUNODisc> RemoveDisc(const CRUNODisc* disc);
  void InsertDisc(std::size_t index, std::unique_ptr<CRUNODisc> disc) { m_discs.InsertAt(index, std::move(disc)); }
  std::size_t IndexOfDisc(const CRUNODisc* disc) const { return m_discs.IndexOf(disc); }
  // Unlinks every disc without destroying it; the caller takes them over.
  std::vector<std::unique_ptr<CRUNODisc>> RemoveAllDiscs() { return m_discs.RemoveAll(); }
  void DeleteAllDiscs() { m_discs.DeleteAll(); }
  std::size_t GetDiscCount() const { return m_discs.GetCount(); }
  CRUNODisc* GetNext(DiscPosition& pos) { return m_discs.GetNext(pos); }
  const CRUNODisc* GetNext(DiscPosition& pos) const { return m_discs.GetNext(pos); }

  // The lists for range loops: `for (CRUNODisc* disc : artist.Discs())`; through a const
  // artist the records are const.
  CRUNOList<CRUNOArtist>& SubArtists() { return m_subArtists; }
  const CRUNOList<CRUNOArtist>& SubArtists() const { return m_subArtists; }
  CRUNOList<CRUNODisc>& Discs() { return m_discs; }
  const CRUNOList<CRUNODisc>& Discs() const { return m_discs; }

  // True when this node is `artist` or lies below it.
  bool IsWithin(const CRUNOArtist* artist) const;

  // Deep copy of the subtree: children before discs, every new record parented to its copy.
  CRUNOArtist& CopyFrom(const CRUNOArtist& source);
  void Serialize(CRUNOArchive& ar) override;
  void Store(CRUNOArchive& ar) const override;
  // Reads past a stored artist's body and everything below it without keeping it,
  // numbering the elements, reading the class records and counting the nesting as loading
  // does.
  static void Skip(CRUNOArchive& ar);
  const char* GetClassName() const override { return kClassName; }

 private:
  CRUNOArtist* m_pParent;
  std::string m_strName;
  std::string m_strExactName;
  std::string m_strReadings;
  CRUNOList<CRUNODisc> m_discs;
  CRUNOList<CRUNOArtist> m_subArtists;
};
