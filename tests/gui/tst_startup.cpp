// Start-up: the caption with and without a file, the single-instance lock, the recent files,
// notes in the status bar, and the signals: a file-size limit, a quit while a box stands.

#include <sys/resource.h>

#include <QLocalSocket>
#include <QtTest>
#include <QtWidgets>
#include <csignal>

#include "app/crunoapp.h"
#include "app/crunoinstancechannel.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosidecar.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "runotestsupport.h"
#include "settings/cjxregkey.h"
#include "settings/crunoprotect.h"
#include "settings/crunosettings.h"
#include "ui/crunoartisttree.h"
#include "ui/crunoframe.h"

using namespace Qt::StringLiterals;

class TestStartup final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_folders;  // the catalogue files of one test

 private slots:
  void init() { m_folders = std::make_unique<QTemporaryDir>(); }
  void cleanup() { m_folders.reset(); }

  void withoutFile() {
    CRUNOApp app;
    QVERIFY(app.InitInstance({}));
    CRUNOFrame* frame = app.GetMainFrame();
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->windowTitle(), QStringLiteral("CD 管理ツール"));
    QCOMPARE(frame->GetArtistTree()->model()->rowCount(), 1);
    QCOMPARE(frame->GetArtistTree()->GetRootItem().data().toString(), QStringLiteral("CD"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("JX"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("RUNO"));
    // The settings key exists once start-up is done.
    const QString store = QSettings().fileName();
    QVERIFY(store.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/')));
    QVERIFY(QFile::exists(store));
    app.ExitInstance();
  }

  void withFile() {
    const QString path = WriteSampleCatalogue(m_folders->filePath(u"sample.runo"_s));
    CRUNOApp app;
    QVERIFY(app.InitInstance({path}));
    QCOMPARE(app.GetMainFrame()->windowTitle(), QStringLiteral("CD 管理ツール [%1]").arg(path));
    QCOMPARE(app.GetMainFrame()->GetArtistTree()->model()->rowCount(app.GetMainFrame()->GetArtistTree()->GetRootItem()),
             3);
    QCOMPARE(app.GetRecentFileList().GetPath(0), path);
    app.ExitInstance();
    // The list is written back at exit and read at the next start.
    CRUNOApp again;
    QVERIFY(again.InitInstance({}));
    QCOMPARE(again.GetRecentFileList().GetCount(), 1);
    QCOMPARE(again.GetRecentFileList().GetPath(0), path);
    QCOMPARE(again.GetMainFrame()->GetAction(57616)->text(),
             QStringLiteral("&1 %1").arg(CRUNORecentFileList::AbbreviatePath(path, 30)));
    again.ExitInstance();
  }

  // A sealed proxy password whose key is gone is said once at start-up, over the window; the
  // next start says nothing.
  void lostPasswordIsSaidOnce() {
    {
      CJXRegKey key;
      QCOMPARE(key.Create(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()), 0);
    }
    CRUNOSettings settings;
    settings.SetPassword(u"secret"_s);
    QVERIFY(settings.Save());
    QVERIFY(QFile::remove(RUNOProtect::KeyFilePath()));
    // Two starts in a row, expecting one message and then none. Reporter and application are new
    // each time, so the silence of the second start can only come from what the first left in the
    // store.
    for (std::size_t expected : {std::size_t{1}, std::size_t{0}}) {
      CRecordingReporter reporter;
      CRUNOApp app;
      app.SetReporter(&reporter);
      QVERIFY(app.InitInstance({}));
      QCOMPARE(reporter.Messages().size(), expected);
      if (expected) {
        QCOMPARE(reporter.Messages()[0].caption, std::string("RUNO"));
        QCOMPARE(reporter.Messages()[0].icon, RUNOMessage::iconExclamation);
        QVERIFY(QString::fromStdString(reporter.Messages()[0].text).contains(u"パスワードをもう一度入力"_s));
      }
      QCOMPARE(app.GetMainFrame()->GetSettings()->GetPassword(), QString());
      app.ExitInstance();
    }
  }

  void unreadableFileIsReportedOverTheEmptyWindow() {
    CRecordingReporter reporter;
    CRUNOApp app;
    app.SetReporter(&reporter);
    const QString path = m_folders->filePath(u"missing.runo"_s);
    QVERIFY(app.InitInstance({path}));
    CRUNOFrame* frame = app.GetMainFrame();
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->windowTitle(), QStringLiteral("CD 管理ツール"));
    QCOMPARE(frame->GetArtistTree()->GetRootItem().data().toString(), QStringLiteral("CD"));
    QCOMPARE(reporter.Messages().size(), std::size_t{1});
    QCOMPARE(reporter.Messages()[0].caption, std::string("RUNO"));
    QCOMPARE(reporter.Messages()[0].icon, RUNOMessage::iconExclamation);
    QCOMPARE(QString::fromStdString(reporter.Messages()[0].text),
             QStringLiteral("%1 が見つかりませんでした。").arg(path));
    app.ExitInstance();
  }

  // The program's own box: it comes up over the finished window, centred on it.
  void startUpBoxStandsCentredOverTheWindow() {
    CRUNOApp app;
    const QString path = m_folders->filePath(u"missing.runo"_s);
    bool seen = false;
    QPoint boxCentre, frameCentre;
    QString root;
    bool frameShown = false;
    CModalScript script;
    script.Then(IsNamed("messageBox"), [&](QWidget* box) {
      seen = true;
      boxCentre = box->frameGeometry().center();
      CRUNOFrame* frame = app.GetMainFrame();
      frameShown = frame && frame->isVisible();
      if (frame) {
        frameCentre = frame->frameGeometry().center();
        root = frame->GetArtistTree()->GetRootItem().data().toString();
      }
      static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    script.Start();
    QVERIFY(app.InitInstance({path}));
    QVERIFY(script.Done());
    QVERIFY(seen);
    QVERIFY(frameShown);
    QCOMPARE(root, QStringLiteral("CD"));
    QVERIFY2((boxCentre - frameCentre).manhattanLength() <= 2,
             qPrintable(u"box centre %1,%2, window centre %3,%4"_s.arg(boxCentre.x())
                            .arg(boxCentre.y())
                            .arg(frameCentre.x())
                            .arg(frameCentre.y())));
    QVERIFY(app.GetMainFrame()->isVisible());
    app.ExitInstance();
  }

  // A second start ends at once, with no window and no message, and the running copy's
  // window comes up (restored from minimised).
  void secondInstanceHandsOverAndEnds() {
    CRecordingReporter reporter;
    CRUNOApp first;
    QVERIFY(first.InitInstance({}));
    CRUNOFrame* frame = first.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    frame->showMinimized();
    QTRY_VERIFY(frame->isMinimized());
    CRUNOApp second;
    second.SetReporter(&reporter);
    QVERIFY(!second.InitInstance({}));
    QCOMPARE(second.GetStartExitCode(), 0);
    QCOMPARE(second.GetMainFrame(), nullptr);
    QVERIFY(reporter.Messages().empty());
    QTRY_VERIFY(!frame->isMinimized());
    QVERIFY(frame->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(frame));
    first.ExitInstance();
  }

  // A second start naming a file: the running copy opens it, after asking whether to save
  // its own unsaved changes; Cancel there keeps its catalogue.
  void secondInstanceWithAFileOpensItInTheRunningWindow() {
    const QString path = WriteSampleCatalogue(m_folders->filePath(u"handed.runo"_s));
    CRecordingReporter reporter;
    CRUNOApp first;
    first.SetReporter(&reporter);
    QVERIFY(first.InitInstance({}));
    first.GetDocument()->SetModifiedFlag(true);
    for (const int answer : {answerCancel, answerNo}) {
      reporter.Clear();
      reporter.SetAnswer(answer);
      CRUNOApp second;
      // A name relative to the second start's folder, which is this process's.
      const QString relative = QDir::current().relativeFilePath(path);
      QVERIFY(!second.InitInstance({relative}));
      QCOMPARE(second.GetStartExitCode(), 0);
      QTRY_COMPARE(reporter.Messages().size(), std::size_t{1});
      QCOMPARE(reporter.Messages()[0].buttons, RUNOMessage::buttonsYesNoCancel);
      if (answer == answerCancel) {
        // Still the unsaved catalogue, starred as such.
        QCOMPARE(first.GetMainFrame()->windowTitle(), u"*CD 管理ツール"_s);
        QVERIFY(first.GetDocument()->IsModified());
      }
    }
    QTRY_COMPARE(first.GetMainFrame()->windowTitle(), u"CD 管理ツール [%1]"_s.arg(path));
    first.ExitInstance();
  }

  // A file handed over while a dialog stands waits for the dialog to close: the catalogue is
  // never replaced under it.
  void handedFileWaitsForTheDialog() {
    const QString path = WriteSampleCatalogue(m_folders->filePath(u"waiting.runo"_s));
    CRUNOApp first;
    QVERIFY(first.InitInstance({}));
    bool arrived = false;
    QString titleMeanwhile;
    {
      QDialog dialog(first.GetMainFrame());
      QTimer::singleShot(0, &dialog, [&] {
        CRUNOApp second;
        if (second.InitInstance({path})) return;
        arrived = QTest::qWaitFor([&] { return first.IsOpenPending(); }, 5000);
        titleMeanwhile = first.GetMainFrame()->windowTitle();
        dialog.accept();
      });
      dialog.exec();
    }
    QVERIFY(arrived);
    QCOMPARE(titleMeanwhile, u"CD 管理ツール"_s);
    QTRY_COMPARE(first.GetMainFrame()->windowTitle(), u"CD 管理ツール [%1]"_s.arg(path));
    QVERIFY(!first.IsOpenPending());
    first.ExitInstance();
  }

  // Two real processes: `runo FILE` while this copy runs ends with status 0 and the file is
  // open here; with the running copy gone the program starts as usual.
  void secondProcessHandsOverItsFile() {
    const QString path = WriteSampleCatalogue(m_folders->filePath(u"process.runo"_s));
    CRUNOApp first;
    QVERIFY(first.InitInstance({}));
    QProcess second;
    second.start(QStringLiteral(RUNO_PROGRAM), {path});
    QVERIFY(second.waitForStarted());
    // This copy answers from its event loop while the other process runs.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE(first.GetMainFrame()->windowTitle(), u"CD 管理ツール [%1]"_s.arg(path));
    first.ExitInstance();
  }

  // The socket is the user's alone, in a folder closed to others; what is no request is
  // dropped, and the running copy goes on.
  void channelIsPrivateAndTakesOnlyRequests() {
    CRUNOApp first;
    QVERIFY(first.InitInstance({}));
    const QString socketPath = CRUNOInstanceChannel::SocketPath();
    QVERIFY(!socketPath.isEmpty());
    QCOMPARE(QFileInfo(socketPath).absolutePath(), QFileInfo(CRUNOApp::LockFilePath()).absolutePath());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(QFileInfo(socketPath).absolutePath()).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(socketPath).permissions() & others, QFileDevice::Permissions());
    const QByteArray lines[] = {"hello\n", "RUNO/1 open relative.runo\n", "RUNO/1 open !!!\n",
                                "RUNO/1 open " + QByteArray("rel/x.runo").toBase64() + "\n",
                                QByteArray(CRUNOInstanceChannel::kMaxMessage + 10, 'x')};
    for (const QByteArray& line : lines) {
      QLocalSocket socket;
      socket.connectToServer(socketPath);
      QVERIFY(socket.waitForConnected(2000));
      socket.write(line);
      QVERIFY(socket.waitForBytesWritten(2000));
      QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    }
    QCOMPARE(first.GetMainFrame()->windowTitle(), u"CD 管理ツール"_s);
    first.ExitInstance();
    // The socket goes with the copy.
    QVERIFY(!QFileInfo::exists(socketPath));
  }

  void requestsRoundTrip_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("raise") << QString();
    QTest::newRow("plain") << u"/home/u/cds.runo"_s;
    QTest::newRow("japanese and spaces") << u"/home/u/音楽 の/カタログ.runo"_s;
    QTest::newRow("a newline in the name") << u"/tmp/a\nb.runo"_s;
  }
  void requestsRoundTrip() {
    QFETCH(QString, path);
    const QByteArray line = CRUNOInstanceChannel::Encode(path);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QCOMPARE(CRUNOInstanceChannel::Decode(line), std::optional<QString>(path));
  }

  // The lock is taken but nobody answers: the second start says so and ends with status 1.
  void lockWithoutAnAnsweringCopyIsSaid() {
    QLockFile held(CRUNOApp::LockFilePath());
    QVERIFY(held.tryLock(0));
    CRecordingReporter reporter;
    CRUNOApp second;
    second.SetReporter(&reporter);
    second.SetHandOverWait(200);
    QVERIFY(!second.InitInstance({}));
    QCOMPARE(second.GetStartExitCode(), 1);
    QCOMPARE(second.GetMainFrame(), nullptr);
    QCOMPARE(reporter.Messages().size(), std::size_t{1});
    QCOMPARE(reporter.Messages()[0].icon, RUNOMessage::iconExclamation);
    QVERIFY(QString::fromStdString(reporter.Messages()[0].text).contains(u"応答がありません"_s));
  }

  void staleLockIsTakenOver() {
    // A lock left by a process that has ended.
    QProcess process;
    process.start(QStringLiteral("true"));
    QVERIFY(process.waitForFinished());
    const qint64 pid = process.processId() ? process.processId() : 999999;
    QFile lock(CRUNOApp::LockFilePath());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // Process number, program name and host name, one to a line. The host is this machine's own,
    // because a process number can only be looked up on the machine it belongs to.
    lock.write(QByteArray::number(pid ? pid : 999999) + "\nruno\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    CRUNOApp app;
    QVERIFY(app.InitInstance({}));
    app.ExitInstance();
  }

  void recentEntryThatCantBeOpenedIsDropped() {
    CRecordingReporter reporter;
    CRUNOApp app;
    app.SetReporter(&reporter);
    QVERIFY(app.InitInstance({}));
    const QString good = WriteSampleCatalogue(m_folders->filePath(u"good.runo"_s));
    // The settings store still holds the recent files of the earlier tests.
    while (app.GetRecentFileList().GetCount()) app.GetRecentFileList().Remove(0);
    // The newest entry comes first, so adding the missing file before the good one puts the good
    // one at 57616 and the missing one at 57617.
    app.GetRecentFileList().Add(m_folders->filePath(u"gone.runo"_s));
    app.GetRecentFileList().Add(good);
    CRUNOFrame* frame = app.GetMainFrame();
    // Brings the menu actions in line with the changed list before the enabled state is read.
    frame->UpdateCommandUI();
    QVERIFY(frame->GetAction(57617)->isEnabled());
    frame->OnCommand(57617);
    QCOMPARE(reporter.Messages().size(), std::size_t{1});
    QCOMPARE(app.GetRecentFileList().GetCount(), 1);
    QCOMPARE(app.GetRecentFileList().GetPath(0), good);
    // Dropping the second entry must not move the first, so 57616 still opens the good file.
    frame->OnCommand(57616);
    QCOMPARE(frame->windowTitle(), QStringLiteral("CD 管理ツール [%1]").arg(good));
    app.ExitInstance();
  }

  void recentListKeepsFour() {
    CRUNORecentFileList list(4, 30);
    // After four names the list is d, c, b, a. Adding e pushes out a and gives e, d, c, b. Adding
    // c again moves it to the front without a second entry: c, e, d, b.
    for (const char* name : {"/a.runo", "/b.runo", "/c.runo", "/d.runo", "/e.runo", "/c.runo"})
      list.Add(QString::fromLatin1(name));
    QCOMPARE(list.GetCount(), 4);
    QCOMPARE(list.GetPath(0), QStringLiteral("/c.runo"));
    QCOMPARE(list.GetPath(1), QStringLiteral("/e.runo"));
    QCOMPARE(list.GetPath(3), QStringLiteral("/b.runo"));
  }

  // A sidecar that belongs to other catalogue contents is passed over with one line in the
  // status bar, not a message box.
  void sidecarOfOtherContentsIsSaidInTheStatusBar() {
    const QString path = WriteSampleCatalogue(m_folders->filePath(u"sample.runo"_s));
    const std::string file = path.toStdString();
    CRUNOSidecar sidecar;
    sidecar.Set("10007803", "150 2400 5400 9150", {"rel-1", "", "mb"});
    QVERIFY(sidecar.Write(file));
    // The catalogue changes behind the sidecar's back.
    {
      CRUNODoc doc;
      QVERIFY(doc.OnOpenDocument(file));
      doc.GetRoot()->SetName("changed elsewhere");
      RUNOCatalogueFile::Write(*doc.GetRoot(), file);
    }
    CRecordingReporter reporter;
    CRUNOApp app;
    app.SetReporter(&reporter);
    QVERIFY(app.InitInstance({path}));
    QCOMPARE(app.GetMainFrame()->windowTitle(), QStringLiteral("CD 管理ツール [%1]").arg(path));
    QVERIFY(app.GetMainFrame()->statusBar()->currentMessage().startsWith(QString::fromStdString(
        CRUNOSidecar::FileFor(file) + " は別の内容のカタログのものなので使いませんでした。元のファイルは " +
        CRUNOSidecar::FileFor(file) + ".other-")));
    QVERIFY(reporter.Messages().empty());
    QVERIFY(app.GetDocument()->GetSidecar().Empty());
    app.ExitInstance();
  }

  // Under a file-size limit a save fails as on a full disk, with the path, and the program
  // goes on: the signal the limit raises is ignored.
  void fileSizeLimitIsAFullDisk() {
    CRecordingReporter reporter;
    CRUNOApp app;
    app.SetReporter(&reporter);
    QVERIFY(app.InitInstance({}));
    CRUNODoc* doc = app.GetDocument();
    for (int i = 0; i < 200; ++i) {
      auto artist = std::make_unique<CRUNOArtist>(doc->GetRoot());
      artist->SetName(std::string(200, 'w'));
      doc->GetRoot()->AddSubArtist(std::move(artist));
    }
    const std::string path = m_folders->filePath(u"limited.runo"_s).toStdString();
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    limit.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved = doc->OnSaveDocument(path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(!saved);
    QCOMPARE(reporter.Messages().size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(reporter.Messages()[0].text),
             QString::fromStdString(path + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"));
    app.ExitInstance();
  }

  void abbreviate_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << "/home/u/cds.runo"
                           << "/home/u/cds.runo";
    QTest::newRow("exactly 30") << "/home/user/music/abc/cds.runo"
                                << "/home/user/music/abc/cds.runo";
    // Folders are cut from the middle and as many as possible of the last ones stay. With
    // "collections" kept the result would have 35 characters, so only 2024 remains and the result
    // has 23.
    QTest::newRow("folders cut") << "/home/someone/music/collections/2024/cds.runo"
                                 << "/home/.../2024/cds.runo";
    // The name alone has 38 characters. The folders are then dropped altogether and the name is
    // cut after 30, without dots.
    QTest::newRow("long name") << "/home/u/a-very-long-catalogue-name-indeed.runo"
                               << "a-very-long-catalogue-name-ind";
  }
  void abbreviate() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    const QString result = CRUNORecentFileList::AbbreviatePath(path, 30);
    QCOMPARE(result, shown);
    QVERIFY(result.size() <= 30);
  }

  // SIGTERM while the start-up box about a file that can't be opened stands: the box goes and
  // start-up says the program is to end, rather than going on to the main event loop. Last:
  // the quit it asks for stays with the application object's event loops.
  void quitSignalDuringTheStartUpBoxEndsTheProgram() {
    CRUNOApp app;
    const QString path = m_folders->filePath(u"missing.runo"_s);
    bool seen = false;
    CModalScript script;
    script.Then(IsNamed("messageBox"), [&](QWidget*) {
      seen = true;
      ::raise(SIGTERM);
    });
    script.Start();
    QVERIFY(!app.InitInstance({path}));
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
    app.ExitInstance();
  }
};

RUNO_GUI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
