#include "app/crunoquitsignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "lookup/gui/crunoprogressdlg.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the handler to the GUI thread: [0] read by the notifier, [1] written by the
// handler.
int g_pipe[2] = {-1, -1};

bool g_bQuitAsked = false;

extern "C" void OnQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // Nothing to do if the pipe is full: a quit is already on its way.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

CRUNOQuitSignals::CRUNOQuitSignals(QObject* parent) : QObject(parent) {
  if (g_pipe[0] >= 0) return;  // another object already listens
  g_bQuitAsked = false;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
    // Without the pipe the signals keep their default: they end the program at once.
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_pNotifier, &QSocketNotifier::activated, this, &CRUNOQuitSignals::OnSignal);
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

CRUNOQuitSignals::~CRUNOQuitSignals() {
  if (!m_pNotifier) return;  // not the one that listens
  for (const int number : kSignals) std::signal(number, SIG_DFL);
  delete m_pNotifier;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void CRUNOQuitSignals::OnSignal() {
  char bytes[16];
  while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
  }
  Quit();
}

bool CRUNOQuitSignals::QuitAsked() { return g_bQuitAsked; }

void CRUNOQuitSignals::Quit() {
  g_bQuitAsked = true;
  CRUNOProgressDlg::CancelAllWork();
  // exit rather than quit: quit would first close the windows, and the main window's close
  // may ask a question nobody is there to answer.
  QCoreApplication::exit(0);
}
