#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/crunosidecar.h"

class CRUNOArtist;
class CRUNODisc;
class IRUNORecordObserver;

// One change of the catalogue that can be taken back and made again.
class IRUNOUndoStep {
 public:
  virtual ~IRUNOUndoStep() = default;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // Whether the step can say which records it changes (Told below). The record observers
  // are reset around an edit that holds a step that cannot.
  virtual bool Tells() const { return false; }
  // Undo (`undo`) or Redo, telling `observer` around the change as the document tells it
  // around an edit: the rows that go or come, the record that changed.
  virtual void Told(IRUNORecordObserver& observer, bool undo) {
    (void)observer;
    undo ? Undo() : Redo();
  }
};

// An edit as the user names it ("削除", "貼り付け"): the steps it made, in order. Each step is
// recorded after it was made. Records an edit unlinks stay alive in it, so undoing brings back
// the same records, and redoing unlinks them again.
class CRUNOEdit final {
 public:
  explicit CRUNOEdit(std::string name) : m_strName(std::move(name)) {}
  CRUNOEdit(const CRUNOEdit&) = delete;
  CRUNOEdit& operator=(const CRUNOEdit&) = delete;
  ~CRUNOEdit();

  const std::string& GetName() const { return m_strName; }
  bool IsEmpty() const { return m_steps.empty(); }

  // `artist` was taken out of `parent` at `index` (from 0).
  void RemovedArtist(CRUNOArtist* parent, std::size_t index, std::unique_ptr<CRUNOArtist> artist);
  void RemovedDisc(CRUNOArtist* artist, std::size_t index, std::unique_ptr<CRUNODisc> disc);
  // Records were appended to `artist`: every sub-artist from `oldArtists` on and every disc
  // from `oldDiscs` on (the counts before).
  void AddedAtTail(CRUNOArtist* artist, std::size_t oldArtists, std::size_t oldDiscs);
  void Renamed(CRUNOArtist* artist, std::string oldName, std::string oldExactName = std::string());
  // The disc's fields and tracks were replaced; `before` holds them as they were.
  void ChangedDisc(CRUNODisc* disc, std::unique_ptr<CRUNODisc> before);
  // The sidecar's facts kept under `key` were set; `before` holds them as they were (none
  // when there were none).
  void ChangedFacts(CRUNOSidecar& sidecar, CRUNOSidecar::Key key, std::optional<CRUNOSidecar::Entry> before);
  // A change of another kind (a disc's cover), made already, that undoes and redoes itself.
  void Add(std::unique_ptr<IRUNOUndoStep> step);

  // Last step first.
  void Undo();
  void Redo();
  // Whether every step says what it changes; then the edit is undone and redone telling
  // `observer` around each step.
  bool Tells() const;
  void Undo(IRUNORecordObserver& observer);
  void Redo(IRUNORecordObserver& observer);

 private:
  std::string m_strName;
  std::vector<std::unique_ptr<IRUNOUndoStep>> m_steps;
};

// The edits of a session, oldest first, with the place between done and undone ones and the
// place the catalogue was saved at. A new edit drops the undone ones; past the limit the
// oldest edit goes (with the records it kept).
class CRUNOUndoStack final {
 public:
  static constexpr std::size_t kDefaultLimit = 100;

  CRUNOUndoStack();
  CRUNOUndoStack(const CRUNOUndoStack&) = delete;
  CRUNOUndoStack& operator=(const CRUNOUndoStack&) = delete;
  ~CRUNOUndoStack();

  void Push(std::unique_ptr<CRUNOEdit> edit);
  bool CanUndo() const { return m_nIndex > 0; }
  bool CanRedo() const { return m_nIndex < m_edits.size(); }
  // The names of the edit the next undo and redo take; empty when there is none.
  std::string GetUndoName() const;
  std::string GetRedoName() const;
  void Undo();
  void Redo();
  // Whether the edit the next undo or redo takes says what it changes, and that undo and
  // redo telling `observer` around each step.
  bool UndoTells() const { return CanUndo() && m_edits[m_nIndex - 1]->Tells(); }
  bool RedoTells() const { return CanRedo() && m_edits[m_nIndex]->Tells(); }
  void Undo(IRUNORecordObserver& observer);
  void Redo(IRUNORecordObserver& observer);
  void Clear();

  // The catalogue as it is now is the saved one.
  void SetClean() { m_nClean = m_nIndex; }
  // True when the done edits are exactly those of the saved catalogue.
  bool IsClean() const { return m_nClean && *m_nClean == m_nIndex; }

  std::size_t GetCount() const { return m_edits.size(); }
  std::size_t GetIndex() const { return m_nIndex; }
  std::size_t GetLimit() const { return m_nLimit; }
  void SetLimit(std::size_t limit);

 private:
  void Trim();

  std::deque<std::unique_ptr<CRUNOEdit>> m_edits;
  std::size_t m_nIndex = 0;  // the edits below it are done
  // The index of the saved state; none once the edits that led to it are gone.
  std::optional<std::size_t> m_nClean = 0;
  std::size_t m_nLimit = kDefaultLimit;
};
