#pragma once

#include <functional>

#include "cddb/ccdaudio.h"
#include "cddb/irunocddbcontrol.h"

class QWidget;

// The CDDB control's windows and its way of waiting, for the disc dialog: the choice among
// several matches and the disc editor are Qt dialogs owned by the disc dialog, and the
// control's network calls run on a worker thread while the GUI thread waits in a nested
// event loop (the progress dialog's bar keeps moving, windows repaint).
class CRUNOCddbUI final : public IRUNOCddbUI, public IRUNOCddbRunner {
 public:
  explicit CRUNOCddbUI(QWidget* pOwner) : m_pOwner(pOwner) {}

  // The lists the dialogs show genre and language ids by (borrowed, from the control).
  void SetLists(const CRUNOCddbList* pGenres, const CRUNOCddbList* pLanguages) {
    m_pGenres = pGenres;
    m_pLanguages = pLanguages;
  }

  int ChooseDisc(const CRUNOCddbDiscs& discs) override;
  int EditDisc(CRUNOCddbDisc& disc, int flags) override;
  void Run(const std::function<void()>& work) override;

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

// The CD access of the disc dialog: every drive command runs on a worker thread while the
// GUI thread waits in a nested event loop, so a slow drive does not freeze the windows.
class CRUNOOffThreadCdAudio final : public IRUNOCdAudio {
 public:
  explicit CRUNOOffThreadCdAudio(IRUNOCdAudio& cd) : m_cd(cd) {}

  std::uint32_t Open(const std::string& drive) override;
  std::uint32_t GetDeviceId() const override { return m_cd.GetDeviceId(); }
  std::uint32_t GetMediaIdentity(char* buffer, std::size_t size) override;
  std::uint32_t GetNumberOfTracks(int& count) override;
  std::uint32_t SetTimeFormatMsf() override;
  std::uint32_t GetTrackLength(int track, std::uint32_t& msf) override;
  std::uint32_t Close() override;
  std::string ReadTableOfContents() override;

 private:
  IRUNOCdAudio& m_cd;
};
