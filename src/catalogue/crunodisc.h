#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/crunoexactseen.h"
#include "catalogue/crunotexts.h"
#include "catalogue/crunotrack.h"
#include "io/crunoitem.h"

class CRUNOArtist;

// One audio CD: its descriptive texts and its tracks in disc order. The tracks live by
// value in one block, so a catalogue of a million tracks is not a million allocations; a
// pointer to a track stays valid while the disc's track list is unchanged.
class CRUNODisc final : public CRUNOItem {
 public:
  static constexpr const char* kClassName = "CRUNODisc";
  static constexpr std::int32_t kKind = KIND_DISC;

  // Cursor on the track list; false once past the last track.
  class TrackPosition {
   public:
    TrackPosition() = default;
    explicit operator bool() const { return m_pTracks && m_nIndex < m_pTracks->size(); }

   private:
    friend class CRUNODisc;
    TrackPosition(const std::vector<CRUNOTrack>* tracks, std::size_t index) : m_pTracks(tracks), m_nIndex(index) {}
    const std::vector<CRUNOTrack>* m_pTracks = nullptr;
    std::size_t m_nIndex = 0;
  };

  // The disc's texts, in the order the catalogue file stores them.
  enum Field { kMediaId, kToc, kTitle, kArtist, kGenre, kLanguage, kLabel, kYear, kNotes, kFieldCount };

  explicit CRUNODisc(CRUNOArtist* parent = nullptr) : CRUNOItem(kKind), m_pParent(parent) {}
  ~CRUNODisc() override;

  CRUNOArtist* GetParent() const { return m_pParent; }
  void SetParent(CRUNOArtist* parent) { m_pParent = parent; }

  std::string GetMediaId() const { return Text(kMediaId); }
  std::string GetToc() const { return Text(kToc); }
  std::string GetTitle() const { return Text(kTitle); }
  std::string GetArtist() const { return Text(kArtist); }
  std::string GetGenre() const { return Text(kGenre); }
  std::string GetLanguage() const { return Text(kLanguage); }
  std::string GetLabel() const { return Text(kLabel); }
  std::string GetYear() const { return Text(kYear); }
  std::string GetNotes() const { return Text(kNotes); }
  void SetMediaId(std::string_view text) { m_texts.Set(kMediaId, text); }
  void SetToc(std::string_view text) { m_texts.Set(kToc, text); }
  void SetTitle(std::string_view text) { m_texts.Set(kTitle, text); }
  void SetArtist(std::string_view text) { m_texts.Set(kArtist, text); }
  void SetGenre(std::string_view text) { m_texts.Set(kGenre, text); }
  void SetLanguage(std::string_view text) { m_texts.Set(kLanguage, text); }
  void SetLabel(std::string_view text) { m_texts.Set(kLabel, text); }
  void SetYear(std::string_view text) { m_texts.Set(kYear, text); }
  void SetNotes(std::string_view text) { m_texts.Set(kNotes, text); }
  // Any text by its field; the view is valid until the next setter call.
  std::string_view TextView(Field field) const { return m_texts.Get(field); }
  void SetText(Field field, std::string_view text) { m_texts.Set(field, text); }
  // Every text at once, in field order.
  void SetTexts(const std::string_view (&texts)[kFieldCount]) { m_texts.SetAll(texts); }
  // Every text at once (one pass over the lengths), valid while the disc is unchanged.
  void GetTexts(std::string_view (&texts)[kFieldCount]) const { m_texts.GetAll(texts); }
  // The exact texts of those stored in a best-fit form, packed (see crunoexact.h); they
  // go along wherever the disc is copied.
  std::string_view ExactView() const { return m_texts.Get(kExactSlot); }
  void SetExact(std::string_view packed) {
    if (!packed.empty()) RUNOExactSeen::Note();
    m_texts.Set(kExactSlot, packed);
  }

  TrackPosition GetFirstTrackPosition() const { return {&m_tracks, 0}; }
  // Appends the track's texts as a new last track; `track` itself is consumed.
  TrackPosition AddTrack(std::unique_ptr<CRUNOTrack> track);
  // Appends an empty track and returns it.
  CRUNOTrack& AppendTrack();
  // As with owned records, a track handed out through a const disc can be edited.
  CRUNOTrack* GetNext(TrackPosition& pos) const;
  std::size_t GetTrackCount() const { return m_tracks.size(); }
  // The track at `index` (from 0, below GetTrackCount()).
  const CRUNOTrack* GetTrackAt(std::size_t index) const { return &m_tracks[index]; }
  void DeleteAllTracks();

  // Deep copy of texts and tracks; the receiver's parent stays as it is.
  CRUNODisc& CopyFrom(const CRUNODisc& source);
  // Whether both discs hold the same texts (with their exact forms and readings) and the same
  // tracks (the parents aside).
  bool HasSameContents(const CRUNODisc& other) const;
  void Serialize(CRUNOArchive& ar) override;
  void Store(CRUNOArchive& ar) const override;
  // Reads past a stored disc's body and its tracks without keeping them, numbering the
  // elements and reading the class records as loading does.
  static void Skip(CRUNOArchive& ar);
  const char* GetClassName() const override { return kClassName; }

 private:
  std::string Text(Field field) const { return std::string(m_texts.Get(field)); }

  CRUNOArtist* m_pParent;
  static constexpr std::size_t kExactSlot = kFieldCount;
  CRUNOTexts<kFieldCount + 1> m_texts;
  std::vector<CRUNOTrack> m_tracks;
};
