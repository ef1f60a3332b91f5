#pragma once

#include "lookup/irunocddbcontrol.h"

class QWidget;

// The CDDB control's windows for the disc dialog: the choice among several matches and the
// disc editor are Qt dialogs owned by the disc dialog. GUI thread only; the fetch reaches
// them through its session (CRUNOFetchSession).
class CRUNOCddbUI final : public IRUNOCddbUI {
 public:
  explicit CRUNOCddbUI(QWidget* pOwner) : m_pOwner(pOwner) {}

  // The lists the dialogs show genre and language ids by (borrowed, from the control).
  void SetLists(const CRUNOCddbList* pGenres, const CRUNOCddbList* pLanguages) {
    m_pGenres = pGenres;
    m_pLanguages = pLanguages;
  }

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
};
