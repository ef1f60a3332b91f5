#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "catalogue/crunoexactseen.h"
#include "catalogue/crunotexts.h"
#include "io/crunoitem.h"

// One track of a disc: number, title and length, all texts (code page 932 bytes).
class CRUNOTrack final : public CRUNOItem {
 public:
  static constexpr const char* kClassName = "CRUNOTrack";
  static constexpr std::int32_t kKind = KIND_TRACK;

  // The track's texts, in the order the catalogue file stores them.
  enum Field { kIndex, kTitle, kTime, kFieldCount };

  CRUNOTrack() : CRUNOItem(kKind) {}
  // A disc keeps its tracks by value in one block, so a track moves when the block grows;
  // the texts move with it.
  CRUNOTrack(CRUNOTrack&& other) noexcept : CRUNOItem(kKind), m_texts(std::move(other.m_texts)) {}
  CRUNOTrack& operator=(CRUNOTrack&& other) noexcept {
    m_texts = std::move(other.m_texts);
    return *this;
  }

  std::string GetIndex() const { return std::string(m_texts.Get(kIndex)); }
  std::string GetTitle() const { return std::string(m_texts.Get(kTitle)); }
  std::string GetTime() const { return std::string(m_texts.Get(kTime)); }
  void SetIndex(std::string_view text) { m_texts.Set(kIndex, text); }
  void SetTitle(std::string_view text) { m_texts.Set(kTitle, text); }
  void SetTime(std::string_view text) { m_texts.Set(kTime, text); }

  // Views on the texts without a copy, valid until the next setter call.
  std::string_view IndexView() const { return m_texts.Get(kIndex); }
  std::string_view TitleView() const { return m_texts.Get(kTitle); }
  std::string_view TimeView() const { return m_texts.Get(kTime); }
  // Any text by its field.
  std::string_view TextView(Field field) const { return m_texts.Get(field); }
  void SetText(Field field, std::string_view text) { m_texts.Set(field, text); }
  // Every text at once, in field order.
  void SetTexts(const std::string_view (&texts)[kFieldCount]) { m_texts.SetAll(texts); }
  // The exact texts of those stored in a best-fit form, packed (see crunoexact.h); they
  // go along wherever the track is copied or moved.
  std::string_view ExactView() const { return m_texts.Get(kExactSlot); }
  void SetExact(std::string_view packed) {
    if (!packed.empty()) RUNOExactSeen::Note();
    m_texts.Set(kExactSlot, packed);
  }

  CRUNOTrack& CopyFrom(const CRUNOTrack& source);
  void Serialize(CRUNOArchive& ar) override;
  void Store(CRUNOArchive& ar) const override;
  const char* GetClassName() const override { return kClassName; }

 private:
  static constexpr std::size_t kExactSlot = kFieldCount;
  // 36 bytes inline hold the index, title and time of nearly every track; the last text is
  // the packed exact texts, empty for nearly every track.
  CRUNOTexts<kFieldCount + 1, 36> m_texts;
};
