#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class CRUNOSettings;
class IRUNOReporter;

// The options dialog "環境設定": on its first page the CD drive to read discs from and the
// proxy of the connections, on the page "CD データベース" the disc look-up: the sources in
// the order they are asked (each can be switched off), the e-mail address sent to CDDB, the
// CDDB server, whether entries sent to CDDB are real submissions (test ones by default) and
// the contact text sent to MusicBrainz. It edits the frame's settings
// record, copying it into its controls when it opens and writing it back, then saving it,
// only on OK.
//
// The drives offered are the CD drives libcdio finds (device paths, sorted). A stored drive
// that names a disc image (any path outside /dev) stays in the list, so OK never loses it.
class CRUNOOptionsDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOOptionsDlg)

 public:
  explicit CRUNOOptionsDlg(QWidget* parent);

  void SetSettings(CRUNOSettings* pSettings) { m_pSettings = pSettings; }
  // Where the port messages go; without one they are shown as message boxes.
  void SetReporter(IRUNOReporter* pReporter) { m_pReporter = pReporter; }
  // Replaces the CD drive lister (libcdio's device list by default).
  void SetDriveSource(std::function<QStringList()> source) { m_driveSource = std::move(source); }
  // Where "参照..." beside the drive gets its image file (a test's); none = a file dialog.
  void SetDriveFileHook(std::function<QString()> hook) { m_driveFileHook = std::move(hook); }

  // The CD drives of this machine as libcdio lists them.
  static QStringList ListCdDrives();
  // The installation data's CDDB server, empty when the data cannot be read.
  static QString InstalledCddbServer();

  void setVisible(bool visible) override;
  void accept() override;

 private:
  void OnInitDialog();
  void FillDriveList();
  void OnBrowseDrive();
  bool ReadControls();
  bool ReadLookupControls();
  void ShowMessage(const QString& text);
  QWidget* MakeGeneralPage();
  QWidget* MakeLookupPage();
  void MoveSource(int step);

  QComboBox* m_comboDrive = nullptr;
  QPushButton* m_pBrowseDrive = nullptr;
  QLineEdit* m_editHostName = nullptr;
  QLineEdit* m_editPort = nullptr;
  QLineEdit* m_editUserName = nullptr;
  QLineEdit* m_editPassword = nullptr;
  QTabWidget* m_pTabs = nullptr;
  QListWidget* m_listSources = nullptr;
  QCheckBox* m_checkLookupAll = nullptr;
  QLineEdit* m_editCddbEmail = nullptr;
  QLineEdit* m_editCddbServer = nullptr;
  QCheckBox* m_checkCddbSubmit = nullptr;
  QLineEdit* m_editLookupContact = nullptr;
  QString m_strInstalledServer;  // what an empty server setting stands for

  QString m_strDrive;
  QString m_strHostName;
  QString m_strPassword;
  QString m_strUserName;
  quint32 m_nPort = 0;
  CRUNOSettings* m_pSettings = nullptr;
  IRUNOReporter* m_pReporter = nullptr;
  std::function<QStringList()> m_driveSource;
  std::function<QString()> m_driveFileHook;
};

// The name the dialog goes by in the program's older documents.
using CRUNOOptionDlg = CRUNOOptionsDlg;
