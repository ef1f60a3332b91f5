#include "ui/crunooptionsdlg.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "catalogue/irunoreporter.h"
#include "cddb/ccdaudio.h"
#include "kit/crunomessagebox.h"
#include "settings/crunosettings.h"

namespace {

constexpr quint32 kMaxPort = 65535;

// The order of a sorted drop-down list: letter case ignored first, then exact.
bool DriveLess(const QString& a, const QString& b) {
  const int folded = QString::compare(a, b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

CRUNOOptionsDlg::CRUNOOptionsDlg(QWidget* parent) : QDialog(parent), m_driveSource(&CRUNOOptionsDlg::ListCdDrives) {
  setWindowTitle(QStringLiteral("環境設定"));
  setObjectName(QStringLiteral("CRUNOOptionsDlg"));

  m_comboDrive = new QComboBox(this);
  m_comboDrive->setObjectName(QStringLiteral("comboDrive"));
  m_comboDrive->setEditable(false);
  m_editHostName = new QLineEdit(this);
  m_editHostName->setObjectName(QStringLiteral("editHostName"));
  m_editPort = new QLineEdit(this);
  m_editPort->setObjectName(QStringLiteral("editPort"));
  // Digits only, as typed; the check on OK still covers an empty field and the range.
  m_editPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_editPort));
  m_editUserName = new QLineEdit(this);
  m_editUserName->setObjectName(QStringLiteral("editUserName"));
  m_editPassword = new QLineEdit(this);
  m_editPassword->setObjectName(QStringLiteral("editPassword"));
  m_editPassword->setEchoMode(QLineEdit::Password);

  auto* driveRow = new QHBoxLayout;
  auto* driveLabel = new QLabel(QStringLiteral("取得ドライブ"), this);
  driveLabel->setBuddy(m_comboDrive);
  driveRow->addWidget(driveLabel);
  driveRow->addWidget(m_comboDrive, 1);

  auto* proxy = new QGroupBox(QStringLiteral("プロキシ情報"), this);
  proxy->setObjectName(QStringLiteral("groupProxy"));
  auto* grid = new QGridLayout(proxy);
  const auto addRow = [&](int row, const QString& text, QLineEdit* edit) {
    auto* label = new QLabel(text, proxy);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
  };
  addRow(0, QStringLiteral("ホスト名"), m_editHostName);
  addRow(1, QStringLiteral("ポート"), m_editPort);
  addRow(2, QStringLiteral("ユーザ名"), m_editUserName);
  addRow(3, QStringLiteral("パスワード"), m_editPassword);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("buttonOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  cancel->setObjectName(QStringLiteral("buttonCancel"));
  connect(ok, &QPushButton::clicked, this, &CRUNOOptionsDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CRUNOOptionsDlg::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(driveRow);
  layout->addWidget(proxy);
  layout->addLayout(buttons);

  // Tab order: drive, host name, port, user name, password, OK, Cancel.
  QWidget* order[] = {m_comboDrive, m_editHostName, m_editPort, m_editUserName, m_editPassword, ok, cancel};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QStringList CRUNOOptionsDlg::ListCdDrives() {
  QStringList drives;
  for (const std::string& device : CCdAudio::ListDrives()) drives.append(QFile::decodeName(device.c_str()));
  return drives;
}

void CRUNOOptionsDlg::setVisible(bool visible) {
  // Each showing starts from the settings record, as a freshly opened dialog does.
  if (visible && !isVisible()) OnInitDialog();
  QDialog::setVisible(visible);
}

void CRUNOOptionsDlg::OnInitDialog() {
  FillDriveList();
  if (m_pSettings != nullptr) {
    m_strHostName = m_pSettings->GetHostName();
    m_nPort = m_pSettings->GetPort();
    m_strUserName = m_pSettings->GetUserName();
    m_strPassword = m_pSettings->GetPassword();
  }
  m_editHostName->setText(m_strHostName);
  m_editPassword->setText(m_strPassword);
  m_editUserName->setText(m_strUserName);
  m_editPort->setText(QString::number(m_nPort));
  m_comboDrive->setFocus();
}

void CRUNOOptionsDlg::FillDriveList() {
  QStringList drives = m_driveSource ? m_driveSource() : QStringList();
  drives.removeDuplicates();
  const QString stored = m_pSettings != nullptr ? m_pSettings->GetDrive() : QString();
  const auto matches = [&](const QString& drive) { return drive.startsWith(stored, Qt::CaseInsensitive); };
  // A disc image is no drive libcdio can find: keep it on offer rather than drop it.
  if (!stored.isEmpty() && !stored.startsWith(QStringLiteral("/dev/")) &&
      std::none_of(drives.cbegin(), drives.cend(), matches))
    drives.append(stored);
  std::sort(drives.begin(), drives.end(), DriveLess);

  m_comboDrive->clear();
  m_comboDrive->addItems(drives);
  const auto found = std::find_if(drives.cbegin(), drives.cend(), matches);
  m_comboDrive->setCurrentIndex(found != drives.cend() ? static_cast<int>(found - drives.cbegin())
                                                       : (drives.isEmpty() ? -1 : 0));
}

bool CRUNOOptionsDlg::ReadControls() {
  m_strDrive = m_comboDrive->currentIndex() >= 0 ? m_comboDrive->currentText() : QString();
  m_strHostName = m_editHostName->text();
  m_strPassword = m_editPassword->text();
  m_strUserName = m_editUserName->text();

  const QString port = m_editPort->text().trimmed();
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  QString failure;
  if (!digits.match(port).hasMatch()) {
    failure = QStringLiteral("正の整数を入力してください。");
  } else {
    bool ok = false;
    const qulonglong number = port.toULongLong(&ok);  // not ok: too long for any port
    if (!ok || number > kMaxPort)
      failure = QStringLiteral("%1 から %2 までの整数を入力してください。")
                    .arg(QStringLiteral("0"), QString::number(kMaxPort));
    else
      m_nPort = static_cast<quint32>(number);
  }
  if (failure.isEmpty()) return true;
  ShowMessage(failure);
  m_editPort->setFocus();
  m_editPort->selectAll();
  return false;
}

void CRUNOOptionsDlg::ShowMessage(const QString& text) {
  RUNOMessage message;
  message.caption = "RUNO";
  message.text = text.toStdString();
  message.icon = RUNOMessage::iconExclamation;
  message.buttons = RUNOMessage::buttonsOK;
  CRUNOMessageBox box(this);
  IRUNOReporter* reporter = m_pReporter != nullptr ? m_pReporter : &box;
  reporter->ShowMessage(message);
}

void CRUNOOptionsDlg::accept() {
  if (!ReadControls()) return;
  if (m_pSettings != nullptr) {
    m_pSettings->SetDrive(m_strDrive);
    m_pSettings->SetHostName(m_strHostName);
    m_pSettings->SetPort(m_nPort);
    m_pSettings->SetUserName(m_strUserName);
    m_pSettings->SetPassword(m_strPassword);
    // A failed save leaves the edited settings in force for this run; nothing to report.
    m_pSettings->Save();
  }
  QDialog::accept();
}
