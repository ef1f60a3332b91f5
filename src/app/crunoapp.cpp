#include "app/crunoapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include "app/crunoquitsignals.h"
#include "catalogue/crunodoc.h"
#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"
#include "ui/crunoframe.h"

CRUNOApp::CRUNOApp(QObject* parent) : QObject(parent) {}

CRUNOApp::~CRUNOApp() {
  m_pQuitSignals.reset();
  m_pFrame.reset();
  m_pDoc.reset();
}

QString CRUNOApp::LockFilePath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QString::fromLatin1(kLockName));
}

bool CRUNOApp::InitInstance(const QStringList& arguments) {
  // One copy per user: the lock stays held until the process ends. A lock left by a copy
  // that crashed names a process that no longer runs and is taken over.
  m_pLock = std::make_unique<QLockFile>(LockFilePath());
  m_pLock->setStaleLockTime(0);
  if (!m_pLock->tryLock(0)) {
    m_pLock.reset();
    return false;
  }

  // The settings root: organisation "JX", application "RUNO".
  QCoreApplication::setOrganizationName(QStringLiteral("JX"));
  QCoreApplication::setApplicationName(QString::fromUtf8(CRUNODoc::kAppName));
  {
    QSettings settings;
    m_recentFiles.ReadList(settings);
  }

  // SIGTERM and its kin end the program through the event loop, a fetch cancelled first.
  m_pQuitSignals = std::make_unique<CRUNOQuitSignals>();

  m_pDoc = std::make_unique<CRUNODoc>();
  m_pDoc->SetReporter(m_pReporter ? m_pReporter : &m_reporter);
  m_pFrame = std::make_unique<CRUNOFrame>(m_pDoc.get(), &m_recentFiles);
  m_reporter.SetOwner(m_pFrame.get());

  QString file;
  for (const QString& argument : arguments)
    if (!argument.startsWith(u'-')) {
      file = argument;
      break;
    }
  m_pDoc->OnNewDocument();
  // Shown first, so the panes have their sizes when their columns are laid out.
  m_pFrame->show();
  m_pFrame->InitialUpdateFrame();
  if (!file.isEmpty()) {
    if (!m_pFrame->OpenDocumentFile(file)) {
      m_pFrame.reset();
      return false;
    }
  }
  m_pFrame->show();
  m_pFrame->repaint();

  // The settings store saves only into an existing key; make sure it exists.
  CJXRegKey key;
  key.Create(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath());
  key.Close();

  // A stored proxy password that could not be opened is said once, over the window.
  if (m_pFrame->GetSettings()->IsPasswordLost()) {
    RUNOMessage message;
    message.caption = "RUNO";
    message.text =
        "保存されていたプロキシのパスワードを読み出せませんでした。パスワードを保護する鍵が見つからないか、"
        "安全でないためです。「オプション」でパスワードをもう一度入力してください。";
    message.icon = RUNOMessage::iconExclamation;
    (m_pReporter ? m_pReporter : &m_reporter)->ShowMessage(message);
  }
  m_bStarted = true;
  return true;
}

int CRUNOApp::ExitInstance(int code) {
  if (m_bStarted) {
    QSettings settings;
    m_recentFiles.WriteList(settings);
    settings.sync();
    // The store is the user's alone, however this write made it.
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  m_pQuitSignals.reset();
  m_pFrame.reset();
  m_pDoc.reset();
  m_pLock.reset();
  return code;
}
