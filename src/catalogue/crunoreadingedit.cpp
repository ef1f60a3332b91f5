/*
 * Sets an artist's reading as an undoable edit: the change is made first, then a step holding the
 * earlier packed readings is recorded, and undo and redo exchange the two.
 */
#include "catalogue/crunoreadingedit.h"

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunoundo.h"
#include "catalogue/irunorecordobserver.h"

namespace {

// The artist's readings trade places with the kept ones.
class CArtistReadingStep final : public IRUNOUndoStep {
 public:
  CArtistReadingStep(CRUNOArtist* artist, std::string other) : m_pArtist(artist), m_strOther(std::move(other)) {}
  void Undo() override { Swap(); }
  void Redo() override { Swap(); }
  bool Tells() const override { return true; }
  void Told(IRUNORecordObserver& observer, bool) override {
    // Swapping first lets observers see the exchanged readings; the direction is ignored because a
    // swap is its own inverse.
    Swap();
    observer.OnArtistChanged(m_pArtist);
    observer.OnReadingsChanged();
  }

 private:
  void Swap() {
    std::string current = m_pArtist->ReadingsView();
    m_pArtist->SetReadings(std::move(m_strOther));
    m_strOther = std::move(current);
  }
  CRUNOArtist* m_pArtist;
  std::string m_strOther;
};

}  // namespace

namespace RUNOReadingEdit {

void SetArtist(CRUNODoc& doc, CRUNOArtist* artist, std::string_view reading) {
  if (!artist) return;
  std::string before = artist->ReadingsView();
  RUNOReadings::SetArtist(*artist, reading);
  // Compares packed entries, tag included: setting the very text that was derived turns tag 0x50
  // into 0x70 and counts as a change.
  if (artist->ReadingsView() == before) return;
  doc.RecordStep("読みの設定", std::make_unique<CArtistReadingStep>(artist, std::move(before)));
  // After a clearing, this prompts the keeper to derive the reading again.
  doc.ReadingsChanged();
}

}  // namespace RUNOReadingEdit
