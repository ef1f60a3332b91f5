// The disc dialog's fetch session: the fetch on one worker, its GUI parts on the GUI
// thread, and the cancel that ends the network call and silences the rest.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <future>
#include <thread>

#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/gui/crunofetchsession.h"
#include "lookup/gui/runoffthread.h"
#include "runoguitest.h"

namespace {

constexpr const char* kToc = "150 2400 5400 9150";

// The control's dialogs, recording the thread they ran on.
class CThreadUI final : public IRUNOCddbUI {
 public:
  int ChooseDisc(const CRUNOCddbDiscs&) override {
    m_threads.push_back(QThread::currentThread());
    return 2;
  }
  int EditDisc(CRUNOCddbDisc&, int) override {
    m_threads.push_back(QThread::currentThread());
    return RUNO_EDIT_CHANGED;
  }
  std::vector<QThread*> m_threads;
};

class CThreadReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    m_threads.push_back(QThread::currentThread());
    m_texts.push_back(message.text);
    return answerYes;
  }
  std::vector<QThread*> m_threads;
  std::vector<std::string> m_texts;
};

class CCountingProgress final : public IRUNOFetchProgress {
 public:
  void Finish() override { m_threads.push_back(QThread::currentThread()); }
  std::vector<QThread*> m_threads;
};

RUNOMessage Message(const char* text) {
  RUNOMessage message;
  message.text = text;
  return message;
}

}  // namespace

class TstFetchSession final : public QObject {
  Q_OBJECT

 private slots:
  void guiPartsRunOnTheGuiThread();
  void afterACancelOnlyTheProgressIsTold();
  void cancelEndsTheNetworkCall_data();
  void cancelEndsTheNetworkCall();

 private:
  QObject m_context;
  CThreadReporter m_reporter;
  CThreadUI m_ui;
  CCountingProgress m_progress;
};

void TstFetchSession::guiPartsRunOnTheGuiThread() {
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse(kToc));
  CRUNOFetchSession session(&m_context, m_reporter, m_ui, cd);
  session.SetProgress(&m_progress);
  QThread* gui = QThread::currentThread();
  std::thread::id worker;
  int answer = 0, chosen = 0, edited = 0;
  std::uint32_t opened = 1;
  CRUNOCddbDisc disc;
  session.RunFetch([&] {
    worker = std::this_thread::get_id();
    opened = session.Open("toc");
    answer = session.ShowMessage(Message("on the way"));
    chosen = session.ChooseDisc(CRUNOCddbDiscs());
    edited = session.EditDisc(disc, 2);
    session.Close();
    session.Finish();
  });
  QVERIFY(worker != std::this_thread::get_id());
  QCOMPARE(opened, 0u);
  QCOMPARE(answer, int(answerYes));
  QCOMPARE(chosen, 2);
  QCOMPARE(edited, int(RUNO_EDIT_CHANGED));
  QCOMPARE(m_reporter.m_threads, std::vector<QThread*>({gui}));
  QCOMPARE(m_ui.m_threads, std::vector<QThread*>({gui, gui}));
  QCOMPARE(m_progress.m_threads, std::vector<QThread*>({gui}));
}

void TstFetchSession::afterACancelOnlyTheProgressIsTold() {
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse(kToc));
  CRUNOFetchSession session(&m_context, m_reporter, m_ui, cd);
  session.SetProgress(&m_progress);
  m_reporter = {};
  m_ui = {};
  m_progress = {};
  int answer = 0, chosen = -1, edited = -1, tracks = 0;
  std::uint32_t opened = 0, counted = 0, closed = 1;
  std::string toc = "x";
  CRUNOCddbDisc disc;
  session.RunFetch([&] {
    opened = session.Open("toc");  // before the cancel: the drive opens
    // The user cancels on the GUI thread at this point.
    RunOnGuiThread(&m_context, [&] { session.Cancel(); });
    answer = session.ShowMessage(Message("dropped"));
    chosen = session.ChooseDisc(CRUNOCddbDiscs());
    edited = session.EditDisc(disc, 2);
    counted = session.GetNumberOfTracks(tracks);
    toc = session.ReadTableOfContents();
    closed = session.Close();  // the drive is still closed after a cancel
    session.Finish();
  });
  QVERIFY(session.IsCancelled());
  QCOMPARE(opened, 0u);
  QCOMPARE(answer, int(answerCancel));
  QCOMPARE(chosen, 0);
  QCOMPARE(edited, 0);
  QCOMPARE(counted, MCIERR_DEVICE_NOT_READY);
  QCOMPARE(toc, std::string());
  QCOMPARE(closed, 0u);
  QVERIFY(m_reporter.m_texts.empty());
  QVERIFY(m_ui.m_threads.empty());
  QCOMPARE(m_progress.m_threads.size(), std::size_t(1));

  // On the GUI thread the parts answer as ever, and the next fetch starts afresh.
  QCOMPARE(session.ShowMessage(Message("direct")), int(answerYes));
  session.RunFetch([&] { answer = session.ShowMessage(Message("next fetch")); });
  QVERIFY(!session.IsCancelled());
  QCOMPARE(answer, int(answerYes));
  QCOMPARE(m_reporter.m_texts, std::vector<std::string>({"direct", "next fetch"}));
}

void TstFetchSession::cancelEndsTheNetworkCall_data() {
  QTest::addColumn<bool>("beforeTheCall");
  QTest::newRow("while it waits for the server") << false;
  QTest::newRow("before it starts") << true;
}

void TstFetchSession::cancelEndsTheNetworkCall() {
  // The server never answers and the transfer may take 30 s: only the cancel ends it.
  QFETCH(bool, beforeTheCall);
  CSilentCddbServer server;
  QVERIFY(server.IsListening());
  CTempDir cache;
  CRUNOCddbControl control;
  control.SetClientInfo(TestClientInfo(server.Url()));
  RUNOCddbOptions options;
  options.cacheFolder = cache.Path();
  control.SetOptions(options);
  RUNOWaitForCddb(control);
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse(kToc));
  CRUNOFetchSession session(&m_context, m_reporter, m_ui, cd);
  session.SetControl(&control);
  control.SetRunner(&session);
  std::promise<void> cancelled;
  std::future<void> cancelSeen = cancelled.get_future();
  QTimer poll;
  QElapsedTimer sinceCancel;
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    if (!beforeTheCall && server.Connections() == 0) return;
    poll.stop();
    sinceCancel.start();
    session.Cancel();
    cancelled.set_value();
  });
  poll.start(5);
  std::uint32_t error = 0;
  session.RunFetch([&] {
    if (beforeTheCall) cancelSeen.wait();
    try {
      control.LookupMediaByToc(kToc, 0);
    } catch (const CComError& e) {
      error = e.Error();
    }
  });
  const qint64 nMs = sinceCancel.elapsed();
  QCOMPARE(error, std::uint32_t(RUNO_E_ABORT));
  QVERIFY2(nMs <= 1000, qPrintable(QStringLiteral("ended %1 ms after the cancel").arg(nMs)));
  control.SetRunner(nullptr);
}

RUNO_GUI_TEST_MAIN(TstFetchSession)

#include "tst_fetchsession.moc"
