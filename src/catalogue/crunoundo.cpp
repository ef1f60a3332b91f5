/*
 * Keeps a history of catalogue edits that can be undone and redone, either silently or while an
 * observer is told of the changes. An edit is a list of steps recorded once the change is already
 * made; undoing runs them backwards, redoing forwards. The steps hold plain pointers and list
 * places, so they fit the catalogue only in the state their neighbours in the history left it in.
 * The stack keeps one position among its edits: those before it are done, those from it on are
 * undone and waiting for a redo.
 */
#include "catalogue/crunoundo.h"

#include <utility>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/irunorecordobserver.h"

namespace {

// A record linked into, or taken out of, its owner's list at a place. `m_pOwned` holds the
// record while it is out of the catalogue. `bRemoval`: the change made was the taking out.
template <typename T>
class CLinkStep final : public IRUNOUndoStep {
 public:
  CLinkStep(CRUNOArtist* owner, std::size_t index, T* record, std::unique_ptr<T> owned, bool removal)
      : m_pOwner(owner), m_nIndex(index), m_pRecord(record), m_pOwned(std::move(owned)), m_bRemoval(removal) {}
  void Undo() override { m_bRemoval ? Link() : Unlink(); }
  void Redo() override { m_bRemoval ? Unlink() : Link(); }
  bool Tells() const override { return true; }
  // Undoing a removal and redoing an addition both put the record in; the other two cases take it
  // out. With `undo` true and `m_bRemoval` true the two are equal, so the record is linked.
  void Told(IRUNORecordObserver& observer, bool undo) override {
    if (undo == m_bRemoval)
      TellLink(observer);
    else
      TellUnlink(observer);
  }

 private:
  void TellLink(IRUNORecordObserver& observer) {
    if (!m_pOwned) return;
    if constexpr (std::is_same_v<T, CRUNOArtist>) {
      // The observer hears the place while the list is still unchanged, and the end call once the
      // record is in.
      observer.OnBeginInsertArtists(m_pOwner, m_nIndex, m_nIndex);
      Link();
      observer.OnEndInsertArtists(m_pOwner);
    } else {
      observer.OnBeginInsertDiscs(m_pOwner, m_nIndex, m_nIndex);
      Link();
      observer.OnEndInsertDiscs(m_pOwner);
    }
  }
  void TellUnlink(IRUNORecordObserver& observer) {
    if constexpr (std::is_same_v<T, CRUNOArtist>) {
      // The record is looked for first, so an observer gets no begin call when there is nothing to
      // take out. The place told is the present one, not the one kept from before.
      if (!m_pOwner->FindSubArtist(m_pRecord)) return;
      const std::size_t index = m_pOwner->IndexOfSubArtist(m_pRecord);
      observer.OnBeginRemoveArtists(m_pOwner, index, index);
      Unlink();
      observer.OnEndRemoveArtists(m_pOwner);
    } else {
      if (!m_pOwner->FindDisc(m_pRecord)) return;
      const std::size_t index = m_pOwner->IndexOfDisc(m_pRecord);
      observer.OnBeginRemoveDiscs(m_pOwner, index, index);
      Unlink();
      observer.OnEndRemoveDiscs(m_pOwner);
    }
  }

  void Link() {
    if (!m_pOwned) return;
    // The parent is set while the step still holds the record: the insertion below moves it out
    // and leaves `m_pOwned` empty, which makes a second Link do nothing.
    m_pOwned->SetParent(m_pOwner);
    if constexpr (std::is_same_v<T, CRUNOArtist>)
      m_pOwner->InsertSubArtist(m_nIndex, std::move(m_pOwned));
    else
      m_pOwner->InsertDisc(m_nIndex, std::move(m_pOwned));
  }
  void Unlink() {
    if constexpr (std::is_same_v<T, CRUNOArtist>) {
      // The place is read before the removal, since a later Link puts the record back there.
      m_nIndex = m_pOwner->IndexOfSubArtist(m_pRecord);
      m_pOwned = m_pOwner->RemoveSubArtist(m_pRecord);
    } else {
      m_nIndex = m_pOwner->IndexOfDisc(m_pRecord);
      m_pOwned = m_pOwner->RemoveDisc(m_pRecord);
    }
  }

  CRUNOArtist* m_pOwner;
  std::size_t m_nIndex;
  // Does not own the record. The address stays the same whether the catalogue or `m_pOwned` holds
  // it, so it serves to find the record again.
  T* m_pRecord;
  std::unique_ptr<T> m_pOwned;
  bool m_bRemoval;
};

class CRenameStep final : public IRUNOUndoStep {
 public:
  CRenameStep(CRUNOArtist* artist, std::string other, std::string otherExact)
      : m_pArtist(artist), m_strOther(std::move(other)), m_strOtherExact(std::move(otherExact)) {}
  void Undo() override { Swap(); }
  void Redo() override { Swap(); }
  bool Tells() const override { return true; }
  // Makes the change as well as telling it, so it stands in for Undo or Redo; calling both would
  // swap twice and end where it began. The direction does not matter to a swap.
  void Told(IRUNORecordObserver& observer, bool) override {
    Swap();
    observer.OnArtistChanged(m_pArtist);
  }

 private:
  // Both texts are copied out before the setters run, and the step then keeps them for the way
  // back.
  void Swap() {
    std::string current = m_pArtist->GetName();
    std::string currentExact = m_pArtist->ExactNameView();
    m_pArtist->SetName(std::move(m_strOther));
    m_pArtist->SetExactName(std::move(m_strOtherExact));
    m_strOther = std::move(current);
    m_strOtherExact = std::move(currentExact);
  }
  CRUNOArtist* m_pArtist;
  std::string m_strOther;
  std::string m_strOtherExact;
};

// The disc record stays; its fields and tracks trade places with the kept copy.
class CDiscStep final : public IRUNOUndoStep {
 public:
  CDiscStep(CRUNODisc* disc, std::unique_ptr<CRUNODisc> other) : m_pDisc(disc), m_pOther(std::move(other)) {}
  void Undo() override { Swap(); }
  void Redo() override { Swap(); }
  bool Tells() const override { return true; }
  void Told(IRUNORecordObserver& observer, bool) override {
    Swap();
    observer.OnDiscChanged(m_pDisc);
  }

 private:
  // The contents are copied across through a temporary, so the disc keeps its address and pointers
  // to it in other steps stay good. `m_pOther` must not be null.
  void Swap() {
    CRUNODisc current(nullptr);
    current.CopyFrom(*m_pDisc);
    m_pDisc->CopyFrom(*m_pOther);
    m_pOther->CopyFrom(current);
  }
  CRUNODisc* m_pDisc;
  std::unique_ptr<CRUNODisc> m_pOther;
};

// The facts of one disc in the sidecar trade places with the kept ones (none: no entry).
class CFactsStep final : public IRUNOUndoStep {
 public:
  CFactsStep(CRUNOSidecar& sidecar, CRUNOSidecar::Key key, std::optional<CRUNOSidecar::Entry> other)
      : m_sidecar(sidecar), m_key(std::move(key)), m_other(std::move(other)) {}
  void Undo() override { Swap(); }
  void Redo() override { Swap(); }
  // The records stay as they are; what shows the facts is told they changed.
  bool Tells() const override { return true; }
  void Told(IRUNORecordObserver& observer, bool) override {
    Swap();
    observer.OnFactsChanged(m_key.first, m_key.second);
  }

 private:
  void Swap() {
    const CRUNOSidecar::Entry* now = m_sidecar.Find(m_key.first, m_key.second);
    // Copied before Set, which may change the entry that `now` points to. A disc without an entry
    // is kept as nullopt, and putting that back passes Set an empty entry.
    std::optional<CRUNOSidecar::Entry> current = now ? std::optional(*now) : std::nullopt;
    m_sidecar.Set(m_key.first, m_key.second, m_other.value_or(CRUNOSidecar::Entry()));
    m_other = std::move(current);
  }
  CRUNOSidecar& m_sidecar;
  CRUNOSidecar::Key m_key;
  std::optional<CRUNOSidecar::Entry> m_other;
};

}  // namespace

CRUNOEdit::~CRUNOEdit() {
  // Later steps may hold records that earlier ones point into: they go first.
  while (!m_steps.empty()) m_steps.pop_back();
}

// Called with the record already out of the parent's list; `index` is the place it had, where an
// undo inserts it again. The step owns the record from here on.
void CRUNOEdit::RemovedArtist(CRUNOArtist* parent, std::size_t index, std::unique_ptr<CRUNOArtist> artist) {
  CRUNOArtist* raw = artist.get();
  m_steps.push_back(std::make_unique<CLinkStep<CRUNOArtist>>(parent, index, raw, std::move(artist), true));
}

void CRUNOEdit::RemovedDisc(CRUNOArtist* artist, std::size_t index, std::unique_ptr<CRUNODisc> disc) {
  CRUNODisc* raw = disc.get();
  m_steps.push_back(std::make_unique<CLinkStep<CRUNODisc>>(artist, index, raw, std::move(disc), true));
}

// Expects the new records behind the old ones. With `oldArtists` 2 and four sub-artists now, steps
// are made for places 2 and 3. They own nothing yet, as the catalogue holds the records until an
// undo takes them out.
void CRUNOEdit::AddedAtTail(CRUNOArtist* artist, std::size_t oldArtists, std::size_t oldDiscs) {
  std::size_t index = 0;
  for (CRUNOArtist* sub : artist->SubArtists())
    if (index++ >= oldArtists)
      m_steps.push_back(std::make_unique<CLinkStep<CRUNOArtist>>(artist, index - 1, sub, nullptr, false));
  index = 0;
  for (CRUNODisc* disc : artist->Discs())
    if (index++ >= oldDiscs)
      m_steps.push_back(std::make_unique<CLinkStep<CRUNODisc>>(artist, index - 1, disc, nullptr, false));
}

void CRUNOEdit::Renamed(CRUNOArtist* artist, std::string oldName, std::string oldExactName) {
  m_steps.push_back(std::make_unique<CRenameStep>(artist, std::move(oldName), std::move(oldExactName)));
}

void CRUNOEdit::ChangedDisc(CRUNODisc* disc, std::unique_ptr<CRUNODisc> before) {
  m_steps.push_back(std::make_unique<CDiscStep>(disc, std::move(before)));
}

void CRUNOEdit::ChangedFacts(CRUNOSidecar& sidecar, CRUNOSidecar::Key key, std::optional<CRUNOSidecar::Entry> before) {
  m_steps.push_back(std::make_unique<CFactsStep>(sidecar, std::move(key), std::move(before)));
}

void CRUNOEdit::Add(std::unique_ptr<IRUNOUndoStep> step) {
  if (step) m_steps.push_back(std::move(step));
}

// Backwards, because a place is right only for the list as its step left it. Taking B and then C
// out of A, B, C, D records place 1 twice; putting C back first and then B restores the order,
// while the other way round gives A, C, B, D.
void CRUNOEdit::Undo() {
  for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) (*it)->Undo();
}

void CRUNOEdit::Redo() {
  for (auto& step : m_steps) step->Redo();
}

// One step that cannot tell makes the whole edit unable to; an edit without steps answers true.
// The observer forms of Undo and Redo do not ask this themselves.
bool CRUNOEdit::Tells() const {
  for (const auto& step : m_steps)
    if (!step->Tells()) return false;
  return true;
}

void CRUNOEdit::Undo(IRUNORecordObserver& observer) {
  for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) (*it)->Told(observer, true);
}

void CRUNOEdit::Redo(IRUNORecordObserver& observer) {
  for (auto& step : m_steps) step->Told(observer, false);
}

CRUNOUndoStack::CRUNOUndoStack() = default;

CRUNOUndoStack::~CRUNOUndoStack() { Clear(); }

// Takes an edit whose changes are already made and does not run it. A null or empty one is
// ignored, leaving the undone edits redoable.
void CRUNOUndoStack::Push(std::unique_ptr<CRUNOEdit> edit) {
  if (!edit || edit->IsEmpty()) return;
  // The undone edits can no longer be redone; a saved state among them is out of reach.
  while (m_edits.size() > m_nIndex) m_edits.pop_back();
  // With five edits, the clean mark at 4 and the position at 2, the mark is forgotten; a mark at 2
  // or below still names a state that undoing can reach.
  if (m_nClean && *m_nClean > m_nIndex) m_nClean.reset();
  m_edits.push_back(std::move(edit));
  ++m_nIndex;
  Trim();
}

std::string CRUNOUndoStack::GetUndoName() const { return CanUndo() ? m_edits[m_nIndex - 1]->GetName() : std::string(); }

std::string CRUNOUndoStack::GetRedoName() const { return CanRedo() ? m_edits[m_nIndex]->GetName() : std::string(); }

void CRUNOUndoStack::Undo() {
  if (!CanUndo()) return;
  // The position steps down first: at 3, the edit undone is the one at 2. Redo takes the edit at
  // the position and then steps up.
  m_edits[--m_nIndex]->Undo();
}

void CRUNOUndoStack::Redo() {
  if (!CanRedo()) return;
  m_edits[m_nIndex++]->Redo();
}

void CRUNOUndoStack::Undo(IRUNORecordObserver& observer) {
  if (!CanUndo()) return;
  m_edits[--m_nIndex]->Undo(observer);
}

void CRUNOUndoStack::Redo(IRUNORecordObserver& observer) {
  if (!CanRedo()) return;
  m_edits[m_nIndex++]->Redo(observer);
}

void CRUNOUndoStack::Clear() {
  // Newest first: an older edit's records may be the owners a newer one links into.
  while (!m_edits.empty()) m_edits.pop_back();
  m_nIndex = 0;
  // With no edits left, the present state becomes the clean one.
  m_nClean = 0;
}

void CRUNOUndoStack::SetLimit(std::size_t limit) {
  // A limit of 0 counts as 1, so the edit just pushed survives its own Trim.
  m_nLimit = limit == 0 ? 1 : limit;
  Trim();
}

void CRUNOUndoStack::Trim() {
  // Drops the oldest done edits and never an undone one, so the list can stay above the limit
  // while the position is 0.
  while (m_edits.size() > m_nLimit && m_nIndex > 0) {
    m_edits.pop_front();
    --m_nIndex;
    // The mark moves down with the edits: 3 becomes 2. At 0 it named the state before the dropped
    // edit, which undoing no longer reaches, so it is cleared.
    if (m_nClean) m_nClean = *m_nClean == 0 ? std::nullopt : std::optional<std::size_t>(*m_nClean - 1);
  }
}
