#include "app/crunoapp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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
#include <utility>

#include "app/crunoinstancechannel.h"
#include "app/crunoquitsignals.h"
#include "catalogue/crunodoc.h"
#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"
#include "ui/crunoartisttree.h"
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
  m_pChannel.reset();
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
  QString file;
  for (const QString& argument : arguments)
    if (!argument.startsWith(u'-')) {
      file = argument;
      break;
    }
  if (!m_pLock->tryLock(0)) {
    m_pLock.reset();
    // Another copy runs: it brings its window up and opens the file there.
    if (CRUNOInstanceChannel::Send(file, m_nHandOverWaitMs)) return false;
    m_nStartExitCode = 1;
    RUNOMessage message;
    message.caption = "RUNO";
    message.text =
        "CD 管理ツールはすでに起動していますが、応答がありません。起動中のウィンドウを使うか、"
        "終了させてからもう一度起動してください。";
    message.icon = RUNOMessage::iconExclamation;
    (m_pReporter ? m_pReporter : &m_reporter)->ShowMessage(message);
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
  // Later starts hand their requests over to this copy. Without the channel (no private
  // runtime folder) they find the lock taken and say that this copy does not answer.
  m_pChannel = std::make_unique<CRUNOInstanceChannel>();
  m_pChannel->Listen([this](const QString& path) { OnHandOver(path); });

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

void CRUNOApp::OnHandOver(const QString& path) {
  CRUNOFrame* frame = m_pFrame.get();
  if (!frame) return;
  if (frame->isMinimized()) frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
  frame->show();
  frame->raise();
  frame->activateWindow();
  if (path.isEmpty()) return;
  // The newest request wins; one retry timer at a time.
  const bool waiting = !m_strPendingOpen.isEmpty();
  m_strPendingOpen = path;
  if (waiting) return;
  const auto tryOpen = [this](const auto& self) -> void {
    if (!m_pFrame || m_strPendingOpen.isEmpty()) return;
    // The catalogue is not replaced under a dialog, a menu or a drag that holds its records,
    // nor before this copy's own start-up has opened its file.
    if (!m_bStarted || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        QGuiApplication::mouseButtons() != Qt::NoButton) {
      QTimer::singleShot(200, this, [self] { self(self); });
      return;
    }
    const QString file = std::exchange(m_strPendingOpen, QString());
    m_pFrame->GetArtistTree()->EndLabelEdit();
    if (m_pFrame->SaveModified()) m_pFrame->OpenDocumentFile(file);
  };
  tryOpen(tryOpen);
}

int CRUNOApp::ExitInstance(int code) {
  if (m_bStarted) {
    QSettings settings;
    m_recentFiles.WriteList(settings);
    settings.sync();
    // The store is the user's alone, however this write made it.
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  m_pChannel.reset();
  m_pQuitSignals.reset();
  m_pFrame.reset();
  m_pDoc.reset();
  m_pLock.reset();
  return code;
}
