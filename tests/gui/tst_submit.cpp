// Giving a disc back from the disc dialog, through its real widgets: the CDDB editor behind
// "編集" and the modified state it sets, report 41's OK sending the entry to the loopback
// submit.cgi (tests/submitserver.py, which reads what it is sent with a reader of its own)
// and the answer box; the MusicBrainz submission address in the browser, as text and as a
// QR code that zbarimg reads back; the seeding page written where only the user can write;
// the records of what was sent, and the options' switch for real submissions.
#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "io/crunocodec.h"
#include "kit/crunoqrcode.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunosubmission.h"
#include "lookup/gui/crunodiscdlg.h"
#include "lookup/gui/crunodiscsubmit.h"
#include "lookup/gui/crunombsubmitdlg.h"
#include "modalscript.h"
#include "runotestsupport.h"
#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunooptionsdlg.h"

using namespace Qt::StringLiterals;

namespace {

const char* const kToc = "150 2400 5400 9150";                 // freedb id 10007803
const std::vector<std::uint32_t> kUnknownDisc = {3000, 3000};  // the test CDDB server has no match

template <class T>
T* Child(QWidget* w, const char* name) {
  return w->findChild<T*>(QString::fromLatin1(name));
}

void Click(QWidget* w, const char* button) { Child<QPushButton>(w, button)->click(); }

bool IsBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

// The disc dialog, active again and not in a fetch or a send.
bool DialogIdle(QWidget* w) {
  const auto* dlg = qobject_cast<CRUNODiscDlg*>(w);
  return dlg && !dlg->IsFetching();
}

struct CSeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

CModalScript::Action Press(CSeenBox* seen, QMessageBox::StandardButton button = QMessageBox::Ok) {
  return [seen, button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (seen) *seen = {box->windowTitle(), box->text(), box->icon()};
    box->button(button)->click();
  };
}

// Takes the addresses the program hands to the desktop instead of opening a browser.
class CUrlCatcher final : public QObject {
  Q_OBJECT

 public:
  CUrlCatcher() {
    for (const QString& scheme : {u"http"_s, u"https"_s, u"file"_s})
      QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~CUrlCatcher() override {
    for (const QString& scheme : {u"http"_s, u"https"_s, u"file"_s}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls << url; }
};

// A catalogue disc of three titled tracks with the table of contents kToc.
std::unique_ptr<CRUNODisc> MakeDisc(const char* secondTrack = "Second Wind") {
  auto disc = std::make_unique<CRUNODisc>();
  disc->SetMediaId("10007803");
  disc->SetToc(kToc);
  RUNOExact::SetText(*disc, CRUNODisc::kArtist, "Björk と仲間");
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, "夜明けの歌");
  disc->SetYear("1999");
  int n = 1;
  for (const char* title : {"First Light", secondTrack, "三曲目"}) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(n++));
    RUNOExact::SetText(*track, CRUNOTrack::kTitle, title);
    track->SetTime("00:30");
    disc->AddTrack(std::move(track));
  }
  return disc;
}

}  // namespace

class TstSubmit final : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void editOpensOnTheDialogsDisc_data();
  void editOpensOnTheDialogsDisc();
  void report41SendsTheEntry_data();
  void report41SendsTheEntry();
  void aFetchedEntryGoesBackAsItsNextRevision();
  void escapeCallsOffAHungSend();
  void refusedEntriesAreNotSent_data();
  void refusedEntriesAreNotSent();
  void mbSubmissionShowsAddressAndQrCode();
  void notFoundEditorOffersTheSubmission();
  void anEnhancedCdInTheDriveLeavesItsDataTrackOut();
  void seedPageIsTheUsersAlone();
  void sentRecordsAreShown();
  void optionsSwitchRealSubmission();
  void theCatalogueKeepsWhatWasGivenBack();

 private:
  int Run(CRUNODiscDlg& dlg, CRUNODisc& disc, CModalScript& script) {
    dlg.SetSettings(m_pSettings.get());
    dlg.SetDisc(&disc);
    script.Start();
    return dlg.exec();
  }
  // Every request the loopback submit.cgi was sent, as it logged them.
  QList<QJsonObject> Requests() const {
    QList<QJsonObject> requests;
    QFile log(QString::fromStdString(m_pDir->File("submits.log")));
    if (!log.open(QIODevice::ReadOnly)) return requests;
    for (const QByteArray& line : log.readAll().split('\n'))
      if (!line.isEmpty()) requests << QJsonDocument::fromJson(line).object();
    return requests;
  }

  std::unique_ptr<CTempDir> m_pDir;
  std::unique_ptr<CTestProcess> m_pSubmitServer;
  std::unique_ptr<CRUNOSettings> m_pSettings;
  std::string m_strSubmitAddress;
  std::string m_strMbServer;
};

void TstSubmit::init() {
  m_pDir = std::make_unique<CTempDir>();
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(m_pDir->File("cache")));
  m_pSubmitServer = std::make_unique<CTestProcess>(
      std::vector<std::string>{"python3", RUNO_TEST_DIR "/submitserver.py", m_pDir->File("submits.log")}, true);
  QVERIFY(std::atoi(m_pSubmitServer->FirstLine().c_str()) > 0);
  m_strSubmitAddress = "http://127.0.0.1:" + m_pSubmitServer->FirstLine() + "/~cddb/submit.cgi";
  m_strMbServer = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
  // Every address of the installation data is on the loopback: nothing reaches a real server.
  const std::string config = m_pDir->File("cddb.ini");
  WriteFileBytes(config, "[cddb]\nserver = http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) +
                             "/~cddb/cddb.cgi\nuser =\nsubmit = " + m_strSubmitAddress +
                             "\n[musicbrainz]\nserver = " + m_strMbServer +
                             "\n[coverart]\nserver = http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "\n");
  qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(config));
  QCOMPARE(QString::fromStdString(RUNOCddbConfig::SubmitAddress()), QString::fromStdString(m_strSubmitAddress));
  m_pSettings = std::make_unique<CRUNOSettings>();
  m_pSettings->SetHostName(QString());
  m_pSettings->SetDrive(QString());
  m_pSettings->SetLookupOrder({{u"cdtext"_s, false}, {u"mb"_s, false}, {u"cddb"_s, false}});
  m_pSettings->SetCddbEmail(u"tester@example.org"_s);
  m_pSettings->SetCddbSubmitReally(false);
}

void TstSubmit::cleanup() {
  // With real submission off, no request ever asked for one.
  if (m_pSettings && !m_pSettings->GetCddbSubmitReally())
    for (const QJsonObject& request : Requests())
      QVERIFY(request[u"headers"_s].toObject()[u"Submit-Mode"_s].toString() != u"submit"_s);
  m_pSettings.reset();
  m_pSubmitServer.reset();
  m_pDir.reset();
}

void TstSubmit::editOpensOnTheDialogsDisc_data() {
  QTest::addColumn<int>("how");  // 0: a change and OK, 1: OK without a change, 2: Cancel after a change
  QTest::addColumn<bool>("modified");
  QTest::newRow("changed") << 0 << true;
  QTest::newRow("unchanged") << 1 << false;
  QTest::newRow("cancelled") << 2 << false;
}

// Without a fetch, "編集" opens the editor on a new entry of what the dialog shows (the text
// typed there too); a change confirmed there is the modified state, and the dialog shows it.
void TstSubmit::editOpensOnTheDialogsDisc() {
  QFETCH(int, how);
  QFETCH(bool, modified);
  auto disc = MakeDisc();
  CRUNODiscDlg dlg;
  CModalScript script;
  QString editorArtist, editorTitle, editorTrack, category;
  bool categoryOffered = false, modifiedAfter = !modified;
  QString shownTrack;
  script
      .Then(IsNamed("discDlg"),
            [](QWidget* w) {
              Child<QLineEdit>(w, "titleEdit")->setText(u"打ち直した題"_s);
              Click(w, "editButton");
            })
      .Then(IsNamed("cddbEditDlg"),
            [&](QWidget* w) {
              editorArtist = Child<QLineEdit>(w, "artistEdit")->text();
              editorTitle = Child<QLineEdit>(w, "titleEdit")->text();
              editorTrack = Child<QTableWidget>(w, "trackTable")->item(1, 0)->text();
              auto* combo = Child<QComboBox>(w, "categoryCombo");
              category = combo->currentText();
              categoryOffered = combo->isEnabled() && combo->count() == 11;
              if (how != 1) Child<QTableWidget>(w, "trackTable")->item(1, 0)->setText(u"Second Breath"_s);
              Click(w, how == 2 ? "cancelButton" : "okButton");
            })
      .Then(DialogIdle, [&](QWidget* w) {
        modifiedAfter = dlg.IsModified();
        shownTrack = Child<QTableWidget>(w, "trackList")->item(1, 1)->text();
        Click(w, "cancelButton");
      });
  QCOMPARE(Run(dlg, *disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(editorArtist, u"Björk と仲間"_s);
  QCOMPARE(editorTitle, u"打ち直した題"_s);
  QCOMPARE(editorTrack, u"Second Wind"_s);
  QVERIFY(categoryOffered);
  QCOMPARE(category, u"misc"_s);  // the disc's genre names no category
  QCOMPARE(modifiedAfter, modified);
  QCOMPARE(shownTrack, modified ? u"Second Breath"_s : u"Second Wind"_s);
  // Cancel of the disc dialog leaves the catalogue's disc as it was.
  auto pos = disc->GetFirstTrackPosition();
  disc->GetNext(pos);
  QCOMPARE(QString::fromStdString(RUNOExact::Text(*disc->GetNext(pos), CRUNOTrack::kTitle)), u"Second Wind"_s);
}

void TstSubmit::report41SendsTheEntry_data() {
  QTest::addColumn<QString>("email");
  QTest::addColumn<bool>("really");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("test mode") << u"tester@example.org"_s << false << u"200 OK, test submission accepted"_s << true;
  QTest::newRow("unknown address") << u"unknown@example.org"_s << false << u"500 Unknown developer email"_s << false;
  QTest::newRow("real submission") << u"tester@example.org"_s << true << u"200 OK, submission has been sent"_s << true;
}

// A disc changed in the editor goes to the submit address on OK to report 41, under the
// category picked there, in test mode unless the options say otherwise; the answer box gives
// the server's words; the catalogue's disc and the records of the send are kept.
void TstSubmit::report41SendsTheEntry() {
  QFETCH(QString, email);
  QFETCH(bool, really);
  QFETCH(QString, answer);
  QFETCH(bool, accepted);
  m_pSettings->SetCddbEmail(email);
  m_pSettings->SetCddbSubmitReally(really);
  auto disc = MakeDisc();
  CRUNODiscDlg dlg;
  CModalScript script;
  CSeenBox question, seen;
  QString note;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "editButton"); })
      .Then(IsNamed("cddbEditDlg"),
            [](QWidget* w) {
              Child<QLineEdit>(w, "titleEdit")->setText(u"夜明けの歌 (改訂)"_s);
              auto* combo = Child<QComboBox>(w, "categoryCombo");
              combo->setCurrentIndex(combo->findText(u"jazz"_s));
              Click(w, "okButton");
            })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "okButton"); })
      .Then(IsBox, Press(&question))
      .Then(IsBox, [&](QWidget* w) {
        note = Child<QLabel>(&dlg, "submitNote")->text();
        Press (&seen)(w);
      });
  QCOMPARE(Run(dlg, *disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(question.text, u"データは更新されています。\nCDDB サーバ上のデータを更新しますか？"_s);
  // The answer in Japanese, the server's own words in parentheses.
  QVERIFY2(seen.text.startsWith(accepted ? u"CDDB サーバがディスク情報を受け付けました。\n("_s
                                         : u"CDDB サーバがディスク情報を受け付けませんでした。\n("_s),
           qPrintable(seen.text));
  QVERIFY2(seen.text.contains(u"("_s + answer + u")"_s), qPrintable(seen.text));
  QCOMPARE(seen.text.contains(u"テスト送信"_s), !really && accepted);
  QCOMPARE(seen.icon, accepted ? QMessageBox::Information : QMessageBox::Warning);
  // The address typed in the options is shown nowhere else.
  QVERIFY(!seen.text.contains(email));
  QVERIFY(!note.contains(email));

  const QList<QJsonObject> requests = Requests();
  QCOMPARE(requests.size(), 1);
  const QJsonObject headers = requests[0][u"headers"_s].toObject();
  QCOMPARE(headers[u"Submit-Mode"_s].toString(), really ? u"submit"_s : u"test"_s);
  QCOMPARE(headers[u"Category"_s].toString(), u"jazz"_s);
  QCOMPARE(headers[u"User-Email"_s].toString(), email);
  QCOMPARE(headers[u"Discid"_s].toString(), u"10007803"_s);
  QCOMPARE(requests[0][u"problems"_s].toArray().size(), 0);
  const QJsonObject values = requests[0][u"entry"_s].toObject()[u"values"_s].toObject();
  QCOMPARE(values[u"DTITLE"_s].toString(), u"Björk と仲間 / 夜明けの歌 (改訂)"_s);
  QCOMPARE(values[u"TTITLE1"_s].toString(), u"Second Wind"_s);
  QCOMPARE(values[u"DYEAR"_s].toString(), u"1999"_s);
  QCOMPARE(requests[0][u"entry"_s].toObject()[u"revision"_s].toInt(), 0);

  // OK stored the disc as edited; the send is recorded for the sidecar.
  QCOMPARE(QString::fromStdString(RUNOExact::Text(*disc, CRUNODisc::kTitle)), u"夜明けの歌 (改訂)"_s);
  CRUNOSidecar::Entry facts;
  QVERIFY(dlg.GetSubmittedFacts(facts));
  QCOMPARE(QString::fromStdString(facts.cddbSent), QDate::currentDate().toString(Qt::ISODate));
  QCOMPARE(QString::fromStdString(facts.cddbMode), really ? u"submit"_s : u"test"_s);
  QCOMPARE(QString::fromStdString(facts.cddbAnswer), answer);
  QVERIFY2(note.contains(u"CDDB へ"_s) && note.contains(u"("_s + answer + u")"_s), qPrintable(note));
  QCOMPARE(note.contains(u"受け付けられませんでした"_s), !accepted);
}

// An entry read from CDDB and corrected in the editor goes back under its own category (not
// offered for a change) as the revision after the one read.
void TstSubmit::aFetchedEntryGoesBackAsItsNextRevision() {
  CTestCddbServer cddb;
  WriteCddbConfig(*m_pDir, cddb.Url(), m_strMbServer);
  // The submit address stays the loopback submit.cgi.
  WriteFileBytes(m_pDir->File("cddb.ini"),
                 ReadFileBytes(m_pDir->File("cddb.ini")) + "[cddb]\nsubmit = " + m_strSubmitAddress + "\n");
  QCOMPARE(QString::fromStdString(RUNOCddbConfig::SubmitAddress()), QString::fromStdString(m_strSubmitAddress));
  m_pSettings->SetLookupOrder({{u"cdtext"_s, false}, {u"mb"_s, false}, {u"cddb"_s, true}});
  m_pSettings->SetDrive(QString::fromStdString(WriteAudioImage(*m_pDir, "rock", {2250, 3000, 3750})));
  CRUNODisc disc;
  CRUNODiscDlg dlg;
  CModalScript script;
  QString category, fetchedTitle;
  bool categoryOffered = true;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(DialogIdle,
            [&](QWidget* w) {
              fetchedTitle = Child<QLineEdit>(w, "titleEdit")->text();
              Click(w, "editButton");
            })
      .Then(IsNamed("cddbEditDlg"),
            [&](QWidget* w) {
              auto* combo = Child<QComboBox>(w, "categoryCombo");
              category = combo->currentText();
              categoryOffered = combo->isEnabled();
              Child<QTableWidget>(w, "trackTable")->item(0, 0)->setText(u"Corrected First"_s);
              Click(w, "okButton");
            })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "okButton"); })
      .Then(IsBox, Press(nullptr))
      .Then(IsBox, Press(nullptr));
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QVERIFY(!fetchedTitle.isEmpty());
  QCOMPARE(category, u"rock"_s);
  QVERIFY(!categoryOffered);
  const QList<QJsonObject> requests = Requests();
  QCOMPARE(requests.size(), 1);
  QCOMPARE(requests[0][u"headers"_s].toObject()[u"Category"_s].toString(), u"rock"_s);
  QCOMPARE(requests[0][u"problems"_s].toArray().size(), 0);
  const QJsonObject entry = requests[0][u"entry"_s].toObject();
  QCOMPARE(entry[u"revision"_s].toInt(), 2);  // the entry read is revision 1
  QCOMPARE(entry[u"values"_s].toObject()[u"TTITLE0"_s].toString(), u"Corrected First"_s);
}

// The entry is sent on a worker behind the progress dialog: a server that never answers keeps
// the dialog alive, and Esc calls the send off; the dialog stays, with nothing recorded.
void TstSubmit::escapeCallsOffAHungSend() {
  CSilentCddbServer server;
  QVERIFY(server.IsListening());
  WriteFileBytes(m_pDir->File("cddb.ini"),
                 ReadFileBytes(m_pDir->File("cddb.ini")) + "[cddb]\nsubmit = " + server.Url() + "\n");
  QCOMPARE(QString::fromStdString(RUNOCddbConfig::SubmitAddress()), QString::fromStdString(server.Url()));
  auto disc = MakeDisc();
  CRUNODiscDlg dlg;
  CModalScript script;
  bool waited = false, stayed = false;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "editButton"); })
      .Then(IsNamed("cddbEditDlg"),
            [](QWidget* w) {
              Child<QLineEdit>(w, "yearEdit")->setText(u"2001"_s);
              Click(w, "okButton");
            })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "okButton"); })
      .Then(IsBox, Press(nullptr))
      .Then([&](QWidget* w) { return w->objectName() == u"progressDlg"_s && server.Connections() > 0; },
            [&](QWidget* w) {
              waited = true;
              QTest::keyClick(w, Qt::Key_Escape);
            })
      .Then(DialogIdle, [&](QWidget* w) {
        stayed = true;
        Click(w, "cancelButton");
      });
  QCOMPARE(Run(dlg, *disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());  // no box on the way
  QVERIFY(waited);
  QVERIFY(stayed);
  CRUNOSidecar::Entry facts;
  QVERIFY(!dlg.GetSubmittedFacts(facts));
}

void TstSubmit::refusedEntriesAreNotSent_data() {
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("secondTrack");
  QTest::addColumn<QString>("said");
  QTest::addColumn<bool>("staysOpen");
  QTest::newRow("a track still Track N") << u"tester@example.org"_s << u"Track 2"_s << u"「Track 2」のまま"_s << true;
  QTest::newRow("no e-mail address") << QString() << u"Second Wind"_s << u"電子メール アドレスが設定されていない"_s
                                     << false;
}

// An entry the servers would refuse, or one without an address to send it with, is not sent:
// a box says why, and a fault in the entry keeps the dialog open to be put right.
void TstSubmit::refusedEntriesAreNotSent() {
  QFETCH(QString, email);
  QFETCH(QString, secondTrack);
  QFETCH(QString, said);
  QFETCH(bool, staysOpen);
  m_pSettings->SetCddbEmail(email);
  auto disc = MakeDisc(secondTrack.toUtf8().constData());
  CRUNODiscDlg dlg;
  CModalScript script;
  CSeenBox seen;
  bool stayed = false;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "editButton"); })
      .Then(IsNamed("cddbEditDlg"),
            [](QWidget* w) {
              Child<QLineEdit>(w, "yearEdit")->setText(u"2001"_s);
              Click(w, "okButton");
            })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "okButton"); })
      .Then(IsBox, Press(nullptr))
      .Then(IsBox, Press(&seen));
  if (staysOpen)
    script.Then(DialogIdle, [&](QWidget* w) {
      stayed = true;
      Click(w, "cancelButton");
    });
  QCOMPARE(Run(dlg, *disc, script), staysOpen ? int(QDialog::Rejected) : int(QDialog::Accepted));
  QVERIFY(script.Done());
  QVERIFY2(seen.text.contains(said), qPrintable(seen.text));
  QCOMPARE(stayed, staysOpen);
  QCOMPARE(Requests().size(), 0);
  CRUNOSidecar::Entry facts;
  QVERIFY(!dlg.GetSubmittedFacts(facts));
}

// "MusicBrainz に登録(M)..." hands the disc id's submission address to the browser and shows
// it as text to copy and as a QR code with its quiet zone, which a reader decodes to it.
void TstSubmit::mbSubmissionShowsAddressAndQrCode() {
  CUrlCatcher catcher;
  auto disc = MakeDisc();
  CRUNODiscDlg dlg;
  CModalScript script;
  QString shown, copied;
  QImage code;
  bool buttonEnabled = false;
  script
      .Then(IsNamed("discDlg"),
            [&](QWidget* w) {
              buttonEnabled = Child<QPushButton>(w, "mbSubmitButton")->isEnabled();
              Click(w, "mbSubmitButton");
            })
      .Then(IsNamed("mbSubmitDlg"),
            [&](QWidget* w) {
              shown = Child<QPlainTextEdit>(w, "addressEdit")->toPlainText();
              code = Child<QLabel>(w, "qrCodeLabel")->pixmap().toImage();
              Click(w, "copyButton");
              copied = QApplication::clipboard()->text();
              Click(w, "closeButton");
            })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "cancelButton"); });
  QCOMPARE(Run(dlg, *disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QVERIFY(buttonEnabled);
  const QString expected = QString::fromStdString(m_strMbServer) +
                           u"/cdtoc/attach?id=DfIO.4YQZ06WY10N5dH3VXE_ATo-&tracks=3&toc=1+3+9150+150+2400+5400"_s;
  QCOMPARE(shown, expected);
  QCOMPARE(catcher.urls.size(), 1);
  QCOMPARE(catcher.urls[0].toString(QUrl::FullyEncoded), expected);
  QCOMPARE(copied, expected);

  // The picture is libqrencode's matrix module by module, in a light quiet zone.
  const std::vector<std::vector<bool>> modules = RUNOQrCode::Modules(expected.toUtf8());
  QVERIFY(!modules.empty());
  const int scale = CRUNOMbSubmitDlg::kModulePixels;
  const int width = static_cast<int>(modules.size());
  QCOMPARE(code.width(), (width + 2 * RUNOQrCode::kQuietZone) * scale);
  QCOMPARE(code.height(), code.width());
  for (int y = 0; y < code.height(); y += scale) {
    for (int x = 0; x < code.width(); x += scale) {
      const int mx = x / scale - RUNOQrCode::kQuietZone, my = y / scale - RUNOQrCode::kQuietZone;
      const bool inside = mx >= 0 && my >= 0 && mx < width && my < width;
      const bool dark = inside && modules[static_cast<std::size_t>(my)][static_cast<std::size_t>(mx)];
      QCOMPARE(qGray(code.pixel(x + scale / 2, y + scale / 2)) < 128, dark);
    }
  }
  // A real reader decodes the picture to the address.
  const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_s);
  QVERIFY2(!zbarimg.isEmpty(), "zbarimg (Debian zbar-tools, scripts/setup.sh) is needed to read the QR code");
  const QString png = QString::fromStdString(m_pDir->File("code.png"));
  QVERIFY(code.save(png));
  QProcess reader;
  reader.start(zbarimg, {u"--raw"_s, u"-q"_s, png});
  QVERIFY(reader.waitForFinished(20000));
  QCOMPARE(reader.exitCode(), 0);
  QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), expected);

  // The opening of the address is recorded for the sidecar.
  CRUNOSidecar::Entry facts;
  QVERIFY(dlg.GetSubmittedFacts(facts));
  QCOMPARE(QString::fromStdString(facts.mbSubmitted), QDate::currentDate().toString(Qt::ISODate));
}

// A fetch that found nothing offers the submission beside the editor, for the disc it read.
void TstSubmit::notFoundEditorOffersTheSubmission() {
  CTestCddbServer cddb;
  WriteCddbConfig(*m_pDir, cddb.Url(), m_strMbServer);
  m_pSettings->SetLookupOrder({{u"cdtext"_s, false}, {u"mb"_s, false}, {u"cddb"_s, true}});
  m_pSettings->SetDrive(QString::fromStdString(WriteAudioImage(*m_pDir, "none", kUnknownDisc)));
  CUrlCatcher catcher;
  CRUNODisc disc;
  CRUNODiscDlg dlg;
  CModalScript script;
  QString shown;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsBox, Press(nullptr))
      .Then(IsNamed("cddbEditDlg"), [](QWidget* w) { Click(w, "mbSubmitButton"); })
      .Then(IsNamed("mbSubmitDlg"),
            [&](QWidget* w) {
              shown = Child<QPlainTextEdit>(w, "addressEdit")->toPlainText();
              Click(w, "closeButton");
            })
      .Then(IsNamed("cddbEditDlg"), [](QWidget* w) { Click(w, "cancelButton"); })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "cancelButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QVERIFY2(shown.startsWith(QString::fromStdString(m_strMbServer) + u"/cdtoc/attach?id="_s), qPrintable(shown));
  QVERIFY2(shown.contains(u"&tracks=2&toc=1+2+6150+150+3150"_s), qPrintable(shown));
  QCOMPARE(catcher.urls.size(), 1);
}

// The record keeps no word of an enhanced CD's data track: the disc in the drive, when it is
// the record's, says so, and the address leaves the data track out as libdiscid does.
void TstSubmit::anEnhancedCdInTheDriveLeavesItsDataTrackOut() {
  const std::string cue = WriteAudioImage(*m_pDir, "enhanced", {14850, 15000, 26400});
  std::string sheet = ReadFileBytes(cue);
  sheet.replace(sheet.find("TRACK 03 AUDIO"), std::strlen("TRACK 03 AUDIO"), "TRACK 03 MODE1/2352");
  WriteFileBytes(cue, sheet);
  m_pSettings->SetDrive(QString::fromStdString(cue));
  CRUNODisc disc;
  disc.SetToc("150 15000 30000 56400");  // every track, the data one too, as a read keeps it
  for (int n = 1; n <= 3; ++n) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(n));
    disc.AddTrack(std::move(track));
  }
  CUrlCatcher catcher;
  CRUNODiscDlg dlg;
  CModalScript script;
  QString shown;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "mbSubmitButton"); })
      .Then(IsNamed("mbSubmitDlg"),
            [&](QWidget* w) {
              shown = Child<QPlainTextEdit>(w, "addressEdit")->toPlainText();
              Click(w, "closeButton");
            })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "cancelButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  RUNODiscLayout layout;
  layout.toc = CRUNOCddbToc::Parse("150 15000 30000 56400");
  layout.lastTrackIsData = true;
  QCOMPARE(shown, QString::fromStdString(RUNOMbSubmission::SubmissionUrl(m_strMbServer, layout)));
  QVERIFY2(shown.endsWith(u"&tracks=2&toc=1+2+18600+150+15000"_s), qPrintable(shown));
}

// "MusicBrainz にリリースを追加(R)..." writes the seeding page of the dialog's texts, exact, into
// a new file that only the user may read and write, in a folder of the user's alone.
void TstSubmit::seedPageIsTheUsersAlone() {
  CUrlCatcher catcher;
  auto disc = MakeDisc();
  CRUNODiscDlg dlg;
  CModalScript script;
  script
      .Then(IsNamed("discDlg"),
            [](QWidget* w) {
              Child<QLineEdit>(w, "labelEdit")->setText(u"Ｒ&Ｂ <レーベル>"_s);
              Click(w, "mbSeedButton");
            })
      .Then(DialogIdle, [](QWidget* w) { Click(w, "cancelButton"); });
  QCOMPARE(Run(dlg, *disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(catcher.urls.size(), 1);
  QVERIFY(catcher.urls[0].isLocalFile());
  const QString path = catcher.urls[0].toLocalFile();
  const QFileInfo page(path);
  QVERIFY(page.isFile() && !page.isSymLink());
  QCOMPARE(page.permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadGroup | QFile::ReadOther),
           QFile::Permissions());
  const QFileInfo folder(page.absolutePath());
  QCOMPARE(folder.permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
           QFile::Permissions());
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());
  QVERIFY(html.contains(QString::fromStdString(m_strMbServer) + u"/release/add"_s));
  // The exact texts, beyond code page 932, and what the user typed, escaped.
  QVERIFY2(html.contains(u"Björk と仲間"_s), qPrintable(html));
  QVERIFY(html.contains(u"夜明けの歌"_s));
  QVERIFY(html.contains(u"Ｒ&amp;Ｂ &lt;レーベル&gt;"_s));
  QVERIFY(!html.contains(u"<レーベル>"_s));
  // A second page is a file of its own.
  QString error;
  const QString second = RUNODiscSubmit::WriteSeedPage("<html></html>", &error);
  QVERIFY2(!second.isEmpty(), qPrintable(error));
  QVERIFY(second != path);
  QFile::remove(second);
  QFile::remove(path);
}

// The records of what was given back, as the sidecar keeps them, show in the dialog.
void TstSubmit::sentRecordsAreShown() {
  auto disc = MakeDisc();
  CRUNOSidecar::Entry facts;
  facts.source = "cddb";
  facts.mbSubmitted = "2027-01-01";
  facts.cddbSent = "2027-01-02";
  facts.cddbMode = "submit";
  facts.cddbAnswer = "200 OK, submission has been sent";
  CRUNODiscDlg dlg;
  dlg.SetSettings(m_pSettings.get());
  dlg.SetDisc(disc.get());
  dlg.SetFacts(facts);
  CModalScript script;
  QString note;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    note = Child<QLabel>(w, "submitNote")->text();
    Click(w, "cancelButton");
  });
  script.Start();
  QCOMPARE(dlg.exec(), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(note,
           u"2027-01-01 に MusicBrainz の登録ページを開きました\n2027-01-02 に CDDB へ送信済み "
           u"(200 OK, submission has been sent)"_s);
  // Nothing given back in this opening: nothing new to keep.
  CRUNOSidecar::Entry kept;
  QVERIFY(!dlg.GetSubmittedFacts(kept));
}

// The options' "CD データベース" page switches real submission on; it is off by default, and
// says that the server must know the program.
void TstSubmit::optionsSwitchRealSubmission() {
  CJXRegKey key;
  QCOMPARE(key.Create(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Close(), 0);
  CRUNOSettings settings;
  QVERIFY(!settings.GetCddbSubmitReally());
  CRUNOOptionsDlg dlg(nullptr);
  dlg.SetSettings(&settings);
  dlg.SetDriveSource([] { return QStringList(); });
  CModalScript script;
  bool wasChecked = true;
  QString note;
  script.Then(IsNamed("CRUNOOptionsDlg"), [&](QWidget* w) {
    auto* check = Child<QCheckBox>(w, "checkCddbSubmit");
    wasChecked = check->isChecked();
    note = Child<QLabel>(w, "labelCddbSubmit")->text();
    check->setChecked(true);
    Click(w, "buttonOK");
  });
  script.Start();
  QCOMPARE(dlg.exec(), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QVERIFY(!wasChecked);
  QVERIFY(note.contains(u"名前"_s));
  QVERIFY(settings.GetCddbSubmitReally());
  QVERIFY(CRUNOSettings().GetCddbSubmitReally());  // saved
  settings.SetCddbSubmitReally(false);
  QVERIFY(settings.Save());
}

// From the main window: the opening of the submission page is kept beside the catalogue even
// when the dialog is cancelled, and the entry sent on OK with the server's answer.
void TstSubmit::theCatalogueKeepsWhatWasGivenBack() {
  CUrlCatcher catcher;
  CTestWindow w;
  QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
  w.frame->GetSettings()->SetCddbEmail(u"tester@example.org"_s);
  w.frame->GetSettings()->SetCddbSubmitReally(false);
  // The disc list shows alpha's discs, from which the dialog opens.
  w.Select(u"alpha"_s);
  CRUNOArtist* alpha = w.Artist(u"alpha"_s);
  QVERIFY(alpha);
  auto pos = alpha->GetFirstDiscPosition();
  CRUNODisc* disc = alpha->GetNext(pos);
  QVERIFY(disc);
  disc->SetMediaId("10007803");
  disc->SetToc(kToc);
  while (disc->GetTrackCount() < 3) disc->AddTrack(std::make_unique<CRUNOTrack>());
  int n = 1;
  for (auto track = disc->GetFirstTrackPosition(); track;)
    disc->GetNext(track)->SetTitle("Song " + std::to_string(n++));
  disc->SetArtist("Artist");
  const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();

  CModalScript first;
  first.Then(IsNamed("discDlg"), [](QWidget* d) { Click(d, "mbSubmitButton"); })
      .Then(IsNamed("mbSubmitDlg"), [](QWidget* d) { Click(d, "closeButton"); })
      .Then(DialogIdle, [](QWidget* d) { Click(d, "cancelButton"); });
  first.Start();
  QCOMPARE(w.frame->RunDiscDialog(disc), QDialog::Rejected);
  QVERIFY(first.Done());
  const CRUNOSidecar::Entry* kept = w.doc.GetSidecar().Find("10007803", kToc);
  QVERIFY(kept);
  QCOMPARE(kept->mbSubmitted, today);

  CModalScript second;
  QString note;
  second.Then(IsNamed("discDlg"), [](QWidget* d) { Click(d, "editButton"); })
      .Then(IsNamed("cddbEditDlg"),
            [](QWidget* d) {
              Child<QLineEdit>(d, "titleEdit")->setText(u"Sent Title"_s);
              Click(d, "okButton");
            })
      .Then(DialogIdle, [](QWidget* d) { Click(d, "okButton"); })
      .Then(IsBox, Press(nullptr))
      .Then(IsBox, Press(nullptr))
      .Then(IsNamed("discDlg"), [&](QWidget* d) {
        note = Child<QLabel>(d, "submitNote")->text();
        Click(d, "cancelButton");
      });
  second.Start();
  QCOMPARE(w.frame->RunDiscDialog(disc), QDialog::Accepted);
  QCOMPARE(disc->GetTitle(), std::string("Sent Title"));
  kept = w.doc.GetSidecar().Find("10007803", kToc);
  QVERIFY(kept);
  QCOMPARE(kept->mbSubmitted, today);
  QCOMPARE(kept->cddbSent, today);
  QCOMPARE(kept->cddbMode, std::string("test"));
  QCOMPARE(kept->cddbAnswer, std::string("200 OK, test submission accepted"));
  // The next opening shows it.
  QCOMPARE(w.frame->RunDiscDialog(disc), QDialog::Rejected);
  QVERIFY(second.Done());
  QVERIFY2(
      note.contains(QString::fromStdString(today) + u" に CDDB へテスト送信済み (200 OK, test submission accepted)"_s),
      qPrintable(note));
}

int main(int argc, char** argv) {
  CTestHome home;
  QApplication app(argc, argv);
  TstSubmit test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_submit.moc"
