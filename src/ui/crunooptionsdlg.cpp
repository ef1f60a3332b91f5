/*
 * Shows the program's settings on two tab pages and writes them back on OK. Each showing loads the
 * controls from the settings record through OnInitDialog; accept first checks both pages and only
 * then stores anything, so Cancel or a failed check leaves the record as it was. The general page
 * passes through member variables, while the look-up page is read straight from its controls. The
 * settings pointer may be null: the dialog then shows its own values and defaults, and OK merely
 * closes it.
 */
#include "ui/crunooptionsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "catalogue/irunoreporter.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "kit/crunofiledialog.h"
#include "kit/crunomessagebox.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunolookupsources.h"
#include "lookup/irunolookupsource.h"
#include "settings/crunosettings.h"

namespace {

// The highest TCP port number, the largest value 16 bits can hold.
constexpr quint32 kMaxPort = 65535;

// The order of a sorted drop-down list: letter case ignored first, then exact.
bool DriveLess(const QString& a, const QString& b) {
  // The exact comparison decides only between names that differ in case alone, so "/dev/CD" and
  // "/dev/cd" still get a fixed order instead of counting as equal.
  const int folded = QString::compare(a, b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

// Builds the controls only; their values come from OnInitDialog at each showing. The drive list
// comes from ListCdDrives unless another source is put in m_driveSource.
CRUNOOptionsDlg::CRUNOOptionsDlg(QWidget* parent) : QDialog(parent), m_driveSource(&CRUNOOptionsDlg::ListCdDrives) {
  setWindowTitle(QStringLiteral("環境設定"));
  setObjectName(QStringLiteral("CRUNOOptionsDlg"));

  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName(QStringLiteral("tabsOptions"));
  // Both pages have to be made before the tab order below, which uses the field pointers they set.
  // The order of adding also fixes the page numbers used elsewhere: 0 is the general page, 1 the
  // look-up page.
  m_pTabs->addTab(MakeGeneralPage(), QStringLiteral("全般"));
  m_pTabs->addTab(MakeLookupPage(), QStringLiteral("CD データベース"));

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
  layout->addWidget(m_pTabs);
  setMinimumWidth(520);  // a server address fits its field
  layout->addLayout(buttons);

  // Tab order: drive, its "参照...", host name, port, user name, password, then the look-up page's fields,
  // OK, Cancel.
  QWidget* order[] = {m_comboDrive,    m_pBrowseDrive,   m_editHostName,      m_editPort,
                      m_editUserName,  m_editPassword,   m_listSources,       m_checkLookupAll,
                      m_editCddbEmail, m_editCddbServer, m_editLookupContact, ok,
                      cancel};
  // setTabOrder links one pair at a time, so the chain is built from neighbouring entries,
  // starting with the second.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // The real-submission switch stands below the server.
  setTabOrder(m_editCddbServer, m_checkCddbSubmit);
  // Together with the call before, this slips the check box in between two fields already linked:
  // server, check box, contact, OK.
  setTabOrder(m_checkCddbSubmit, m_editLookupContact);

  // Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to the one
  // before, round the pages, whichever field has the focus: the tab widget does so itself
  // only while the key reaches it, and a list or a drop-down list keeps Ctrl+PgDn for itself.
  const auto turn = [this](int step) {
    // Adding the count before the remainder keeps the number from going negative: with two pages,
    // a step of -1 from page 0 gives (0 - 1 + 2) % 2 = 1, the last page.
    const int count = m_pTabs->count();
    // A focus on the page that goes moves to the page shown (the stack does that).
    m_pTabs->setCurrentIndex((m_pTabs->currentIndex() + step + count) % count);
  };
  // Shift+Tab can reach Qt as Backtab or as Tab with Shift, depending on the platform, so both
  // forms are listed for going back.
  const std::pair<QKeySequence, int> keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), +1},
                                               {QKeySequence(Qt::CTRL | Qt::Key_PageDown), +1},
                                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                                               {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
  for (const auto& [key, step] : keys) {
    auto* shortcut = new QShortcut(key, this);
    // The shortcut works while the focus is on the dialog or any widget inside it, but not in
    // another window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The step is copied into the lambda under its own name, because C++17 does not let a lambda
    // capture a structured binding directly. The copy of turn holds only the dialog pointer, and
    // the shortcuts are children of the dialog, so they cannot outlive it.
    connect(shortcut, &QShortcut::activated, this, [turn, step = step] { turn(step); });
  }
}

QWidget* CRUNOOptionsDlg::MakeGeneralPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("pageGeneral"));
  m_comboDrive = new QComboBox(page);
  m_comboDrive->setObjectName(QStringLiteral("comboDrive"));
  // A drive of the list, or typed: a device path or a disc image file (.cue, .toc, .nrg),
  // which "参照..." names.
  m_comboDrive->setEditable(true);
  // Without this, pressing Enter in the field would add the typed text to the drop-down list.
  m_comboDrive->setInsertPolicy(QComboBox::NoInsert);
  m_pBrowseDrive = new QPushButton(QString::fromUtf8("参照(&B)..."), page);
  m_pBrowseDrive->setObjectName(QStringLiteral("buttonBrowseDrive"));
  // Push buttons in a dialog are auto-default by themselves and would take Enter over from OK when
  // focused. The two buttons that move a source are set the same way.
  m_pBrowseDrive->setAutoDefault(false);
  m_pBrowseDrive->setToolTip(
      QString::fromUtf8("CD ドライブの代わりに読むディスク イメージ (.cue, .toc, .nrg) を選びます"));
  connect(m_pBrowseDrive, &QPushButton::clicked, this, &CRUNOOptionsDlg::OnBrowseDrive);
  m_editHostName = new QLineEdit(page);
  m_editHostName->setObjectName(QStringLiteral("editHostName"));
  m_editPort = new QLineEdit(page);
  m_editPort->setObjectName(QStringLiteral("editPort"));
  // Digits only, as typed; the check on OK still covers an empty field and the range.
  m_editPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_editPort));
  m_editUserName = new QLineEdit(page);
  m_editUserName->setObjectName(QStringLiteral("editUserName"));
  m_editPassword = new QLineEdit(page);
  m_editPassword->setObjectName(QStringLiteral("editPassword"));
  m_editPassword->setEchoMode(QLineEdit::Password);

  auto* driveRow = new QHBoxLayout;
  auto* driveLabel = new QLabel(QStringLiteral("取得ドライブ"), page);
  driveLabel->setBuddy(m_comboDrive);
  driveRow->addWidget(driveLabel);
  driveRow->addWidget(m_comboDrive, 1);
  driveRow->addWidget(m_pBrowseDrive);

  auto* proxy = new QGroupBox(QStringLiteral("プロキシ情報"), page);
  proxy->setObjectName(QStringLiteral("groupProxy"));
  auto* grid = new QGridLayout(proxy);
  // Puts a label and its field side by side in one row of the proxy grid. The label's buddy ties
  // it to the field.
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

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(driveRow);
  layout->addWidget(proxy);
  layout->addStretch(1);
  return page;
}

QWidget* CRUNOOptionsDlg::MakeLookupPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("pageLookup"));

  // The sources, asked from the top; a cleared box leaves the source out. Answers already
  // fetched once are always found again in the local cache, before the first service.
  auto* sources = new QGroupBox(QStringLiteral("検索の順序"), page);
  m_listSources = new QListWidget(sources);
  m_listSources->setObjectName(QStringLiteral("listSources"));
  m_listSources->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* up = new QPushButton(QStringLiteral("上へ"), sources);
  up->setObjectName(QStringLiteral("buttonSourceUp"));
  up->setAutoDefault(false);
  auto* down = new QPushButton(QStringLiteral("下へ"), sources);
  down->setObjectName(QStringLiteral("buttonSourceDown"));
  down->setAutoDefault(false);
  // Up and down share one method and differ only in the sign of the step.
  connect(up, &QPushButton::clicked, this, [this] { MoveSource(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveSource(1); });
  auto* moves = new QVBoxLayout;
  moves->addWidget(up);
  moves->addWidget(down);
  moves->addStretch(1);
  auto* sourceRow = new QHBoxLayout;
  sourceRow->addWidget(m_listSources, 1);
  sourceRow->addLayout(moves);
  auto* sourceLayout = new QVBoxLayout(sources);
  sourceLayout->addLayout(sourceRow);
  auto* cacheNote =
      new QLabel(QStringLiteral("一度取得したディスク情報は、この PC のキャッシュからも探します。"), sources);
  cacheNote->setWordWrap(true);
  sourceLayout->addWidget(cacheNote);
  m_checkLookupAll = new QCheckBox(QStringLiteral("すべてのソースに問い合わせ、候補をまとめて選ぶ(&L)"), sources);
  m_checkLookupAll->setObjectName(QStringLiteral("checkLookupAll"));
  sourceLayout->addWidget(m_checkLookupAll);
  // Limits the list to about five lines of text; a longer one scrolls.
  m_listSources->setMaximumHeight(m_listSources->fontMetrics().height() * 5);

  auto* cddb = new QGroupBox(QStringLiteral("CDDB"), page);
  m_editCddbEmail = new QLineEdit(cddb);
  m_editCddbEmail->setObjectName(QStringLiteral("editCddbEmail"));
  m_editCddbEmail->setPlaceholderText(QStringLiteral("例: taro@example.jp"));
  m_editCddbServer = new QLineEdit(cddb);
  m_editCddbServer->setObjectName(QStringLiteral("editCddbServer"));
  auto* cddbGrid = new QGridLayout(cddb);
  auto* emailLabel = new QLabel(QStringLiteral("電子メール アドレス"), cddb);
  emailLabel->setBuddy(m_editCddbEmail);
  auto* serverLabel = new QLabel(QStringLiteral("サーバ"), cddb);
  serverLabel->setBuddy(m_editCddbServer);
  auto* cddbNote =
      new QLabel(QStringLiteral("CDDB サーバはアドレスのない問い合わせに答えません。空欄のときは"
                                "インストール データのアドレスを使い、どちらもなければ CDDB は使われません。"),
                 cddb);
  cddbNote->setWordWrap(true);
  cddbGrid->addWidget(emailLabel, 0, 0);
  cddbGrid->addWidget(m_editCddbEmail, 0, 1);
  cddbGrid->addWidget(serverLabel, 1, 0);
  cddbGrid->addWidget(m_editCddbServer, 1, 1);
  cddbGrid->addWidget(cddbNote, 2, 0, 1, 2);
  // Sending an entry back is a test (checked by the server, then dropped) until the user
  // says otherwise here.
  m_checkCddbSubmit = new QCheckBox(QStringLiteral("ディスク情報を CDDB サーバに本当に送信する(&S)"), cddb);
  m_checkCddbSubmit->setObjectName(QStringLiteral("checkCddbSubmit"));
  auto* submitNote = new QLabel(
      QStringLiteral("オフのときは、サーバが内容を確かめるだけのテスト送信になります。"
                     "本当に送信するには、CDDB サーバがこのプログラムの名前 (RUNO) を知っている必要があります。"),
      cddb);
  submitNote->setObjectName(QStringLiteral("labelCddbSubmit"));
  submitNote->setWordWrap(true);
  cddbGrid->addWidget(m_checkCddbSubmit, 3, 0, 1, 2);
  cddbGrid->addWidget(submitNote, 4, 0, 1, 2);

  auto* mb = new QGroupBox(QStringLiteral("MusicBrainz"), page);
  m_editLookupContact = new QLineEdit(mb);
  m_editLookupContact->setObjectName(QStringLiteral("editLookupContact"));
  m_editLookupContact->setPlaceholderText(QStringLiteral("例: taro@example.jp または Web ページのアドレス"));
  auto* mbGrid = new QGridLayout(mb);
  auto* contactLabel = new QLabel(QStringLiteral("連絡先"), mb);
  contactLabel->setBuddy(m_editLookupContact);
  auto* mbNote = new QLabel(
      QStringLiteral("問い合わせの User-Agent に添えて送ります。空のときはインストール データの連絡先を使います。"),
      mb);
  mbNote->setWordWrap(true);
  mbGrid->addWidget(contactLabel, 0, 0);
  mbGrid->addWidget(m_editLookupContact, 0, 1);
  mbGrid->addWidget(mbNote, 1, 0, 1, 2);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(sources);
  layout->addWidget(cddb);
  layout->addWidget(mb);
  layout->addStretch(1);
  return page;
}

// Moves the selected source one place and keeps it selected, so repeated clicks carry it further.
// The tests cover both ends of the list and the case of no selection: there the row is -1, and a
// step of +1 would give the valid-looking target 0, which is why the row is tested by itself.
void CRUNOOptionsDlg::MoveSource(int step) {
  const int row = m_listSources->currentRow();
  const int target = row + step;
  if (row < 0 || target < 0 || target >= m_listSources->count()) return;
  // takeItem hands the item over to the caller and insertItem gives it back to the list. The same
  // object moves, so its stored name and check mark go with it.
  QListWidgetItem* item = m_listSources->takeItem(row);
  m_listSources->insertItem(target, item);
  m_listSources->setCurrentRow(target);
}

// Reads the server address of the installation data. OnInitDialog keeps the result both to fill an
// empty field and to let accept recognise it later.
QString CRUNOOptionsDlg::InstalledCddbServer() {
  try {
    return QString::fromStdString(RUNOCddbConfig::Load().server);
  } catch (const CComError&) {
    return {};  // the field then starts empty; the disc dialog reports the missing data
  }
}

QStringList CRUNOOptionsDlg::ListCdDrives() {
  QStringList drives;
  // Device paths are bytes in the system's file name encoding; decodeName turns them into a
  // QString accordingly.
  for (const std::string& device : CCdAudio::ListDrives()) drives.append(QFile::decodeName(device.c_str()));
  return drives;
}

// show, exec and hide all arrive here, so one override covers each way of opening the dialog. The
// controls are filled before the window appears. A call to show a dialog already visible does not
// reload them, so what the user has typed stays.
void CRUNOOptionsDlg::setVisible(bool visible) {
  // Each showing starts from the settings record, as a freshly opened dialog does.
  if (visible && !isVisible()) OnInitDialog();
  QDialog::setVisible(visible);
}

// Fills both pages. Without a settings record the general page's members keep the values they had,
// and the look-up page takes those of a default-made record.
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

  // The look-up page.
  // Each source as the registry describes it.
  auto sourceText = [](const QString& name) {
    const IRUNOLookupSource* source = RUNOLookupSources::Find(name.toStdString());
    // A source the registry does not know is listed under its plain name, so it stays in the list
    // and is written back on OK.
    return source ? QString::fromStdString(source->OptionText()) : name;
  };
  // A copy, used only for reading. It spares the lines below a null test for each field.
  const CRUNOSettings defaults = m_pSettings != nullptr ? *m_pSettings : CRUNOSettings();
  m_listSources->clear();
  for (const CRUNOSettings::LookupSource& source : defaults.GetLookupOrder()) {
    // Giving the list as the parent appends the item to it and makes the list its owner.
    auto* item = new QListWidgetItem(sourceText(source.name), m_listSources);
    // The visible text is a description, so the source's name is kept in the item's data, where
    // accept reads it back.
    item->setData(Qt::UserRole, source.name);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(source.enabled ? Qt::Checked : Qt::Unchecked);
  }
  m_listSources->setCurrentRow(0);
  // Has to be set before the server field is filled, and must stay unchanged until accept compares
  // the field with it.
  m_strInstalledServer = InstalledCddbServer();
  m_editCddbEmail->setText(defaults.GetCddbEmail());
  m_editCddbServer->setText(defaults.GetCddbServer().isEmpty() ? m_strInstalledServer : defaults.GetCddbServer());
  m_editLookupContact->setText(defaults.GetLookupContact());
  m_checkLookupAll->setChecked(defaults.GetLookupAll());
  m_checkCddbSubmit->setChecked(defaults.GetCddbSubmitReally());
  m_editCddbServer->setCursorPosition(0);  // the start of an address says the most

  m_pTabs->setCurrentIndex(0);
  m_comboDrive->setFocus();
}

// Fills the drive box and selects the stored drive. A stored "/dev/" path that was not found is
// not added to the list; the first entry is then selected instead.
void CRUNOOptionsDlg::FillDriveList() {
  QStringList drives = m_driveSource ? m_driveSource() : QStringList();
  drives.removeDuplicates();
  const QString stored = m_pSettings != nullptr ? m_pSettings->GetDrive() : QString();
  // The stored text only has to be the beginning of an entry, whatever its case: "/dev/cd" finds
  // "/dev/cdrom". With nothing stored, every entry matches and the first one is taken.
  const auto matches = [&](const QString& drive) { return drive.startsWith(stored, Qt::CaseInsensitive); };
  // A disc image is no drive libcdio can find: keep it on offer rather than drop it.
  if (!stored.isEmpty() && !stored.startsWith(QStringLiteral("/dev/")) &&
      std::none_of(drives.cbegin(), drives.cend(), matches))
    drives.append(stored);
  // Sorting comes after the stored image is added and before the box is filled, because the
  // position found in this list is used as the index in the box. It also puts "/dev/sr1" ahead of
  // "/dev/sr10", so the prefix test meets the exact entry first.
  std::sort(drives.begin(), drives.end(), DriveLess);

  m_comboDrive->clear();
  m_comboDrive->addItems(drives);
  const auto found = std::find_if(drives.cbegin(), drives.cend(), matches);
  // An empty list has no valid index, so -1 selects nothing.
  m_comboDrive->setCurrentIndex(found != drives.cend() ? static_cast<int>(found - drives.cbegin())
                                                       : (drives.isEmpty() ? -1 : 0));
}

// Puts the chosen path in the drive box as if typed; nothing is stored until OK. A hook, when set,
// supplies the path in place of the file dialog.
void CRUNOOptionsDlg::OnBrowseDrive() {
  QString path;
  if (m_driveFileHook) {
    path = m_driveFileHook();
  } else {
    path = RUNOAskOpenFile(this, QString::fromUtf8("ディスク イメージを選択"),
                           QString::fromUtf8("ディスク イメージ (*.cue *.toc *.nrg);;すべてのファイル (*)"),
                           QStringLiteral("driveFileDialog"));
  }
  // No file chosen: the text in the box stays as it was.
  if (path.isEmpty()) return;
  m_comboDrive->setEditText(path);
  m_comboDrive->setFocus();
}

// Takes the general page into the members and checks the port, the one field here that can be
// refused. On failure it tells the user, returns false and leaves m_nPort as it was, though the
// text members already hold the new entries. The settings record is not touched here.
bool CRUNOOptionsDlg::ReadControls() {
  m_strDrive = m_comboDrive->currentText().trimmed();
  m_strHostName = m_editHostName->text();
  m_strPassword = m_editPassword->text();
  m_strUserName = m_editUserName->text();

  const QString port = m_editPort->text().trimmed();
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  QString failure;
  // An empty field ends up here, because the pattern wants at least one digit. It gets its own
  // message, apart from the one for numbers out of range.
  if (!digits.match(port).hasMatch()) {
    failure = QStringLiteral("正の整数を入力してください。");
  } else {
    bool ok = false;
    const qulonglong number = port.toULongLong(&ok);  // not ok: too long for any port
    // Both cases get the range message: 70000 converts but exceeds 65535, while a number of 30
    // digits does not convert at all. 0 is accepted.
    if (!ok || number > kMaxPort)
      failure = QStringLiteral("%1 から %2 までの整数を入力してください。")
                    .arg(QStringLiteral("0"), QString::number(kMaxPort));
    else
      m_nPort = static_cast<quint32>(number);
  }
  if (failure.isEmpty()) return true;
  ShowMessage(failure);
  m_editPort->setFocus();
  // With the whole entry selected, the next key typed replaces it.
  m_editPort->selectAll();
  return false;
}

// Checks the address and the server, both of which may be empty. It stops at the first wrong
// field, so the user sees one message at a time. Nothing is kept here; accept reads the fields
// again.
bool CRUNOOptionsDlg::ReadLookupControls() {
  static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  // At least one character of a host name must follow the two slashes; a path is optional. The
  // scheme may be in capitals.
  static const QRegularExpression web(QStringLiteral("^https?://[^/\\s]+\\S*$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QString email = m_editCddbEmail->text().trimmed();
  const QString server = m_editCddbServer->text().trimmed();
  QLineEdit* wrong = nullptr;
  if (!email.isEmpty() && !address.match(email).hasMatch()) {
    ShowMessage(QStringLiteral("電子メール アドレスの形式が正しくありません。\n例: taro@example.jp"));
    wrong = m_editCddbEmail;
  } else if (!server.isEmpty() && !web.match(server).hasMatch()) {
    ShowMessage(QStringLiteral("CDDB サーバのアドレスは http:// か https:// で始めてください。"));
    wrong = m_editCddbServer;
  }
  if (wrong == nullptr) return true;
  // The look-up page has to be in front before its field can take the focus, since OK can be
  // pressed from either page.
  m_pTabs->setCurrentIndex(1);
  wrong->setFocus();
  wrong->selectAll();
  return false;
}

// Shows a warning with an OK button through the reporter when one is set, otherwise through a
// message box over this dialog. The box is local, so it serves only for the length of this call.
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

// OK: checks the general page, then the look-up page, and stores only when both pass. A failed
// check returns without calling the base class, which keeps the dialog open for correction.
void CRUNOOptionsDlg::accept() {
  if (!ReadControls()) {
    // The port is on the first page, which may be hidden when OK is pressed, so the page is
    // brought forward and the focus set once more.
    m_pTabs->setCurrentIndex(0);
    m_editPort->setFocus();
    return;
  }
  if (!ReadLookupControls()) return;
  if (m_pSettings != nullptr) {
    // The list from top to bottom becomes the search order. Sources with a cleared box are stored
    // too, marked as off, so they keep their place for the next showing.
    QList<CRUNOSettings::LookupSource> order;
    for (int i = 0; i < m_listSources->count(); ++i) {
      const QListWidgetItem* item = m_listSources->item(i);
      order.append({item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked});
    }
    m_pSettings->SetLookupOrder(order);
    m_pSettings->SetCddbEmail(m_editCddbEmail->text());
    // The installation's server is stored as "none of the user's own", so a changed
    // installation still takes effect.
    const QString server = m_editCddbServer->text().trimmed();
    // An untouched field therefore stores an empty string, which OnInitDialog turns back into the
    // installation's address next time.
    m_pSettings->SetCddbServer(server == m_strInstalledServer ? QString() : server);
    m_pSettings->SetLookupContact(m_editLookupContact->text());
    m_pSettings->SetLookupAll(m_checkLookupAll->isChecked());
    m_pSettings->SetCddbSubmitReally(m_checkCddbSubmit->isChecked());
    // The general page's values come from the members ReadControls filled above, so the port is
    // already checked and converted.
    m_pSettings->SetDrive(m_strDrive);
    m_pSettings->SetHostName(m_strHostName);
    m_pSettings->SetPort(m_nPort);
    m_pSettings->SetUserName(m_strUserName);
    m_pSettings->SetPassword(m_strPassword);
    // A failed save leaves the edited settings in force for this run; nothing to report.
    m_pSettings->Save();
  }
  // Closes the dialog with the result Accepted. Hiding it passes through setVisible, which reloads
  // nothing when the dialog is going away.
  QDialog::accept();
}
