#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;

// Shows the address at which the user attaches a disc id to a MusicBrainz release, after the
// browser was asked to open it: as text to select or copy (with a button that copies it), and
// as a QR code, for a phone, or for a browser on another computer.
class CRUNOMbSubmitDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOMbSubmitDlg)

 public:
  explicit CRUNOMbSubmitDlg(QWidget* parent = nullptr);
  ~CRUNOMbSubmitDlg() override;

  // The address; `opened` tells whether the browser took it (the text above says so).
  void SetAddress(const QString& address, bool opened);
  QString GetAddress() const { return m_strAddress; }
  // The pixels of one module of the QR code.
  static constexpr int kModulePixels = 4;

 private:
  void OnCopy();

  QString m_strAddress;
  QLabel* m_pIntro = nullptr;
  QPlainTextEdit* m_pAddress = nullptr;
  QLabel* m_pQrCode = nullptr;
  QLabel* m_pCopied = nullptr;
};
