/*
 * Runs the match chooser and the disc editor modally, using CRUNOCddbList's own lists for any that
 * SetLists has not supplied.
 */
#include "lookup/gui/crunocddbui.h"

#include "lookup/crunocddbdisc.h"
#include "lookup/gui/crunocddbchoosedlg.h"
#include "lookup/gui/crunocddbeditdlg.h"

int CRUNOCddbUI::ChooseDisc(const CRUNOCddbDiscs& discs) {
  CRUNOCddbChooseDlg dlg(m_pOwner);
  dlg.SetDiscs(discs, m_pGenres ? *m_pGenres : CRUNOCddbList::Genres());
  if (!m_strOwnBarcode.empty()) dlg.PreselectBarcode(m_strOwnBarcode);
  // 0 means the choice was cancelled: RunFetch then skips Take.
  return dlg.exec() == QDialog::Accepted ? dlg.GetChoice() : 0;
}

int CRUNOCddbUI::EditDisc(CRUNOCddbDisc& disc, int) {
  CRUNOCddbEditDlg dlg(m_pOwner);
  dlg.SetDisc(&disc, m_pGenres ? *m_pGenres : CRUNOCddbList::Genres(),
              m_pLanguages ? *m_pLanguages : CRUNOCddbList::Languages());
  if (m_mbSubmit) dlg.SetMbSubmit(m_mbSubmit);
  if (dlg.exec() != QDialog::Accepted) return 0;
  // Recorded on OK even if the flags are 0, so RunFetch still fills from a disc confirmed
  // unchanged.
  m_bEditorConfirmed = true;
  m_pEditedDisc = &disc;
  return dlg.GetResultFlags();
}
