/*
 * Puts the control's two questions to the user as modal dialogs on the GUI thread, and passes its
 * blocking work and the drive commands to RunOffThread. Both classes share that function's single
 * busy flag, so a drive command started during a network call throws CRUNOOffThreadBusy.
 */
#include "cddb/gui/crunocddbui.h"

#include "cddb/crunocddbdisc.h"
#include "cddb/gui/crunocddbchoosedlg.h"
#include "cddb/gui/crunocddbeditdlg.h"
#include "cddb/gui/runoffthread.h"

// Cancel gives 0; the built-in genre list serves until SetLists has supplied one.
int CRUNOCddbUI::ChooseDisc(const CRUNOCddbDiscs& discs) {
  CRUNOCddbChooseDlg dlg(m_pOwner);
  dlg.SetDiscs(discs, m_pGenres ? *m_pGenres : CRUNOCddbList::Genres());
  return dlg.exec() == QDialog::Accepted ? dlg.GetChoice() : 0;
}

int CRUNOCddbUI::EditDisc(CRUNOCddbDisc& disc, int) {
  CRUNOCddbEditDlg dlg(m_pOwner);
  dlg.SetDisc(&disc, m_pGenres ? *m_pGenres : CRUNOCddbList::Genres(),
              m_pLanguages ? *m_pLanguages : CRUNOCddbList::Languages());
  // Cancel leaves the confirmed flag and disc pointer as they were, so call ResetEditor before
  // each edit whose outcome matters.
  if (dlg.exec() != QDialog::Accepted) return 0;
  m_bEditorConfirmed = true;
  // Borrowed: the pointer is valid only as long as the caller's disc.
  m_pEditedDisc = &disc;
  return dlg.GetResultFlags();
}

void CRUNOCddbUI::Run(const std::function<void()>& work) {
  // `work` never throws; a second blocking call while one runs is refused by RunOffThread,
  // and the disc dialog does not start a second fetch meanwhile.
  RunOffThread([&work] { work(); });
}

std::uint32_t CRUNOOffThreadCdAudio::Open(const std::string& drive) {
  return RunOffThread([&] { return m_cd.Open(drive); });
}

std::uint32_t CRUNOOffThreadCdAudio::GetMediaIdentity(char* buffer, std::size_t size) {
  // The worker writes straight into the caller's buffer; RunOffThread joins it before returning,
  // so capturing by reference is enough.
  return RunOffThread([&] { return m_cd.GetMediaIdentity(buffer, size); });
}

std::uint32_t CRUNOOffThreadCdAudio::GetNumberOfTracks(int& count) {
  return RunOffThread([&] { return m_cd.GetNumberOfTracks(count); });
}

std::uint32_t CRUNOOffThreadCdAudio::SetTimeFormatMsf() {
  return RunOffThread([&] { return m_cd.SetTimeFormatMsf(); });
}

std::uint32_t CRUNOOffThreadCdAudio::GetTrackLength(int track, std::uint32_t& msf) {
  return RunOffThread([&] { return m_cd.GetTrackLength(track, msf); });
}

std::uint32_t CRUNOOffThreadCdAudio::Close() {
  return RunOffThread([&] { return m_cd.Close(); });
}

std::string CRUNOOffThreadCdAudio::ReadTableOfContents() {
  return RunOffThread([&] { return m_cd.ReadTableOfContents(); });
}
