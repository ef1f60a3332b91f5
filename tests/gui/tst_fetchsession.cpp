// The disc dialog's fetch session: one step of a fetch on a worker that never waits for the
// GUI thread, what it reports shown on the GUI thread after it, and the cancel that ends the
// network call and silences the rest.

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <future>
#include <thread>

#include "cddbtestsupport.h"
#include "disc/ccomerror.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/gui/crunofetchsession.h"
#include "runoguitest.h"

namespace {

constexpr const char* kToc = "150 2400 5400 9150";

class CThreadReporter final : public IRUNOReporter {
 public:
  // The yes given here differs from the answerCancel of a cancelled session, so the answer alone
  // tells whether the message was shown.
  int ShowMessage(const RUNOMessage& message) override {
    m_threads.push_back(QThread::currentThread());
    m_texts.push_back(message.text);
    return answerYes;
  }
  std::vector<QThread*> m_threads;
  std::vector<std::string> m_texts;
};

class CLineProgress final : public IRUNOFetchProgress {
 public:
  void Finish() override {}
  void ShowText(const std::string& text) override {
    m_threads.push_back(QThread::currentThread());
    m_lines.push_back(text);
  }
  std::vector<QThread*> m_threads;
  std::vector<std::string> m_lines;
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
  void init();
  void theStepNeverWaitsForTheGuiThread();
  void afterACancelNothingIsShown();
  void aStaleEndNeverEndsTheNextStep();
  void theLastBoxSumsUpTheNotes_data();
  void theLastBoxSumsUpTheNotes();
  void cancelEndsTheNetworkCall_data();
  void cancelEndsTheNetworkCall();

 private:
  QObject m_context;
  CThreadReporter m_reporter;
  CLineProgress m_progress;
};

void TstFetchSession::init() {
  m_reporter = {};
  m_progress = {};
}

void TstFetchSession::theStepNeverWaitsForTheGuiThread() {
  CRUNOFetchSession session(&m_context, m_reporter);
  session.SetProgress(&m_progress);
  QThread* gui = QThread::currentThread();
  std::thread::id worker;
  int answer = 0;
  QThread* doneOn = nullptr;
  QVERIFY(session.Start(
      [&] {
        worker = std::this_thread::get_id();
        answer = session.ShowMessage(Message("on the way"));
        session.ShowProgress("a line");
      },
      [&] { doneOn = QThread::currentThread(); }));
  QVERIFY(session.IsRunning());
  QVERIFY(!session.Start([] {}, [] {}));  // one step at a time
  // The GUI thread waits without serving events: a step that needed it would never end.
  session.Wait();
  QVERIFY(!session.IsRunning());
  QVERIFY(worker != std::this_thread::get_id());
  QCOMPARE(answer, int(answerOK));
  QVERIFY(m_reporter.m_texts.empty());
  // Its end and its progress line reach the GUI thread through its event loop.
  QTRY_COMPARE(doneOn, gui);
  QCOMPARE(m_progress.m_lines, std::vector<std::string>({"a line"}));
  QCOMPARE(m_progress.m_threads, std::vector<QThread*>({gui}));
  // What it reported is shown on the GUI thread, once.
  session.ShowMessages();
  session.ShowMessages();
  QCOMPARE(m_reporter.m_texts, std::vector<std::string>({"on the way"}));
  QCOMPARE(m_reporter.m_threads, std::vector<QThread*>({gui}));
  // On the GUI thread itself a message is shown at once.
  QCOMPARE(session.ShowMessage(Message("direct")), int(answerYes));
  QCOMPARE(m_reporter.m_texts, std::vector<std::string>({"on the way", "direct"}));
}

void TstFetchSession::afterACancelNothingIsShown() {
  CRUNOFetchSession session(&m_context, m_reporter);
  session.SetProgress(&m_progress);
  std::promise<void> cancelled;
  std::future<void> cancelSeen = cancelled.get_future();
  bool done = false;
  QVERIFY(session.Start(
      [&] {
        session.ShowMessage(Message("before"));
        // The user cancels on the GUI thread at this point.
        cancelSeen.wait();
        session.ShowMessage(Message("dropped"));
        session.ShowProgress("late");
      },
      [&] { done = true; }));
  session.Cancel();
  cancelled.set_value();
  QTRY_VERIFY(done);  // the end is still told
  session.Wait();
  QVERIFY(session.IsCancelled());
  session.ShowMessages();
  QVERIFY(m_reporter.m_texts.empty());
  QVERIFY(m_progress.m_lines.empty());

  // The next step starts afresh.
  done = false;
  QVERIFY(session.Start([&] { session.ShowMessage(Message("next fetch")); }, [&] { done = true; }));
  QTRY_VERIFY(done);
  session.Wait();
  QVERIFY(!session.IsCancelled());
  session.ShowMessages();
  QCOMPARE(m_reporter.m_texts, std::vector<std::string>({"next fetch"}));
}

void TstFetchSession::aStaleEndNeverEndsTheNextStep() {
  // The first step's end is still queued (its loop ended early, as when quitting) when the
  // next step starts: only the next step's own end is told.
  CRUNOFetchSession session(&m_context, m_reporter);
  int firstDone = 0, secondDone = 0;
  QVERIFY(session.Start([] {}, [&] { ++firstDone; }));
  session.Wait();
  QVERIFY(session.Start([] {}, [&] { ++secondDone; }));
  QTRY_COMPARE(secondDone, 1);
  QCoreApplication::processEvents();
  QCOMPARE(firstDone, 0);
}

void TstFetchSession::theLastBoxSumsUpTheNotes_data() {
  QTest::addColumn<QStringList>("boxes");
  QTest::addColumn<QStringList>("notes");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QString>("left");  // what no box took, for the dialog's own line
  const QString skipped = QString::fromUtf8("MusicBrainz: 電子メール アドレスが設定されていないため問い合わせません。");
  const QString down = QString::fromUtf8("CDDB: サーバに接続できませんでした。");
  const QString none = QString::fromUtf8("該当するディスク情報が見つかりませんでした。");
  QTest::newRow("not found, a source skipped and one down")
      << QStringList{none} << QStringList{skipped, down, skipped}
      << QStringList{none + QStringLiteral("\n\n") + skipped + QStringLiteral("\n") + down} << QString();
  QTest::newRow("a failure the box names already") << QStringList{down + QStringLiteral("\nwhy")} << QStringList{down}
                                                   << QStringList{down + QStringLiteral("\nwhy")} << QString();
  QTest::newRow("only the last box") << QStringList{QStringLiteral("first"), QStringLiteral("last")}
                                     << QStringList{skipped}
                                     << QStringList{QStringLiteral("first"), QStringLiteral("last\n\n") + skipped}
                                     << QString();
  QTest::newRow("no box, no box for the notes")
      << QStringList{} << QStringList{skipped, down, skipped} << QStringList{} << skipped + QStringLiteral("\n") + down;
}

void TstFetchSession::theLastBoxSumsUpTheNotes() {
  QFETCH(QStringList, boxes);
  QFETCH(QStringList, notes);
  QFETCH(QStringList, shown);
  QFETCH(QString, left);
  CRUNOFetchSession session(&m_context, m_reporter);
  session.SetProgress(&m_progress);
  bool done = false;
  // A note of an earlier step belongs to that step only.
  QVERIFY(session.Start([&] { session.ShowNote("earlier"); }, [&] { done = true; }));
  QTRY_VERIFY(done);
  session.Wait();
  done = false;
  QVERIFY(session.Start(
      [&] {
        for (const QString& note : notes) session.ShowNote(note.toStdString());
        for (const QString& box : boxes) session.ShowMessage(Message(box.toUtf8().constData()));
      },
      [&] { done = true; }));
  QTRY_VERIFY(done);
  session.Wait();
  QCOMPARE(QString::fromStdString(session.ShowMessages()), left);
  std::vector<std::string> expected;
  for (const QString& text : shown) expected.push_back(text.toStdString());
  QCOMPARE(m_reporter.m_texts, expected);
  // The notes are progress lines as well.
  QTRY_COMPARE(m_progress.m_lines.size(), std::size_t(notes.size() + 1));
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
  CRUNOFetchSession session(&m_context, m_reporter);
  session.SetControl(&control);
  control.SetRunner(&session);
  std::promise<void> cancelled;
  std::future<void> cancelSeen = cancelled.get_future();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    if (!beforeTheCall && server.Connections() == 0) return;
    poll.stop();
    session.Cancel();
    cancelled.set_value();
  });
  poll.start(5);
  std::uint32_t error = 0;
  bool done = false;
  QVERIFY(session.Start(
      [&] {
        if (beforeTheCall) cancelSeen.wait();
        try {
          control.LookupMediaByToc(kToc, 0);
        } catch (const CComError& e) {
          error = e.Error();
        }
      },
      [&] { done = true; }));
  // Only the cancel can end the call before the transfer's own 30 s limit, and it must end
  // as aborted, not as a timeout.
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
  session.Wait();
  QCOMPARE(error, std::uint32_t(RUNO_E_ABORT));
  control.SetRunner(nullptr);
}

RUNO_GUI_TEST_MAIN(TstFetchSession)

#include "tst_fetchsession.moc"
