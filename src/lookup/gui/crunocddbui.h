#pragma once

#include <functional>
#include <string>
#include <utility>

#include "lookup/crunocddbfetch.h"

class QWidget;

// The user's decisions in a fetch of the disc dialog: the choice among several matches and
// the disc editor, Qt dialogs owned by the disc dialog. GUI thread only: the dialog asks
// them between the fetch's steps.
class CRUNOCddbUI final : public IRUNOFetchChoices {
 public:
  explicit CRUNOCddbUI(QWidget* pOwner) : m_pOwner(pOwner) {}

  // The lists the dialogs show genre and language ids by (borrowed, from the control).
  void SetLists(const CRUNOCddbList* pGenres, const CRUNOCddbList* pLanguages) {
    m_pGenres = pGenres;
    m_pLanguages = pLanguages;
  }

  // The disc's own barcode (typed, or its catalogue number read from the CD): the choice
  // preselects the candidate that has it. Empty: the first candidate.
  void SetOwnBarcode(std::string barcode) { m_strOwnBarcode = std::move(barcode); }
  // What the editor's "MusicBrainz に登録(M)..." runs; none: the editor does not offer it.
  void SetMbSubmit(std::function<void()> submit) { m_mbSubmit = std::move(submit); }

  int ChooseDisc(const CRUNOCddbDiscs& discs) override;
  int EditDisc(CRUNOCddbDisc& disc, int flags) override;

  // Whether the editor was confirmed with OK since the last reset, and the disc it edited.
  void ResetEditor() {
    m_bEditorConfirmed = false;
    m_pEditedDisc = nullptr;
  }
  bool IsEditorConfirmed() const { return m_bEditorConfirmed; }
  const CRUNOCddbDisc* GetEditedDisc() const { return m_pEditedDisc; }

 private:
  QWidget* m_pOwner;
  const CRUNOCddbList* m_pGenres = nullptr;
  const CRUNOCddbList* m_pLanguages = nullptr;
  bool m_bEditorConfirmed = false;
  const CRUNOCddbDisc* m_pEditedDisc = nullptr;
  std::string m_strOwnBarcode;
  std::function<void()> m_mbSubmit;
};
