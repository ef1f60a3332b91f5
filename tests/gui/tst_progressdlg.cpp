/*
 * Drives a modal progress dialog, its bouncing bar and the helper that runs a blocking call on a
 * worker thread, and checks how they work together. The bar tests call Step and the static drawing
 * functions directly, so they need no timer. The dialog tests hand a work function to SetTarget or
 * SetStartTarget and then call RunModal, which runs the event loop, calls the work and returns
 * once the dialog has closed. Inside the work, RunOffThread blocks its caller but keeps GUI events
 * flowing, so ticks, key presses and zero timers arrive while the worker waits. Signals to a
 * running worker go through a promise or an atomic; plain variables the worker writes are read
 * only after RunOffThread has returned.
 */
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "kit/cjxprogressbar.h"
#include "kit/runoffthread.h"
#include "lookup/gui/crunoprogressdlg.h"
#include "runoguitest.h"

using namespace Qt::StringLiterals;

namespace {

// Counts paint events of one widget.
class CPaintCounter final : public QObject {
 public:
  // The filter needs no removal: Qt drops a destroyed filter object from the widget it watched.
  explicit CPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int m_nPaints = 0;

 protected:
  // Passing the event on to the base class, which returns false, lets the widget still paint
  // itself; returning true here would swallow the paint being counted.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++m_nPaints;
    return QObject::eventFilter(watched, event);
  }
};

// Opens a latch once a bar has ticked `ticks` times after Arm: a worker blocked on it
// goes on only if the GUI thread kept ticking while it waited.
class CTickLatch final {
 public:
  // The connection lasts as long as the bar and captures this, so the latch must still exist
  // whenever the bar emits Stepped.
  CTickLatch(CJXProgressBar* bar, int ticks) : m_nNeeded(ticks) {
    QObject::connect(bar, &CJXProgressBar::Stepped, bar, [this] {
      // Ticks before Arm are not counted. The test for equality, not for "at least", fulfils the
      // promise once: later ticks go on counting, but a second set_value would throw.
      if (m_bArmed && ++m_nTicks == m_nNeeded) m_open.set_value();
    });
  }
  void Arm() { m_bArmed = true; }
  // On the worker: true once the ticks came, false after a bound that only a frozen GUI
  // thread reaches (it keeps a broken build from hanging).
  bool Wait() { return m_opened.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }
  int Ticks() const { return m_nTicks; }

 private:
  const int m_nNeeded;
  bool m_bArmed = false;
  int m_nTicks = 0;
  std::promise<void> m_open;
  // Members are initialised in declaration order, so this future must stay below the promise it is
  // taken from.
  std::future<void> m_opened = m_open.get_future();
};

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending. Slots build their own bar
// or dialog, so no state passes from one to the next through this class.
class TestProgressDlg final : public QObject {
  Q_OBJECT

 private slots:
  void tickTable_data();
  void tickTable();
  void bandEdges_data();
  void bandEdges();
  void paintsBandAndBackground();
  void gradient_data();
  void gradient();
  void captionTextAndNoCloseBox();
  void workStartsAfterOpening();
  void workStartedElsewhereRunsUntilFinish();
  void fixedSizeWithoutMinimiseOrMaximise();
  void centredOnItsOwnerAtEveryRun();
  void cancelButtonOnlyForWorkThatCanBeCancelled();
  void cancelButtonWheneverTheWorkCanBeCancelled();
  void finish_data();
  void finish();
  void barKeepsTickingDuringBlockingCall();
  void escapeCancels_data();
  void escapeCancels();
  void escapeBeforeTheWorkStartsSkipsIt();
  void cancelAllWorkReachesEveryDialog();
  void offThreadResultAndException();
  void secondBlockingCallIsRefused();
  void workExceptionClosesDialog();
};

// One full cycle of the bar, with step 3, band length 40 and range 0 to 100. The head moves first
// and the tail follows once the gap would exceed 40: tick 14 gives head 42 and tail 3. Tick 34
// would give 102 and is clamped to 100; tick 35 moves nothing and sets hold. The tail then needs
// 13 ticks from 63, since 63 + 39 = 102 is clamped to 100 at tick 48. Tick 49 turns round, and the
// leftward pass mirrors this until tick 97 matches tick 1.
void TestProgressDlg::tickTable_data() {
  QTest::addColumn<int>("ticks");
  QTest::addColumn<int>("head");
  QTest::addColumn<int>("tail");
  QTest::addColumn<int>("hold");
  QTest::addColumn<int>("direction");
  QTest::newRow("initial") << 0 << 0 << 0 << 0 << 0;
  QTest::newRow("band still growing") << 13 << 39 << 0 << 0 << 0;
  QTest::newRow("tail sets off") << 14 << 42 << 3 << 0 << 0;
  QTest::newRow("head at the end") << 34 << 100 << 63 << 0 << 0;
  QTest::newRow("pause tick") << 35 << 100 << 63 << 1 << 0;
  QTest::newRow("tail at the end") << 48 << 100 << 100 << 1 << 0;
  QTest::newRow("reversed") << 49 << 97 << 100 << 0 << 1;
  QTest::newRow("leftwards tail sets off") << 62 << 58 << 97 << 0 << 1;
  QTest::newRow("head at the left end") << 82 << 0 << 37 << 0 << 1;
  QTest::newRow("left pause tick") << 83 << 0 << 37 << 1 << 1;
  QTest::newRow("tail at the left end") << 96 << 0 << 0 << 1 << 1;
  QTest::newRow("reversed again") << 97 << 3 << 0 << 0 << 0;
}

void TestProgressDlg::tickTable() {
  QFETCH(int, ticks);
  QFETCH(int, head);
  QFETCH(int, tail);
  QFETCH(int, hold);
  QFETCH(int, direction);
  CJXProgressBar bar;
  // The expected rows are worked out from these three defaults, so a changed default fails here
  // first instead of showing up as wrong positions.
  QCOMPARE(bar.GetStep(), 3);
  QCOMPARE(bar.GetLength(), 40);
  QCOMPARE(bar.GetMax(), 100);
  for (int i = 0; i < ticks; ++i) bar.Step();
  QCOMPARE(bar.GetHead(), head);
  QCOMPARE(bar.GetTail(), tail);
  QCOMPARE(bar.GetHold(), hold);
  QCOMPARE(bar.GetDirection(), direction);
  // The head is always drawn in the first colour: rightwards at the band's right edge,
  // leftwards at its left edge.
  QVERIFY(bar.GetColor1() != bar.GetColor2());
  if (direction == 0) {
    QCOMPARE(bar.GetStartColor(), bar.GetColor2());
    QCOMPARE(bar.GetEndColor(), bar.GetColor1());
  } else {
    QCOMPARE(bar.GetStartColor(), bar.GetColor1());
    QCOMPARE(bar.GetEndColor(), bar.GetColor2());
  }
}

// Edges are pixel offsets, position * width / 100 rounded down: for 143 pixels, 10 gives 14.3, so
// 14, and 50 gives 71.5, so 71. Leftwards the head is the smaller position, yet the result is
// still ordered left, then right. Equal head and tail give an empty band.
void TestProgressDlg::bandEdges_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("head");
  QTest::addColumn<int>("tail");
  QTest::addColumn<int>("direction");
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("right");
  QTest::newRow("143 pixels rightwards") << 143 << 50 << 10 << 0 << 14 << 71;
  QTest::newRow("143 pixels leftwards") << 143 << 10 << 50 << 1 << 14 << 71;
  QTest::newRow("empty band") << 143 << 0 << 0 << 0 << 0 << 0;
  QTest::newRow("full width") << 143 << 100 << 0 << 0 << 0 << 143;
}

void TestProgressDlg::bandEdges() {
  QFETCH(int, width);
  QFETCH(int, head);
  QFETCH(int, tail);
  QFETCH(int, direction);
  QFETCH(int, left);
  QFETCH(int, right);
  const auto [nLeft, nRight] = CJXProgressBar::BandEdges(width, head, tail, 100, direction);
  QCOMPARE(nLeft, left);
  QCOMPARE(nRight, right);
}

void TestProgressDlg::paintsBandAndBackground() {
  CJXProgressBar bar;
  // The frame is added on both sides so that the drawable width is exactly 143, whatever frame the
  // style draws.
  const int nFrame = bar.frameWidth();
  bar.resize(143 + 2 * nFrame, 9 + 2 * nFrame);
  QCOMPARE(bar.contentsRect().width(), 143);
  // 20 ticks put the head at 20 * 3 = 60 and the tail at (20 - 13) * 3 = 21. The edges are then
  // 143 * 21 / 100 = 30 and 143 * 60 / 100 = 85, the right one exclusive.
  for (int i = 0; i < 20; ++i) bar.Step();  // head 60, tail 21: pixels 30 to 85
  QCOMPARE(bar.GetHead(), 60);
  QCOMPARE(bar.GetTail(), 21);
  const QImage image = bar.grab().toImage();
  // The middle one of the nine content rows, clear of the frame.
  const int y = nFrame + 4;
  const QRgb back = bar.GetBackColor().rgb();
  for (int x = 0; x < 143; ++x) {
    const QRgb pixel = image.pixel(nFrame + x, y);
    if (x < 30 || x >= 85)
      QVERIFY2(pixel == back, qPrintable(QStringLiteral("pixel %1 is not background").arg(x)));
    else
      QVERIFY2(pixel != back, qPrintable(QStringLiteral("pixel %1 is not band").arg(x)));
  }
  // Rightwards the band fades from the tail's colour on the left to the head's on the right.
  const auto distance = [](QColor a, QColor b) {
    // Sum of the channel differences. The checks below ask only which colour a pixel is nearer to,
    // because a gradient stops one level short of its end colour.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  // Pixels 30 and 84 are the first and the last of the band, since the right edge 85 is exclusive.
  const QColor left(image.pixel(nFrame + 30, y));
  const QColor right(image.pixel(nFrame + 84, y));
  QVERIFY(distance(left, bar.GetColor2()) < distance(left, bar.GetColor1()));
  QVERIFY(distance(right, bar.GetColor1()) < distance(right, bar.GetColor2()));
}

// The colour difference sets the number of levels, and level n starts at pixel n * width / levels,
// rounded down. With 3 levels on 7 pixels the starts are 0, 2 and 4, so the last level takes the
// three pixels left over. With 10 levels on 5 pixels two levels share each pixel and the later one
// shows, hence 1, 3, 5, 7, 9. The end colour itself is not reached: 0 to 10 ends at 9.
void TestProgressDlg::gradient_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<QColor>("start");
  QTest::addColumn<QColor>("end");
  QTest::addColumn<QList<int>>("reds");  // red level of each pixel, -1 for untouched
  const QColor black(0, 0, 0);
  QTest::newRow("equal colours paint nothing") << 4 << QColor(7, 8, 9) << QColor(7, 8, 9) << QList<int>{-1, -1, -1, -1};
  QTest::newRow("two pixels per level") << 20 << black << QColor(10, 0, 0)
                                        << QList<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9};
  QTest::newRow("narrower than the levels") << 5 << black << QColor(10, 0, 0) << QList<int>{1, 3, 5, 7, 9};
  QTest::newRow("falling levels") << 3 << QColor(3, 0, 0) << black << QList<int>{3, 2, 1};
  QTest::newRow("uneven steps") << 7 << black << QColor(3, 0, 0) << QList<int>{0, 0, 1, 1, 2, 2, 2};
}

void TestProgressDlg::gradient() {
  QFETCH(int, width);
  QFETCH(QColor, start);
  QFETCH(QColor, end);
  QFETCH(QList<int>, reds);
  // The image has a margin of one pixel round the target row, filled with this colour, so drawing
  // outside the rectangle is noticed. Its red is 1, which is also a valid level; the green of 200
  // is what tells an untouched pixel from a painted one.
  const QColor sentinel(1, 200, 2);
  QImage image(width + 2, 3, QImage::Format_RGB32);
  image.fill(sentinel);
  {
    // The braces end the painter before the pixels are read.
    QPainter painter(&image);
    CJXProgressBar::DrawGradient(painter, QRect(1, 1, width, 1), start, end);
  }
  QCOMPARE(QColor(image.pixel(0, 1)), sentinel);
  QCOMPARE(QColor(image.pixel(width + 1, 1)), sentinel);
  for (int x = 0; x < width; ++x) {
    QCOMPARE(QColor(image.pixel(x + 1, 0)), sentinel);
    QCOMPARE(QColor(image.pixel(x + 1, 2)), sentinel);
    const QColor pixel(image.pixel(x + 1, 1));
    if (reds[x] < 0) {
      QCOMPARE(pixel, sentinel);
    } else {
      QCOMPARE(pixel.red(), reds[x]);
      QCOMPARE(pixel.green(), 0);
    }
  }
}

void TestProgressDlg::captionTextAndNoCloseBox() {
  CRUNOProgressDlg dlg;
  QCOMPARE(dlg.windowTitle(), QString::fromUtf8("処理実行中"));
  auto* label = dlg.findChild<QLabel*>(QStringLiteral("messageLabel"));
  QVERIFY(label);
  QCOMPARE(label->text(), QString::fromUtf8("サーバとデータ通信処理を実行しています。\nしばらくお待ちください。"));
  QVERIFY(dlg.findChild<CJXProgressBar*>(QStringLiteral("progressBar")));
  // CustomizeWindowHint turns off the default title bar hints, so that leaving out the close box
  // and the system menu takes effect.
  QVERIFY(dlg.windowFlags().testFlag(Qt::CustomizeWindowHint));
  QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowSystemMenuHint));
}

void TestProgressDlg::workStartsAfterOpening() {
  QWidget target;
  CRUNOProgressDlg dlg;
  auto* bar = dlg.findChild<CJXProgressBar*>(QStringLiteral("progressBar"));
  QElapsedTimer clock;
  // The work records what it sees and the checks follow after RunModal, because a failed QVERIFY
  // returns only from the lambda it stands in. The start values -1 and false make the test fail if
  // the work never ran.
  qint64 nStartedMs = -1;
  bool bVisible = false;
  bool bTicking = false;
  dlg.SetTarget(&target, [&] {
    nStartedMs = clock.elapsed();
    bVisible = dlg.isVisible();
    bTicking = bar->IsTimerActive();
    dlg.Finish(1);
  });
  clock.start();
  // The result is Accepted although Finish was given 1: its argument does not become the dialog's
  // result.
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QVERIFY(bVisible);
  QVERIFY(bTicking);
  // The clock starts just before RunModal, so the work must begin at least 50 ms after the call,
  // with the dialog already visible and the bar's timer running.
  QVERIFY2(nStartedMs >= 50, qPrintable(QString::number(nStartedMs)));
  QVERIFY(!dlg.isVisible());
  QVERIFY(!bar->IsTimerActive());
}

void TestProgressDlg::workStartedElsewhereRunsUntilFinish() {
  // The work only starts; the dialog stays up, cancellable, until the work's end finishes it.
  QWidget target;
  CRUNOProgressDlg dlg;
  int started = 0, cancels = 0;
  bool workingAfterStart = false;
  dlg.SetStartTarget(
      &target, [&] { ++started; }, [&] { ++cancels; });
  // The zero timer is queued before RunModal and fires inside its event loop. QTRY_COMPARE then
  // keeps processing events until the start function has run, so IsWorking is read after that
  // function has returned.
  QTimer::singleShot(0, &dlg, [&] {
    QTRY_COMPARE(started, 1);
    workingAfterStart = dlg.IsWorking();
    QTest::keyClick(&dlg, Qt::Key_Escape);  // asks the work to stop; the dialog stays
    QVERIFY(dlg.isVisible());
    QTimer::singleShot(20, &dlg, [&] { dlg.Finish(0); });  // the work's end
  });
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QVERIFY(workingAfterStart);
  QCOMPARE(cancels, 1);
  QVERIFY(dlg.IsCancelled());
  QVERIFY(!dlg.IsWorking());
  // The next run starts its work again.
  dlg.SetStartTarget(
      &target, [&] { QTimer::singleShot(0, &dlg, [&] { dlg.Finish(0); }); }, [] {});
  // SetStartTarget must work again on the same dialog: this run ends through a queued Finish, and
  // the cancelled state of the run before has to be gone.
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QVERIFY(!dlg.IsCancelled());
}

void TestProgressDlg::fixedSizeWithoutMinimiseOrMaximise() {
  CRUNOProgressDlg dlg;
  const Qt::WindowFlags flags = dlg.windowFlags();
  QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
  QCOMPARE(dlg.size(), dlg.minimumSize());
  // A window manager that minimises it anyway gets it straight back.
  dlg.setWindowState(Qt::WindowMinimized);
  // QTRY_VERIFY runs the event loop while it polls, so the restore may come after setWindowState
  // has returned.
  QTRY_VERIFY(!dlg.windowState().testFlag(Qt::WindowMinimized));
  QVERIFY(dlg.isVisible());
}

void TestProgressDlg::centredOnItsOwnerAtEveryRun() {
  QWidget owner;
  owner.setGeometry(100, 120, 640, 480);
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  CRUNOProgressDlg dlg(&owner);
  QList<QPoint> offsets;
  dlg.SetTarget(&owner, [&] {
    // Measured inside the work, when the dialog is on screen. Frame geometry is used for both
    // windows, so their title bars count too.
    offsets << dlg.frameGeometry().center() - owner.frameGeometry().center();
    dlg.Finish(0);
  });
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  // The target stays set from one run to the next, so one SetTarget call serves three runs. The
  // second repeats the position, and the third follows the owner to its new place.
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  owner.move(260, 180);
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QCOMPARE(offsets.size(), 3);
  // A Manhattan length of up to 2 pixels is accepted: an offset of 1,1 passes and 2,1 fails.
  for (const QPoint& offset : offsets)
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
}

void TestProgressDlg::cancelButtonOnlyForWorkThatCanBeCancelled() {
  QWidget target;
  CRUNOProgressDlg dlg;
  auto* cancel = dlg.findChild<QPushButton*>(u"cancelButton"_s);
  QVERIFY(cancel);
  // Starts as true, so the check fails both when the button shows and when the work never ran.
  bool shownWithout = true;
  dlg.SetTarget(&target, [&] {
    shownWithout = cancel->isVisible();
    dlg.Finish(0);
  });
  dlg.RunModal();
  QVERIFY(!shownWithout);
  // Asked for, it cancels the running work as Esc does.
  dlg.SetCancelButton(true);
  bool cancelled = false;
  dlg.SetTarget(
      &target,
      [&] {
        QVERIFY(cancel->isVisible());
        // click() calls the cancel function before it returns, so the flag can be checked on the
        // next line without running the event loop.
        cancel->click();
        QVERIFY(cancelled);
        dlg.Finish(0);
      },
      [&] { cancelled = true; });
  dlg.RunModal();
  QVERIFY(dlg.IsCancelled());
}

// Work that can be cancelled has the Cancel button without being asked: a click cancels as
// Esc does, once (the button is then disabled), and the next run has it enabled again.
void TestProgressDlg::cancelButtonWheneverTheWorkCanBeCancelled() {
  QWidget target;
  CRUNOProgressDlg dlg;
  auto* cancel = dlg.findChild<QPushButton*>(u"cancelButton"_s);
  QVERIFY(cancel);
  QCOMPARE(cancel->text(), u"キャンセル"_s);
  for (int run = 0; run < 2; ++run) {
    int cancels = 0;
    bool shown = false, enabledBefore = false, enabledAfter = true;
    dlg.SetTarget(
        &target,
        [&] {
          shown = cancel->isVisible();
          enabledBefore = cancel->isEnabled();
          // The first click cancels and disables the button, so the second one reaches a disabled
          // button and the count stays at 1. Doing this in two runs shows that the next run
          // enables the button again.
          QTest::mouseClick(cancel, Qt::LeftButton);
          enabledAfter = cancel->isEnabled();
          QTest::mouseClick(cancel, Qt::LeftButton);
          dlg.Finish(0);
        },
        [&] { ++cancels; });
    dlg.RunModal();
    QVERIFY(shown);
    QVERIFY(enabledBefore);
    QVERIFY(!enabledAfter);
    QCOMPARE(cancels, 1);
    QVERIFY(dlg.IsCancelled());
  }
  // Hidden on request, cancel function or not.
  dlg.SetCancelButton(false);
  bool shown = true;
  dlg.SetTarget(
      &target,
      [&] {
        shown = cancel->isVisible();
        dlg.Finish(0);
      },
      [] {});
  dlg.RunModal();
  QVERIFY(!shown);
}

// Only the argument 1 moves the focus to the bar and repaints it at once; 0 and 2 do neither.
void TestProgressDlg::finish_data() {
  QTest::addColumn<int>("argument");
  QTest::addColumn<bool>("focusAndRepaint");
  QTest::newRow("1") << 1 << true;
  QTest::newRow("0") << 0 << false;
  QTest::newRow("2") << 2 << false;
}

void TestProgressDlg::finish() {
  QFETCH(int, argument);
  QFETCH(bool, focusAndRepaint);
  QWidget target;
  CRUNOProgressDlg dlg;
  auto* bar = dlg.findChild<CJXProgressBar*>(QStringLiteral("progressBar"));
  CPaintCounter paints(bar);
  int nPaintsInFinish = -1;
  qint64 nShownMs = -1;
  bool bVisibleAfter = false;
  QElapsedTimer clock;
  dlg.SetTarget(&target, [&] {
    QCOMPARE(dlg.focusWidget(), nullptr);
    // The count is taken right before Finish and again right after it, so only paints made during
    // the call are counted, not those the event loop delivers later.
    const int nBefore = paints.m_nPaints;
    clock.start();
    dlg.Finish(argument);
    nPaintsInFinish = paints.m_nPaints - nBefore;
    // Finish does not hold the GUI thread: the dialog is still up when it returns.
    bVisibleAfter = dlg.isVisible();
  });
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  // The clock was started just before Finish and is read once RunModal has returned, so it covers
  // the time the finished dialog stays up, which must be at least 50 ms.
  nShownMs = clock.elapsed();
  QVERIFY(bVisibleAfter);
  QVERIFY(!dlg.isVisible());
  // The last picture stays its full time.
  QVERIFY2(nShownMs >= 50, qPrintable(QString::number(nShownMs)));
  if (focusAndRepaint) {
    // The cast gives both sides of QCOMPARE the same pointer type.
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(bar));
    QVERIFY(nPaintsInFinish > 0);
  } else {
    QCOMPARE(dlg.focusWidget(), nullptr);
    QCOMPARE(nPaintsInFinish, 0);
  }
  QVERIFY(target.isEnabled());
}

void TestProgressDlg::barKeepsTickingDuringBlockingCall() {
  // The worker blocks until the bar has ticked 20 times, so the call ends only if the GUI
  // thread ticks and repaints while it waits. How evenly it ticks is the benchmark's
  // business (bench_gui_progress).
  QWidget target;
  CRUNOProgressDlg dlg;
  auto* bar = dlg.findChild<CJXProgressBar*>(QStringLiteral("progressBar"));
  CTickLatch latch(bar, 20);
  CPaintCounter paints(bar);
  bool bReleased = false;
  int nResult = 0;
  int nPaints = 0;
  dlg.SetTarget(&target, [&] {
    const int nBefore = paints.m_nPaints;
    // Armed just before the blocking call, so ticks from the opening of the dialog do not count
    // towards the 20.
    latch.Arm();
    // RunOffThread hands back what the function returned on the worker, here 42, and the plain
    // variable bReleased can be read once it has returned.
    nResult = RunOffThread([&] {
      bReleased = latch.Wait();
      return 42;
    });
    nPaints = paints.m_nPaints - nBefore;
    dlg.Finish(1);
  });
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QVERIFY(bReleased);
  QCOMPARE(nResult, 42);
  // More than 20 is allowed, because the bar may tick again between the opening of the latch and
  // the end of the run.
  QVERIFY2(latch.Ticks() >= 20, qPrintable(QString::number(latch.Ticks())));
  QVERIFY(nPaints > 0);
}

void TestProgressDlg::escapeCancels_data() {
  QTest::addColumn<bool>("closeBox");
  QTest::newRow("Esc") << false;
  QTest::newRow("close request") << true;
}

void TestProgressDlg::escapeCancels() {
  // The work blocks on the worker until it is cancelled; the dialog closes when it returns.
  QFETCH(bool, closeBox);
  QWidget target;
  CRUNOProgressDlg dlg;
  std::promise<void> cancelled;
  // The future is taken on the GUI thread before the run; the worker then only waits on it, and
  // the cancel function fulfils the promise from the GUI thread.
  std::future<void> cancelSeen = cancelled.get_future();
  int nCancels = 0;
  bool bEndedByCancel = false;
  bool bVisibleAfterRequest = false;
  dlg.SetTarget(
      &target,
      [&] {
        // Queued from within the work, so it fires in the event loop that RunOffThread runs while
        // the worker is blocked. Both requests are therefore made while the work is under way.
        QTimer::singleShot(0, &dlg, [&] {
          for (int i = 0; i < 2; ++i) {  // a second request changes nothing
            if (closeBox)
              dlg.close();
            else
              QTest::keyClick(&dlg, Qt::Key_Escape);
          }
          bVisibleAfterRequest = dlg.isVisible();
        });
        // The wait ends with "ready" on a cancel and with a timeout after 20 seconds otherwise, so
        // bEndedByCancel tells the two apart. The work does not call Finish: the return of the
        // cancelled work is enough to close the dialog with Accepted.
        RunOffThread(
            [&] { bEndedByCancel = cancelSeen.wait_for(std::chrono::seconds(20)) == std::future_status::ready; });
      },
      [&] {
        ++nCancels;
        // Setting the promise twice would throw, so the cancel function must run once however many
        // requests come.
        cancelled.set_value();
      });
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QVERIFY(bEndedByCancel);
  QCOMPARE(nCancels, 1);
  QVERIFY(bVisibleAfterRequest);  // up until the work has returned
  QVERIFY(dlg.IsCancelled());
  QVERIFY(!dlg.isVisible());
}

void TestProgressDlg::escapeBeforeTheWorkStartsSkipsIt() {
  QWidget target;
  CRUNOProgressDlg dlg;
  bool bRan = false;
  int nCancels = 0;
  dlg.SetTarget(
      &target, [&] { bRan = true; }, [&] { ++nCancels; });
  // The zero timer fires as soon as RunModal's loop starts, well before the work, which waits at
  // least 50 ms. The run then ends as Rejected, unlike a cancel during the work, which ends as
  // Accepted.
  QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
  QCOMPARE(dlg.RunModal(), int(QDialog::Rejected));
  QVERIFY(!bRan);
  QCOMPARE(nCancels, 0);  // there was nothing running to stop
  QVERIFY(dlg.IsCancelled());
  QVERIFY(!dlg.isVisible());
  // The next run starts afresh.
  dlg.SetTarget(&target, [&] {
    bRan = true;
    dlg.Finish(0);
  });
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QVERIFY(bRan);
  QVERIFY(!dlg.IsCancelled());
}

void TestProgressDlg::cancelAllWorkReachesEveryDialog() {
  QWidget target;
  CRUNOProgressDlg idle;
  CRUNOProgressDlg dlg(&target);
  // Atomic because the GUI thread sets it while the worker is reading it.
  std::atomic<bool> bCancelled = false;
  dlg.SetTarget(
      &target,
      [&] {
        // CancelAllWork is static and is given no dialog. It has to find the running one by
        // itself, and the worker leaves its loop only when that dialog's cancel function has set
        // the flag.
        QTimer::singleShot(0, &dlg, [] { CRUNOProgressDlg::CancelAllWork(); });
        RunOffThread([&] {
          while (!bCancelled) std::this_thread::yield();
        });
      },
      [&] { bCancelled = true; });
  QCOMPARE(dlg.RunModal(), int(QDialog::Accepted));
  QVERIFY(dlg.IsCancelled());
  // A dialog without running work is not marked as cancelled.
  QVERIFY(!idle.IsCancelled());
}

// RunOffThread also works without a dialog: the function runs on another thread, and its result
// comes back by value.
void TestProgressDlg::offThreadResultAndException() {
  const std::thread::id gui = std::this_thread::get_id();
  std::thread::id worker;
  const QString text = RunOffThread([&] {
    worker = std::this_thread::get_id();
    return QStringLiteral("done");
  });
  QCOMPARE(text, QStringLiteral("done"));
  QVERIFY(worker != gui);
  QVERIFY(!IsOffThreadBusy());

  bool bCaught = false;
  try {
    // An exception thrown on the worker is thrown again in the caller with its type kept, so the
    // catch for runtime_error matches. The busy state must be cleared on this path too, or later
    // calls would be refused.
    RunOffThread([] { throw std::runtime_error("server down"); });
  } catch (const std::runtime_error& error) {
    // Wrapping the text in a QByteArray compares the characters, not the two pointers.
    bCaught = QByteArray(error.what()) == "server down";
  }
  QVERIFY(bCaught);
  QVERIFY(!IsOffThreadBusy());
}

void TestProgressDlg::secondBlockingCallIsRefused() {
  std::atomic<bool> bRelease = false;
  bool bRefused = false;
  bool bBusySeen = false;
  bool bSecondRan = false;
  // From inside the nested loop of the first call, as a second press of the fetch button would.
  QTimer::singleShot(0, this, [&] {
    // This runs on the GUI thread while the first call is still waiting. The second call throws
    // CRUNOOffThreadBusy without running its function, and the flag set afterwards lets the first
    // worker end.
    bBusySeen = IsOffThreadBusy();
    try {
      RunOffThread([&] { bSecondRan = true; });
    } catch (const CRUNOOffThreadBusy&) {
      bRefused = true;
    }
    bRelease = true;
  });
  RunOffThread([&] {
    while (!bRelease) std::this_thread::yield();
  });
  QVERIFY(bBusySeen);
  QVERIFY(bRefused);
  QVERIFY(!bSecondRan);
  QVERIFY(!IsOffThreadBusy());
}

void TestProgressDlg::workExceptionClosesDialog() {
  QWidget target;
  CRUNOProgressDlg dlg;
  bool bEscapeIgnored = false;
  dlg.SetTarget(&target, [&] {
    // Without a cancel function the dialog is closed only by the end of the work, not by Esc.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    bEscapeIgnored = dlg.isVisible();
    // The exception passes from the worker through RunOffThread and the work function out of
    // RunModal to the caller. The dialog has to be closed on the way, although Finish was never
    // called.
    RunOffThread([] { throw std::runtime_error("no disc"); });
  });
  bool bCaught = false;
  try {
    dlg.RunModal();
  } catch (const std::runtime_error& error) {
    bCaught = QByteArray(error.what()) == "no disc";
  }
  QVERIFY(bCaught);
  QVERIFY(bEscapeIgnored);
  QVERIFY(!dlg.isVisible());
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file: it brings
// in the generated meta-object code, without which the test would not link.
RUNO_GUI_TEST_MAIN(TestProgressDlg)
#include "tst_progressdlg.moc"
