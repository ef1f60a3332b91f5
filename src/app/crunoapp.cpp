#include "app/crunoapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>
#include <csignal>

#include "app/crunoquitsignals.h"
#include "catalogue/crunodoc.h"
#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"
#include "ui/crunoframe.h"

namespace {

// Serves events until the window manager has shown `window` (it is exposed), for at most two
// seconds: until then its position on the screen is not known yet.
void WaitUntilPlaced(QWidget* window) {
  QWindow* handle = window->windowHandle();
  if (handle && !handle->isExposed()) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (handle->isExposed() || clock.elapsed() > 2000) loop.quit();
    });
    poll.start(10);
    loop.exec();
  }
  // The window's own paint and layout events go before the file is read.
  QCoreApplication::processEvents();
}

}  // namespace

CRUNOApp::CRUNOApp(QObject* parent) : QObject(parent) {}

CRUNOApp::~CRUNOApp() {
  m_pQuitSignals.reset();
  m_pFrame.reset();
  m_pDoc.reset();
}

bool CRUNOApp::InstallQtTranslations() {
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* texts = new QTranslator(QCoreApplication::instance());
  if (!texts->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(texts)) {
    delete texts;
    return false;
  }
  installed = texts;
  return true;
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
  // A file-size limit makes a write fail (EFBIG), which a save reports as a full disk with
  // the file's path, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);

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
    // The window is complete and placed on the screen before the file is read, so a box
    // reporting a file that can't be opened stands over it; the empty catalogue then stays.
    WaitUntilPlaced(m_pFrame.get());
    m_pFrame->OpenDocumentFile(file);
    // Told to quit while its box stood: the program ends now.
    if (CRUNOQuitSignals::QuitAsked()) return false;
  }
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
    if (CRUNOQuitSignals::QuitAsked()) return false;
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
