#pragma once

#include <QDialog>
#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunosidecar.h"
#include "disc/ccdaudio.h"
#include "lookup/crunotakein.h"

class CRUNOArtist;
class CRUNOCddbControl;
class CRUNODisc;
class CRUNODoc;
class CRUNOSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The taking-in window (ファイル > ディスクの連続取り込み): discs put into the drive one after
// another are read as soon as the drive has a new medium and appended to the chosen artist,
// each filled at once when the look-up gives exactly one exact match and otherwise left
// waiting (a table of contents and no title) for a later fill. A barcode typed or scanned
// into the barcode field (a scanner types the digits and Enter) is checked by its check digit
// and attached to the disc read last; with no drive set it makes a disc of its own that holds
// only the barcode. The list shows what this run took in and each disc's state.
//
// The drive is polled and read, and the look-ups run, on worker threads (CRUNOTakeIn); the
// window only appends and fills records, through the document's recording calls (each disc
// an edit of its own, its fill another). It runs modally over the main window, so the records
// it keeps pointers to change only through it while it is open. Closing it stops the polling.
class CRUNOTakeInDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOTakeInDlg)

 public:
  // Borrowed: the document, the settings (the drive and the look-up's), the artist to offer
  // first (the tree's selection; none or the root: the first artist).
  CRUNOTakeInDlg(CRUNODoc* pDoc, CRUNOSettings* pSettings, CRUNOArtist* pSelected, QWidget* parent = nullptr);
  ~CRUNOTakeInDlg() override;

  // How often the drive is asked for a new medium (1 s unless set); before the window shows.
  void SetPollInterval(std::chrono::milliseconds interval) { m_interval = interval; }
  // Another control for the look-ups (a test's, with its own clock); set up from the
  // settings as the window's own would be. Before the window shows.
  void SetCddbControl(std::unique_ptr<CRUNOCddbControl> pControl);

  enum class State { looking, filled, waiting, failed };
  // One disc of this run, in the order taken.
  struct Taken {
    State state = State::looking;
    CRUNOArtist* artist = nullptr;  // where it went; null for a read that gave no disc
    CRUNODisc* disc = nullptr;
    QString note;         // why it waits or failed
    QString earlierNote;  // while asked again by its barcode: why it waited before
    std::string barcode;
  };
  const std::vector<Taken>& GetTaken() const { return m_taken; }
  static QString StateText(State state);
  // The artist the next disc goes to.
  CRUNOArtist* GetTargetArtist() const;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillArtists(CRUNOArtist* pSelected);
  void Start();
  void Stop();
  void OnRead(RUNODiscRead read);
  void OnLooked(RUNOTakeInResult result);
  void OnBarcode();
  // Appends `disc` to the target artist with its facts, as one edit; its row is added.
  int Append(std::unique_ptr<CRUNODisc> disc, const CRUNOSidecar::Entry& facts);
  void Ask(int row, const std::string& barcode);
  void ShowRow(int row);
  void ShowSummary();
  void SayBarcode(const QString& text, bool refused);
  bool StillHeld(const Taken& taken) const;
  Taken& At(int row) { return m_taken[static_cast<std::size_t>(row)]; }

  CRUNODoc* m_pDoc;
  CRUNOSettings* m_pSettings;
  std::string m_strDrive;
  std::chrono::milliseconds m_interval{1000};
  std::unique_ptr<CRUNOCddbControl> m_pGivenControl;
  std::unique_ptr<CRUNOTakeIn> m_pTakeIn;
  std::vector<Taken> m_taken;

  QComboBox* m_pArtistCombo = nullptr;
  QLabel* m_pDriveLabel = nullptr;
  QLineEdit* m_pBarcodeEdit = nullptr;
  QLabel* m_pBarcodeNote = nullptr;
  QCheckBox* m_pEjectCheck = nullptr;
  QTableWidget* m_pList = nullptr;
  QLabel* m_pSummary = nullptr;
  QPushButton* m_pCloseButton = nullptr;
};
