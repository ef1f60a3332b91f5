// The taking-in window over a disc image the test swaps for each disc, as a user swaps discs in
// the drive: each new image is read and appended to the chosen artist, filled when the
// loopback MusicBrainz service knows exactly one release of its disc id, left waiting when it
// knows several or none; a barcode scanner (key events: the digits, then Enter) attaches the
// case's barcode to the disc read last, and a wrong check digit is refused.
#include <sys/stat.h>

#include <QtTest>
#include <QtWidgets>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunombsearch.h"
#include "lookup/crunomusicbrainz.h"
#include "lookup/gui/crunodiscdlg.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunotakeindlg.h"

using namespace Qt::StringLiterals;

namespace {

using State = CRUNOTakeInDlg::State;

// A valid EAN-13 from twelve digits.
std::string Ean(const std::string& body) { return body + RUNOBarcode::CheckDigit(body); }

// The release of one disc as the service's disc-id form gives it.
std::string Release(const std::string& id, const std::string& title, const std::string& artist,
                    const std::string& discId, int tracks, const std::string& barcode) {
  std::string json = "{\"id\":\"" + id + "\",\"title\":\"" + title + "\",\"date\":\"2001-02-03\",\"country\":\"JP\"," +
                     "\"barcode\":\"" + barcode + "\",\"artist-credit\":[{\"name\":\"" + artist +
                     "\",\"joinphrase\":\"\",\"artist\":{\"id\":\"a\",\"name\":\"" + artist +
                     "\"}}],\"media\":[{\"position\":1,\"format\":\"CD\",\"track-count\":" + std::to_string(tracks) +
                     ",\"discs\":[{\"id\":\"" + discId + "\"}],\"tracks\":[";
  for (int t = 1; t <= tracks; ++t)
    json += std::string(t > 1 ? "," : "") + "{\"position\":" + std::to_string(t) + ",\"number\":\"" +
            std::to_string(t) + "\",\"title\":\"" + title + " " + std::to_string(t) + "\",\"length\":200000}";
  return json + "]}]}";
}

std::string ReleaseId(int disc, int n) {
  char id[64];
  std::snprintf(id, sizeof id, "%08d-0000-4000-8000-%012d", disc, n);
  return id;
}

// Puts `from` in place of `to` in one step, as a disc goes into the drive whole.
void Swap(const std::string& from, const std::string& to) {
  const std::string part = to + ".part";
  WriteFileBytes(part, ReadFileBytes(from));
  QVERIFY(std::rename(part.c_str(), to.c_str()) == 0);
}

QTableWidget* List(CRUNOTakeInDlg& dlg) { return dlg.findChild<QTableWidget*>(u"takenList"_s); }

void Scan(CRUNOTakeInDlg& dlg, const std::string& digits) {
  auto* edit = dlg.findChild<QLineEdit*>(u"barcodeEdit"_s);
  edit->setFocus();
  QTest::keyClicks(edit, QString::fromStdString(digits));
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class TestTakeIn final : public QObject {
  Q_OBJECT

 private slots:
  void twentyDiscsInARow() {
    CTempDir images, database;
    // Twenty discs of different lengths; 3, 8 and 13 are known as several pressings, 6 and 16
    // to nobody.
    const std::vector<int> ambiguous = {3, 8, 13}, unknown = {6, 16};
    auto is = [](const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); };
    std::vector<std::string> sheets;
    std::vector<RUNODiscInfo> infos;
    ::mkdir(database.File("release").c_str(), 0700);
    ::mkdir(database.File("search").c_str(), 0700);
    ::mkdir(database.File("fuzzy").c_str(), 0700);
    WriteFileBytes(database.File("behaviours"), "");
    WriteFileBytes(database.File("search/queries.json"), "{}");
    for (int n = 0; n < 20; ++n) {
      std::vector<std::uint32_t> frames;
      for (int t = 0; t < 2 + n % 3; ++t) frames.push_back(static_cast<std::uint32_t>(9000 + 750 * n + 375 * t));
      sheets.push_back(WriteAudioImage(images, "disc" + std::to_string(n), frames));
      const RUNODiscRead read = RUNOReadDisc(sheets.back());
      QVERIFY(read.Ok() && read.info.HasToc());
      infos.push_back(read.info);
      if (is(unknown, n)) continue;
      const std::string discId = read.info.mbDiscId;
      const int tracks = read.info.toc.GetTrackCount();
      std::string releases = Release(ReleaseId(n, 1), "Album " + std::to_string(n), "Band " + std::to_string(n), discId,
                                     tracks, Ean("490123456" + std::to_string(100 + n)));
      if (is(ambiguous, n))
        releases += "," + Release(ReleaseId(n, 2), "Album " + std::to_string(n) + " (reissue)",
                                  "Band " + std::to_string(n), discId, tracks, "");
      WriteFileBytes(database.File(discId + ".json"), "{\"id\":\"" + discId + "\",\"releases\":[" + releases + "]}");
    }
    CTestMbServer mb(database.Path());
    CTempDir home;
    WriteCddbConfig(home, LoopbackUrl(FreeLoopbackPort()), mb.Url());

    CRUNODoc doc;
    CRUNOArtist* shelf = AddArtist(doc.GetRoot(), "Shelf");
    AddArtist(doc.GetRoot(), "Other");
    CRUNOSettings settings;
    const std::string drive = images.File("drive.cue");
    settings.SetDrive(QString::fromStdString(drive));
    settings.SetLookupOrder({{u"cdtext"_s, true}, {u"mb"_s, true}, {u"cddb"_s, false}});
    // The service's one request a second on a clock that moves when waited on.
    CTestClock clock;
    RUNORequestSpacing spacing;
    auto control = std::make_unique<CRUNOCddbControl>();
    control->SetClock(&clock, &spacing);

    CRUNOTakeInDlg dlg(&doc, &settings, shelf);
    dlg.SetPollInterval(std::chrono::milliseconds(10));
    dlg.SetCddbControl(std::move(control));
    QCOMPARE(dlg.GetTargetArtist(), shelf);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const auto& taken = dlg.GetTaken();
    const std::string good = Ean("459876543210"), other = Ean("400638133393");
    for (int n = 0; n < 20; ++n) {
      Swap(sheets[static_cast<std::size_t>(n)], drive);
      QTRY_COMPARE(taken.size(), static_cast<std::size_t>(n + 1));
      QTRY_VERIFY(taken.back().state != State::looking);
      if (n == 5) Scan(dlg, good);
      if (n == 8) {
        // A digit misread: refused, saying why, and the disc keeps no barcode.
        std::string wrong = other;
        wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
        Scan(dlg, wrong);
        QVERIFY(dlg.findChild<QLabel*>(u"barcodeNote"_s)->text().contains(u"チェック数字"_s));
        QVERIFY(taken.back().barcode.empty());
        Scan(dlg, other);
        QTRY_VERIFY(taken.back().state != State::looking);
      }
    }

    QCOMPARE(shelf->GetDiscCount(), std::size_t{20});
    QCOMPARE(doc.GetRoot()->GetSubArtistCount(), std::size_t{2});
    QTableWidget* list = List(dlg);
    QCOMPARE(list->rowCount(), 20);
    int filled = 0, waiting = 0;
    for (int n = 0; n < 20; ++n) {
      const auto& row = taken[static_cast<std::size_t>(n)];
      const CRUNODisc* disc = row.disc;
      QVERIFY(disc);
      QCOMPARE(disc->GetParent(), shelf);
      const RUNODiscInfo& info = infos[static_cast<std::size_t>(n)];
      QCOMPARE(disc->GetToc(), info.toc.Text());
      char mediaId[16];
      std::snprintf(mediaId, sizeof mediaId, "%x", static_cast<unsigned>(info.toc.GetDiscId()));
      QCOMPARE(disc->GetMediaId(), std::string(mediaId));
      QCOMPARE(disc->GetTrackCount(), static_cast<std::size_t>(info.toc.GetTrackCount()));
      const CRUNOSidecar::Entry* facts = doc.GetSidecar().Find(disc->GetMediaId(), disc->GetToc());
      if (is(ambiguous, n) || is(unknown, n)) {
        ++waiting;
        QCOMPARE(row.state, State::waiting);
        QCOMPARE(list->item(n, 0)->text(), u"待機中"_s);
        // Waiting for the fill: its table of contents and no title.
        QVERIFY(disc->GetTitle().empty());
        QVERIFY(!row.note.isEmpty());
        if (is(ambiguous, n)) QVERIFY2(row.note.contains(u"2 件"_s), qPrintable(row.note));
      } else {
        ++filled;
        QCOMPARE(row.state, State::filled);
        QCOMPARE(list->item(n, 0)->text(), u"取得済み"_s);
        QCOMPARE(RUNOExact::Text(*disc, CRUNODisc::kTitle), "Album " + std::to_string(n));
        QCOMPARE(RUNOExact::Text(*disc, CRUNODisc::kArtist), "Band " + std::to_string(n));
        QCOMPARE(list->item(n, 1)->text(), QString::fromStdString("Album " + std::to_string(n)));
        QVERIFY(facts);
        QCOMPARE(facts->releaseId, ReleaseId(n, 1));
        QCOMPARE(facts->source, std::string("mb"));
      }
      // The scanned barcodes went to the discs read just before them.
      if (n == 5 || n == 8) {
        QVERIFY(facts);
        QCOMPARE(facts->barcode, n == 5 ? good : other);
        QCOMPARE(list->item(n, 4)->text(), QString::fromStdString(n == 5 ? good : other));
      } else if (!is(ambiguous, n) && !is(unknown, n)) {
        QCOMPARE(facts->barcode, Ean("490123456" + std::to_string(100 + n)));
      }
    }
    QCOMPARE(filled, 15);
    QCOMPARE(waiting, 5);
    QVERIFY(dlg.findChild<QLabel*>(u"summaryLabel"_s)->text().contains(u"取得済み 15 枚、待機中 5 枚"_s));

    // The last fill is an edit of its own: undone, the disc waits as it came from the drive.
    const CRUNODisc* last = taken.back().disc;
    QCOMPARE(RUNOExact::Text(*last, CRUNODisc::kTitle), std::string("Album 19"));
    dlg.done(QDialog::Accepted);
    doc.Undo();
    QVERIFY(last->GetTitle().empty());
    QCOMPARE(shelf->GetDiscCount(), std::size_t{20});
    doc.Undo();
    QCOMPARE(shelf->GetDiscCount(), std::size_t{19});
  }

  void anUnreadableImageFailsAndAddsNothing() {
    CTempDir images, home;
    WriteCddbConfig(home, LoopbackUrl(FreeLoopbackPort()));
    CRUNODoc doc;
    CRUNOArtist* shelf = AddArtist(doc.GetRoot(), "Shelf");
    CRUNOSettings settings;
    const std::string drive = images.File("drive.cue");
    settings.SetDrive(QString::fromStdString(drive));
    CRUNOTakeInDlg dlg(&doc, &settings, nullptr);
    dlg.SetPollInterval(std::chrono::milliseconds(10));
    dlg.show();
    // An image has no tray to open.
    QVERIFY(!dlg.findChild<QCheckBox*>(u"ejectCheck"_s)->isEnabled());
    // Nothing in the drive yet: nothing taken.
    QCOMPARE(dlg.GetTaken().size(), std::size_t{0});
    WriteFileBytes(images.File("broken.cue"), "FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    Swap(images.File("broken.cue"), drive);
    QTRY_COMPARE(dlg.GetTaken().size(), std::size_t{1});
    QCOMPARE(dlg.GetTaken()[0].state, State::failed);
    QVERIFY(!dlg.GetTaken()[0].note.isEmpty());
    QCOMPARE(List(dlg)->item(0, 0)->text(), u"失敗"_s);
    QCOMPARE(shelf->GetDiscCount(), std::size_t{0});

    // The same disc offline: the service cannot be reached, the disc waits with what the
    // drive gave.
    const std::string sheet = WriteAudioImage(images, "disc", {9000, 12000});
    Swap(sheet, drive);
    QTRY_COMPARE(dlg.GetTaken().size(), std::size_t{2});
    QTRY_COMPARE(dlg.GetTaken()[1].state, State::waiting);
    QCOMPARE(shelf->GetDiscCount(), std::size_t{1});
    QCOMPARE((*shelf->Discs().begin())->GetTrackCount(), std::size_t{2});
    QVERIFY(!dlg.GetTaken()[1].note.isEmpty());
  }

  void withoutADriveABarcodeIsADisc() {
    // The service knows the first barcode's release (one disc of three tracks), not the second.
    const std::string first = Ean("490000000001"), second = Ean("490000000002");
    CTempDir database, home;
    ::mkdir(database.File("release").c_str(), 0700);
    ::mkdir(database.File("search").c_str(), 0700);
    ::mkdir(database.File("fuzzy").c_str(), 0700);
    WriteFileBytes(database.File("behaviours"), "");
    const std::string release = Release(ReleaseId(99, 1), "港の灯", "青木 遥", "x", 3, first);
    WriteFileBytes(database.File("search/queries.json"), "{\"barcode:" + first + " AND format:CD\": \"one\"}");
    WriteFileBytes(database.File("search/one.json"), "{\"count\":1,\"offset\":0,\"releases\":[" + release + "]}");
    WriteFileBytes(database.File("release/" + ReleaseId(99, 1) + ".json"), release);
    CTestMbServer mb(database.Path());
    WriteCddbConfig(home, LoopbackUrl(FreeLoopbackPort()), mb.Url());
    CRUNODoc doc;
    CRUNOArtist* shelf = AddArtist(doc.GetRoot(), "Shelf");
    CRUNOSettings settings;
    settings.SetDrive(QString());
    settings.SetLookupOrder({{u"cdtext"_s, true}, {u"mb"_s, true}, {u"cddb"_s, false}});
    CTestClock clock;
    RUNORequestSpacing spacing;
    auto control = std::make_unique<CRUNOCddbControl>();
    control->SetClock(&clock, &spacing);
    CRUNOTakeInDlg dlg(&doc, &settings, shelf);
    dlg.SetCddbControl(std::move(control));
    dlg.show();
    QVERIFY(!dlg.findChild<QCheckBox*>(u"ejectCheck"_s)->isEnabled());
    Scan(dlg, first);
    Scan(dlg, second);
    // Each barcode is a disc of its own, kept apart in the sidecar.
    QCOMPARE(shelf->GetDiscCount(), std::size_t{2});
    QTRY_VERIFY(dlg.GetTaken()[1].state != State::looking);
    QTRY_VERIFY(dlg.GetTaken()[0].state != State::looking);
    int n = 0;
    for (const CRUNODisc* disc : shelf->Discs()) {
      QVERIFY(disc->GetToc().empty());
      const CRUNOSidecar::Entry* facts = doc.GetSidecar().Find(disc->GetMediaId(), disc->GetToc());
      QVERIFY(facts);
      QCOMPARE(facts->barcode, n++ == 0 ? first : second);
    }
    // The known one is filled, its tracks made from the release; the other waits for the fill.
    QCOMPARE(dlg.GetTaken()[0].state, State::filled);
    const CRUNODisc* filled = dlg.GetTaken()[0].disc;
    QCOMPARE(RUNOExact::Text(*filled, CRUNODisc::kTitle), std::string("港の灯"));
    QCOMPARE(filled->GetTrackCount(), std::size_t{3});
    QCOMPARE(RUNOExact::Text(*filled->GetTrackAt(2), CRUNOTrack::kTitle), std::string("港の灯 3"));
    QCOMPARE(doc.GetSidecar().Find(filled->GetMediaId(), "")->releaseId, ReleaseId(99, 1));
    QCOMPARE(dlg.GetTaken()[1].state, State::waiting);
    QVERIFY(dlg.GetTaken()[1].disc->GetTitle().empty());
    // A scanner's misread makes no disc.
    std::string wrong = first;
    wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
    Scan(dlg, wrong);
    QCOMPARE(shelf->GetDiscCount(), std::size_t{2});
    QVERIFY(dlg.findChild<QLabel*>(u"barcodeNote"_s)->text().contains(u"チェック数字"_s));
  }

  void aBarcodeDiscReadLaterKeepsItsBarcode() {
    // A disc taken in by its barcode alone; later its CD is in the drive and the disc dialog
    // reads it: it gets the CD's ids and tracks, the release fills it, and the barcode of its
    // case (which the release does not give) stays with it.
    CTempDir images, database, home;
    const std::string sheet = WriteAudioImage(images, "disc", {9000, 12000, 15000});
    const RUNODiscRead read = RUNOReadDisc(sheet);
    QVERIFY(read.Ok());
    ::mkdir(database.File("release").c_str(), 0700);
    ::mkdir(database.File("search").c_str(), 0700);
    ::mkdir(database.File("fuzzy").c_str(), 0700);
    WriteFileBytes(database.File("behaviours"), "");
    WriteFileBytes(database.File("search/queries.json"), "{}");
    const std::string discId = read.info.mbDiscId;
    WriteFileBytes(
        database.File(discId + ".json"),
        "{\"id\":\"" + discId + "\",\"releases\":[" + Release(ReleaseId(7, 1), "Later", "Band", discId, 3, "") + "]}");
    CTestMbServer mb(database.Path());
    WriteCddbConfig(home, LoopbackUrl(FreeLoopbackPort()), mb.Url());
    CTestWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
    w.frame->GetSettings()->SetDrive(QString::fromStdString(sheet));
    w.frame->GetSettings()->SetLookupOrder({{u"cdtext"_s, true}, {u"mb"_s, true}, {u"cddb"_s, false}});
    CRUNOArtist* alpha = w.Artist(u"alpha"_s);
    const std::string code = Ean("490000000004");
    auto made = std::make_unique<CRUNODisc>();
    CRUNODisc* disc = made.get();
    made->SetMediaId(RUNOTakeInBarcodeMediaId(code));
    std::vector<std::unique_ptr<CRUNODisc>> discs;
    discs.push_back(std::move(made));
    w.doc.AppendRecords(alpha, {}, std::move(discs));
    CRUNOSidecar::Entry typed;
    typed.barcode = code;
    w.doc.SetDiscFacts(disc->GetMediaId(), "", typed);
    w.Select(u"alpha"_s);
    int row = 0;
    while (row < w.RowTitles().size() && w.Discs()->GetDisc(row) != disc) ++row;
    QVERIFY(row < w.RowTitles().size());
    w.SelectRows({row});
    CModalScript script;
    script.Then(IsNamed("discDlg"), [](QWidget* dialog) { dialog->findChild<QPushButton*>(u"fetchButton"_s)->click(); })
        .Then(
            [](QWidget* widget) {
              const auto* dialog = qobject_cast<CRUNODiscDlg*>(widget);
              const auto* title = dialog ? dialog->findChild<QLineEdit*>(u"titleEdit"_s) : nullptr;
              return dialog && !dialog->IsFetching() && title && !title->text().isEmpty();
            },
            [](QWidget* dialog) { dialog->findChild<QPushButton*>(u"okButton"_s)->click(); });
    script.Start();
    w.Run(w.Discs(), ID_EDIT_ITEM);
    QVERIFY(script.Done());
    QCOMPARE(disc->GetToc(), read.info.toc.Text());
    QVERIFY(!RUNOTakeInIsBarcodeMediaId(disc->GetMediaId()));
    QCOMPARE(disc->GetTrackCount(), std::size_t{3});
    QCOMPARE(RUNOExact::Text(*disc, CRUNODisc::kTitle), std::string("Later"));
    const CRUNOSidecar::Entry* facts = w.doc.GetSidecar().Find(disc->GetMediaId(), disc->GetToc());
    QVERIFY(facts);
    QCOMPARE(facts->barcode, code);
    QCOMPARE(facts->releaseId, ReleaseId(7, 1));
  }

  void theMenuOffersTheTreesArtist() {
    CTempDir home;
    WriteCddbConfig(home, LoopbackUrl(FreeLoopbackPort()));
    CTestWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
    w.frame->GetSettings()->SetDrive(QString());
    w.Select(u"Inner"_s);
    CRUNOArtist* inner = w.Artist(u"Inner"_s);
    const std::size_t before = inner->GetDiscCount();
    const std::string code = Ean("490000000003");
    CModalScript script;
    CRUNOArtist* offered = nullptr;
    QString shown;
    script.Then(IsNamed("takeInDlg"), [&](QWidget* widget) {
      auto* dlg = qobject_cast<CRUNOTakeInDlg*>(widget);
      offered = dlg->GetTargetArtist();
      shown = dlg->findChild<QComboBox*>(u"artistCombo"_s)->currentText().trimmed();
      Scan(*dlg, code);
      dlg->findChild<QPushButton*>(u"closeButton"_s)->click();
    });
    script.Start();
    w.Run(w.Pane(u"tree"_s), ID_FILE_TAKE_IN);
    QVERIFY(script.Done());
    QCOMPARE(offered, inner);
    QCOMPARE(shown, u"Inner"_s);
    QCOMPARE(inner->GetDiscCount(), before + 1);
    // One edit, named for what it did; undone, the disc goes.
    QCOMPARE(w.doc.GetUndoStack().GetUndoName(), std::string("ディスクの取り込み"));
    w.doc.Undo();
    QCOMPARE(w.Artist(u"Inner"_s)->GetDiscCount(), before);
  }
};

RUNO_GUI_TEST_MAIN(TestTakeIn)
#include "tst_takein.moc"
