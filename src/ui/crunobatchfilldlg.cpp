/*
 * Fills the catalogue's empty discs from the lookup sources, one disc at a time, in a dialog.
 * Start gathers the targets into a queue, and Next hands one step to the session, whose worker
 * writes to a shared outcome; Done takes that outcome back, changes the catalogue and calls Next
 * again until nothing is left. Discs with several or only near candidates go to a review list, and
 * a choice made there is queued as a step of its own, ahead of the remaining discs. The fills form
 * one edit of the document, which stays open until the dialog closes.
 */
#include "ui/crunobatchfilldlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/crunolookupsources.h"
#include "lookup/gui/crunocddbchoosedlg.h"
#include "settings/crunosettings.h"
#include "ui/crunodisccolumns.h"
#include "ui/crunolookupsetup.h"

namespace {

// The review list's columns.
enum Column { colArtist, colNumber, colAskedBy, colCandidates, colState, colCount };

// A review row's state, kept in the row beside its entry's index.
enum class RowState { waiting, later, skipped, taking, filled, failed };
// Both roles are stored on column 0 of a row, whichever column shows the matching text, so reads
// and writes must use that column.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1;

// The switch has no default, so a compiler can warn when a state is added without a text; the
// return after it serves values outside the enum.
QString StateText(RowState state) {
  switch (state) {
    case RowState::waiting:
      return QString::fromUtf8("選択待ち");
    case RowState::later:
      return QString::fromUtf8("あとで");
    case RowState::skipped:
      return QString::fromUtf8("スキップ");
    case RowState::taking:
      return QString::fromUtf8("取得中…");
    case RowState::filled:
      return QString::fromUtf8("取得済み");
    case RowState::failed:
      return QString::fromUtf8("失敗");
  }
  return {};
}

// A row with no stored state reads as 0, which is waiting, the first enumerator. Putting another
// state first would change that.
RowState StateOf(const QTreeWidgetItem* item) { return static_cast<RowState>(item->data(0, kStateRole).toInt()); }

// The role holds the state that the code decides by, and the text is only its display, so both are
// changed together here. An empty reason also clears the tooltip of an earlier failure.
void SetState(QTreeWidgetItem* item, RowState state, const QString& why = {}) {
  item->setData(0, kStateRole, static_cast<int>(state));
  item->setText(colState, why.isEmpty() ? StateText(state) : StateText(state) + QStringLiteral(": ") + why);
  item->setToolTip(colState, why);
}

// What the disc was asked by, as the review list shows it.
QString AskedBy(const RUNOBatchDisc& job) {
  // The two-argument arg() replaces both places in one pass, so a title that itself contains "%2"
  // is shown as it is.
  if (job.byTitle)
    return QString::fromUtf8("「%1」 %2")
        .arg(QString::fromStdString(job.search.title), QString::fromStdString(job.search.artist));
  if (!job.search.barcode.empty()) return QString::fromUtf8("バーコード ") + QString::fromStdString(job.search.barcode);
  // A table of contents that cannot be parsed must not keep the disc out of the list, so the error
  // is caught here and the row names the kind of search without a track count.
  try {
    return QString::fromUtf8("目次 %1 曲").arg(CRUNOCddbToc::Parse(job.toc).GetTrackCount());
  } catch (const CComError&) {
    return QString::fromUtf8("目次");
  }
}

// A candidate as the list names it: "artist / title", or the title alone when it has no artist
// (as the choice dialog leaves its artist column empty), or the artist alone without a title.
QString CandidateName(const CRUNOCddbDisc& c) {
  // With both names empty this returns the empty title, so the result can be an empty string.
  if (c.m_strArtist.empty()) return QString::fromStdString(c.m_strTitle);
  if (c.m_strTitle.empty()) return QString::fromStdString(c.m_strArtist);
  return QString::fromStdString(c.m_strArtist + " / " + c.m_strTitle);
}

// Every candidate on a line of its own: artist / title (year, country, label).
QString CandidatesTip(const std::vector<CRUNOCddbDiscPtr>& candidates) {
  // Empty facts are left out together with their commas: year 1999, no country, label X and number
  // Y-1 give "A / B (1999, X, Y-1)". With no facts at all the parentheses go too.
  QStringList lines;
  for (const CRUNOCddbDiscPtr& c : candidates) {
    QStringList facts;
    for (const std::string* fact : {&c->m_strYear, &c->m_strCountry, &c->m_strLabel, &c->m_strCatalogNumber})
      if (!fact->empty()) facts.push_back(QString::fromStdString(*fact));
    QString line = CandidateName(*c);
    if (!facts.isEmpty()) line += QStringLiteral(" (") + facts.join(QStringLiteral(", ")) + QStringLiteral(")");
    lines.push_back(line);
  }
  return lines.join(QLatin1Char('\n'));
}

// Whether a review row is one the user still has to decide.
bool Open(RowState state) { return state == RowState::waiting || state == RowState::later; }

}  // namespace

// Messages go to the document's reporter when it has one and otherwise to the dialog's own box;
// the cast gives both arms of the conditional one type. The widgets are all made before the
// closing UpdateButtons call, which touches every button.
CRUNOBatchFillDlg::CRUNOBatchFillDlg(QWidget* parent, CRUNODoc& doc, const CRUNOSettings* settings)
    : QDialog(parent),
      m_doc(doc),
      m_pSettings(settings),
      m_box(this),
      m_reporter(doc.GetReporter() ? *doc.GetReporter() : static_cast<IRUNOReporter&>(m_box)),
      m_session(this, m_reporter) {
  setObjectName(QStringLiteral("batchFillDlg"));
  setWindowTitle(QString::fromUtf8("未入力のディスクを一括取得"));

  m_pScope = new QLabel(this);
  m_pScope->setObjectName(QStringLiteral("scopeLabel"));
  m_pByTitle = new QCheckBox(
      QString::fromUtf8(
          "目次もバーコードもなく、タイトルとアーチストだけのディスクも検索する(&T) (候補は必ず確認します)"),
      this);
  m_pByTitle->setObjectName(QStringLiteral("byTitleCheck"));
  connect(m_pByTitle, &QCheckBox::toggled, this, [this] { ShowScope(); });
  m_pProgress = new QProgressBar(this);
  m_pProgress->setObjectName(QStringLiteral("progress"));
  // A range of 0 to 0 would make Qt show a moving busy bar, so the idle bar gets a range of one
  // with nothing done.
  m_pProgress->setRange(0, 1);
  m_pProgress->setValue(0);
  m_pCounts = new QLabel(this);
  m_pCounts->setObjectName(QStringLiteral("countsLabel"));
  m_pStatus = new QLabel(this);
  m_pStatus->setObjectName(QStringLiteral("statusLabel"));
  m_pStatus->setWordWrap(true);

  m_pReview = new QTreeWidget(this);
  m_pReview->setObjectName(QStringLiteral("reviewList"));
  m_pReview->setRootIsDecorated(false);
  m_pReview->setUniformRowHeights(true);
  m_pReview->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pReview->setHeaderLabels({QString::fromUtf8("アーチスト"), QString::fromUtf8("No."),
                              QString::fromUtf8("検索した内容"), QString::fromUtf8("候補"), QString::fromUtf8("状態")});
  m_pReview->header()->setStretchLastSection(true);
  m_pReview->setColumnWidth(colArtist, 150);
  m_pReview->setColumnWidth(colNumber, 45);
  m_pReview->setColumnWidth(colAskedBy, 170);
  m_pReview->setColumnWidth(colCandidates, 360);
  connect(m_pReview, &QTreeWidget::itemDoubleClicked, this, [this] { OnPick(); });
  connect(m_pReview, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });

  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them, perhaps starting or skipping by accident.
    b->setAutoDefault(false);
    return b;
  };
  m_pStart = button("開始(&S)", "startButton");
  m_pCancel = button("中止(&A)", "cancelButton");
  m_pPick = button("候補から選ぶ(&P)...", "pickButton");
  m_pSkip = button("スキップ(&K)", "skipButton");
  m_pLater = button("あとで(&L)", "laterButton");
  m_pClose = button("閉じる", "closeButton");
  connect(m_pStart, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_pPick, &QPushButton::clicked, this, [this] { OnPick(); });
  connect(m_pSkip, &QPushButton::clicked, this, [this] { OnSkip(); });
  connect(m_pLater, &QPushButton::clicked, this, [this] { OnLater(); });
  connect(m_pClose, &QPushButton::clicked, this, [this] { reject(); });

  auto* runRow = new QHBoxLayout;
  runRow->addWidget(m_pProgress, 1);
  runRow->addWidget(m_pStart);
  runRow->addWidget(m_pCancel);
  auto* reviewButtons = new QHBoxLayout;
  reviewButtons->addWidget(m_pPick);
  reviewButtons->addWidget(m_pSkip);
  reviewButtons->addWidget(m_pLater);
  reviewButtons->addStretch(1);
  reviewButtons->addWidget(m_pClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pScope);
  layout->addWidget(m_pByTitle);
  layout->addLayout(runRow);
  layout->addWidget(m_pCounts);
  layout->addWidget(m_pStatus);
  auto* reviewTitle = new QLabel(QString::fromUtf8("確認が必要なディスク (候補が複数、または近いものだけ):"), this);
  layout->addWidget(reviewTitle);
  layout->addWidget(m_pReview, 1);
  layout->addLayout(reviewButtons);
  resize(860, 520);

  m_session.SetProgress(this);
  ShowCounts();
  UpdateButtons();
}

// The order matters: the closed flag makes Done drop a late result, then the worker is called off
// and waited for, since it uses the control and the session. Only then is the control parted from
// the session it points to. The edit is closed here as well for a dialog destroyed without
// reject().
CRUNOBatchFillDlg::~CRUNOBatchFillDlg() {
  m_bClosed = true;
  m_session.Cancel();
  m_session.Wait();
  if (m_pControl) {
    m_pControl->SetUI(nullptr);
    m_pControl->SetRunner(nullptr);
  }
  CloseEdit();
}

void CRUNOBatchFillDlg::SetScope(Scope scope) {
  m_scope = std::move(scope);
  ShowScope();
}

// Targets() is worked out anew on each call, so this must run again whenever the scope, the title
// option or a row's state changes what a start would ask.
void CRUNOBatchFillDlg::ShowScope() {
  // The discs a start asks now, and beside them the empty discs that a start does not ask
  // again: those waiting in the review list, and those skipped there.
  int open = 0, skipped = 0;
  for (int i = 0; i < m_pReview->topLevelItemCount(); ++i) {
    const RowState state = StateOf(m_pReview->topLevelItem(i));
    if (Open(state) || state == RowState::taking) ++open;
    if (state == RowState::skipped) ++skipped;
  }
  // Parts that are zero are left out. With 6 targets, 2 rows open or being taken and 1 skipped,
  // the text reads " (取得するもの 6 枚、一覧で確認待ち 2 枚、スキップ 1 枚)".
  QString count = QString::fromUtf8(" (取得するもの %1 枚").arg(Targets().size());
  if (open > 0) count += QString::fromUtf8("、一覧で確認待ち %1 枚").arg(open);
  if (skipped > 0) count += QString::fromUtf8("、スキップ %1 枚").arg(skipped);
  count += QLatin1Char(')');
  if (!m_scope.discs.empty())
    m_pScope->setText(QString::fromUtf8("選択した %1 枚のディスクのうち未入力のもの").arg(m_scope.discs.size()) +
                      count);
  else if (m_scope.artist)
    m_pScope->setText(QString::fromUtf8("「%1」以下の未入力のディスク")
                          .arg(QString::fromStdString(RUNOExact::Name(*m_scope.artist))) +
                      count);
  else
    m_pScope->setText(QString::fromUtf8("ディスクが選ばれていません。"));
}

// Selected discs take precedence over the artist, and with neither the list is empty. The discs
// are judged afresh each time, so one that was filled since the last call can drop out.
std::vector<RUNOBatchDisc> CRUNOBatchFillDlg::Targets() const {
  std::vector<RUNOBatchDisc> out;
  const bool byTitle = m_pByTitle->isChecked();
  if (!m_scope.discs.empty()) {
    for (CRUNODisc* disc : m_scope.discs) {
      std::optional<RUNOBatchDisc> job = RUNOBatchFill::Consider(*disc, m_doc.GetSidecar(), byTitle);
      if (!job) continue;
      // IndexOfDisc counts from zero and the number shown counts from one, so the owner's first
      // disc becomes 1. A disc without an owner keeps the number that Consider gave it.
      if (CRUNOArtist* owner = disc->GetParent()) job->number = static_cast<int>(owner->IndexOfDisc(disc)) + 1;
      out.push_back(std::move(*job));
    }
  } else if (m_scope.artist) {
    RUNOBatchFill::Collect(*m_scope.artist, std::string(), m_doc.GetSidecar(), byTitle, out);
  }
  // The artist's path as the disc table's path column and the search name it: from below
  // the root ("CD" for a disc of the root itself).
  for (RUNOBatchDisc& job : out) job.path = RUNODiscColumns::ArtistPath(*job.disc);
  // A disc waiting in the review list is not asked again.
  std::set<const CRUNODisc*> waiting;
  // Every entry of the review list counts here whatever its row's state, so a skipped disc is held
  // back as well as an undecided one.
  for (const Waiting& w : m_waiting) waiting.insert(w.job.disc);
  std::erase_if(out, [&](const RUNOBatchDisc& job) { return waiting.count(job.disc) != 0; });
  return out;
}

// Makes the control on first need and keeps it for later runs and picks. It becomes a member only
// after the whole setup has succeeded, so a failure leaves nothing behind and the next call tries
// again from the start.
bool CRUNOBatchFillDlg::SetUpControl() {
  if (m_pControl) return true;
  try {
    // The sources in the user's order, as the disc dialog asks them; a source that reads the
    // disc itself has no disc to read here and is left out.
    auto control = std::make_unique<CRUNOCddbControl>();
    RUNOLookupSetup::SetUp(*control, m_pSettings, false);
    control->SetUI(&m_session);
    control->SetRunner(&m_session);
    RUNOWaitForCddb(*control);
    m_pControl = std::move(control);
    m_session.SetControl(m_pControl.get());
    return true;
  } catch (const CComError& e) {
    CRUNOErrorReporter(&m_reporter).ShowComError(e);
    return false;
  }
}

void CRUNOBatchFillDlg::OnStart() { Start(); }

bool CRUNOBatchFillDlg::Start() {
  // Two tests are needed: a run can be between two steps, and the session can be busy with a
  // picked candidate while no run is on.
  if (m_bRunning || m_session.IsRunning()) return false;
  std::vector<RUNOBatchDisc> targets = Targets();
  if (targets.empty()) {
    m_pStatus->setText(QString::fromUtf8("取得するディスクはありません。"));
    return false;
  }
  // The control comes before any counter or queue is touched, so when the setup fails the state of
  // the last run is still there.
  if (!SetUpControl()) return false;
  // This replaces whatever a cancelled run left in the queue. Those discs were looked at again by
  // Targets() and are back in the new list if they still qualify.
  m_pending.assign(std::make_move_iterator(targets.begin()), std::make_move_iterator(targets.end()));
  m_counts = Counts();
  for (const Waiting& w : m_waiting) {
    // The entry's position in m_waiting is also its row number, because AddToReview appends to
    // both in the same order. Sorting the list or removing rows would break this. Undecided rows
    // of earlier runs stay in the ambiguous count this way, while the other counts start from
    // zero.
    const QTreeWidgetItem* item = m_pReview->topLevelItem(static_cast<int>(&w - m_waiting.data()));
    if (item && Open(StateOf(item))) ++m_counts.ambiguous;
  }
  m_counts.left = static_cast<int>(m_pending.size());
  m_nDone = 0;
  m_pProgress->setRange(0, m_counts.left);
  m_pProgress->setValue(0);
  m_bCancelled = false;
  // Must be set before Next(), which takes discs from the queue only while a run is on and would
  // otherwise do nothing.
  m_bRunning = true;
  m_clock.start();
  m_pStatus->setText(QString::fromUtf8("取得しています…"));
  ShowCounts();
  UpdateButtons();
  Next();
  return true;
}

// Starts at most one step. It returns at once while the session is busy, because Done calls it
// again when that step ends, so callers may call it at any time after queueing work.
void CRUNOBatchFillDlg::Next() {
  if (m_session.IsRunning() || m_bClosed) return;
  Step step;
  // Picks go first so that the user's choice does not wait behind the whole queue. They depend on
  // neither run flag, so they are also served after a cancel or with no run on.
  if (!m_picks.empty()) {
    step = std::move(m_picks.front());
    m_picks.pop_front();
  } else if (m_bRunning && !m_bCancelled && !m_pending.empty()) {
    step.work = Work::look;
    step.job = std::move(m_pending.front());
    m_pending.pop_front();
  } else {
    // Reached when the queue is empty or the run was cancelled; in both cases no step is under
    // way, so the run can be ended here.
    if (m_bRunning) EndRun();
    UpdateButtons();
    return;
  }
  // The worker fills a copy of the disc; the catalogue changes only here, on this thread.
  std::shared_ptr<const CRUNODisc> copy = RUNOBatchFill::Copy(*step.job.disc);
  // The outcome is shared by both lambdas: the worker writes it, Done reads it, and it lives until
  // the later of the two is gone. The job and the chosen candidate are captured as copies, so the
  // worker does not use the step that is moved into Done.
  auto outcome = std::make_shared<RUNOBatchOutcome>();
  CRUNOCddbControl* control = m_pControl.get();
  const RUNOBatchDisc job = step.job;
  const CRUNOCddbDiscPtr chosen = step.chosen;
  const Work work = step.work;
  m_session.Start(
      [control, job, chosen, work, copy, outcome] {
        *outcome = work == Work::look ? RUNOBatchFill::Look(*control, job, *copy)
                                      : RUNOBatchFill::Take(*control, job, *copy, *chosen);
      },
      [this, step, outcome]() mutable { Done(std::move(step), outcome); });
  UpdateButtons();
}

// Takes a step's result and then starts the next one. For looks, filled, ambiguous, not found or
// failed moves one disc out of the remaining count: after one filled and one ambiguous disc of
// three, two are done and one is left. A pick leaves those two numbers alone, as its disc was
// counted when it was looked at.
void CRUNOBatchFillDlg::Done(Step step, std::shared_ptr<RUNOBatchOutcome> outcome) {
  m_session.Wait();
  // A result that comes in after closing is dropped, even a filled one, because applying it would
  // open a new edit on a window that is finished.
  if (m_bClosed) return;
  RUNOBatchOutcome& out = *outcome;
  if (step.work == Work::look) {
    if (out.cancelled) {
      // Called off in the middle: the disc is as it was, and still to do.
      m_pending.push_front(std::move(step.job));
    } else {
      ++m_nDone;
      --m_counts.left;
      switch (out.result) {
        case RUNOBatchResult::filled:
          Apply(step.job, out);
          ++m_counts.filled;
          break;
        case RUNOBatchResult::ambiguous: {
          std::vector<std::pair<RUNOBatchDisc, std::vector<CRUNOCddbDiscPtr>>> one;
          one.emplace_back(step.job, std::move(out.candidates));
          AddToReview(std::move(one));
          ++m_counts.ambiguous;
          break;
        }
        case RUNOBatchResult::notFound:
          ++m_counts.notFound;
          break;
        case RUNOBatchResult::failed:
          ++m_counts.failed;
          m_pStatus->setText(QString::fromUtf8("%1 の %2 枚目: %3")
                                 .arg(QString::fromStdString(step.job.path))
                                 .arg(step.job.number)
                                 .arg(QString::fromStdString(out.error)));
          break;
      }
    }
    m_pProgress->setValue(m_nDone);
  } else if (step.item) {
    if (out.result == RUNOBatchResult::filled) {
      Apply(step.job, out);
      SetState(step.item, RowState::filled);
      // The disc moves from ambiguous to filled, so 3 filled and 2 ambiguous become 4 and 1.
      --m_counts.ambiguous;
      ++m_counts.filled;
      // The row was counted among those waiting for confirmation while it was being taken, so the
      // scope line has to be written again.
      ShowScope();
    } else if (out.cancelled) {
      // Called off: the disc waits for its choice again.
      SetState(step.item, RowState::waiting);
    } else {
      SetState(step.item, RowState::failed, QString::fromStdString(out.error));
    }
  }
  ShowCounts();
  emit discDone();
  Next();
}

// Expects a filled outcome, whose disc is dereferenced without a test, and a job whose disc still
// exists in the catalogue, since the job holds only a pointer to it.
void CRUNOBatchFillDlg::Apply(const RUNOBatchDisc& job, RUNOBatchOutcome& outcome) {
  // The window's fills are one edit, opened with the first of them.
  if (!m_bEditOpen) {
    m_doc.BeginEdit("一括取得");
    m_bEditOpen = true;
  }
  // The old contents must be copied before CopyFrom overwrites them. The document receives that
  // copy with the change, and is told of none when the fill made no difference; the lookup facts
  // are stored either way.
  std::unique_ptr<CRUNODisc> before = RUNOBatchFill::Copy(*job.disc);
  job.disc->CopyFrom(*outcome.filled);
  if (!before->HasSameContents(*job.disc)) m_doc.ChangedDisc(job.disc, std::move(before));
  m_doc.SetDiscFacts(job.mediaId, job.toc, outcome.facts);
}

// The running flag goes down first because the calls after it read it: the counts then leave out
// the time estimate and the start button can be enabled. After a cancel the number of discs left
// stays on show.
void CRUNOBatchFillDlg::EndRun() {
  m_bRunning = false;
  ShowScope();
  m_pStatus->setText(m_bCancelled ? QString::fromUtf8("中止しました。取得済みのディスクはそのまま残ります。")
                                  : QString::fromUtf8("終わりました。"));
  ShowCounts();
  UpdateButtons();
  emit runEnded();
}

// May be called more than once: reject() and the destructor both do, and the flag lets only the
// first call end the edit.
void CRUNOBatchFillDlg::CloseEdit() {
  if (!m_bEditOpen) return;
  m_bEditOpen = false;
  m_doc.EndEdit();
}

// With a step under way this only asks the session to stop; Done then puts the interrupted disc
// back and Next ends the run. Between steps no Done would follow, so the run is ended directly.
void CRUNOBatchFillDlg::OnCancel() {
  if (!m_bRunning) return;
  m_bCancelled = true;
  m_pStatus->setText(QString::fromUtf8("中止しています…"));
  if (m_session.IsRunning()) {
    m_session.Cancel();
  } else {
    EndRun();
  }
  UpdateButtons();
}

// Qt also calls this for Esc and for the window's close button, so every way the user closes the
// dialog passes here. The worker is waited for before the edit is closed.
void CRUNOBatchFillDlg::reject() {
  // Closing calls the run off; what was filled stays, as one edit.
  if (m_session.IsRunning()) {
    m_bCancelled = true;
    m_session.Cancel();
    m_session.Wait();
  }
  m_bClosed = true;
  m_bRunning = false;
  CloseEdit();
  QDialog::reject();
}

// Adds entries and rows in step, so that row i always belongs to m_waiting[i]. The rows join the
// tree in one call at the end.
void CRUNOBatchFillDlg::AddToReview(std::vector<std::pair<RUNOBatchDisc, std::vector<CRUNOCddbDiscPtr>>> waiting) {
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(waiting.size()));
  m_waiting.reserve(m_waiting.size() + waiting.size());
  for (auto& [job, candidates] : waiting) {
    auto* item = new QTreeWidgetItem;
    item->setText(colArtist, QString::fromStdString(job.path));
    item->setText(colNumber, QString::number(job.number));
    item->setTextAlignment(colNumber, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(colAskedBy, AskedBy(job));
    QString first;
    if (!candidates.empty()) first = CandidateName(*candidates.front());
    // The name is put in last, so a "%1" or "%2" inside it is not taken for a place to fill.
    item->setText(colCandidates, QString::fromUtf8("%1 件: %2").arg(candidates.size()).arg(first));
    item->setToolTip(colCandidates, CandidatesTip(candidates));
    // The size before the push is the index the entry is about to get: with two entries already
    // there the new one is 2. This line must stay above the push_back.
    item->setData(0, kIndexRole, static_cast<int>(m_waiting.size()));
    SetState(item, RowState::waiting);
    // The job and the candidates are moved away here, so everything the row shows has to be read
    // from them before this.
    m_waiting.push_back({std::move(job), std::move(candidates)});
    items.push_back(item);
  }
  m_pReview->addTopLevelItems(items);
  if (!m_pReview->currentItem() && m_pReview->topLevelItemCount() > 0)
    m_pReview->setCurrentItem(m_pReview->topLevelItem(0));
  UpdateButtons();
}

// Gives null for a row that is skipped, being taken, filled or failed, so the review actions leave
// such rows alone.
QTreeWidgetItem* CRUNOBatchFillDlg::CurrentWaiting() const {
  QTreeWidgetItem* item = m_pReview->currentItem();
  return item && Open(StateOf(item)) ? item : nullptr;
}

// Also reached by a double click, which the disabled button does not stop, hence the test of the
// row here. The choice is only queued; the catalogue changes when Done receives the filled disc.
void CRUNOBatchFillDlg::OnPick() {
  QTreeWidgetItem* item = CurrentWaiting();
  if (!item || m_bClosed) return;
  // By its index: the run goes on while the choice is open, and the discs it adds to the
  // review list may move the entries.
  const auto index = static_cast<std::size_t>(item->data(0, kIndexRole).toInt());
  CRUNOCddbDiscs discs;
  discs.m_discs = m_waiting[index].candidates;
  CRUNOCddbChooseDlg chooser(this);
  chooser.SetDiscs(discs, CRUNOCddbList::Genres());
  // The closed flag is tested again because exec() runs its own event loop, in which other events
  // are handled before it returns. A choice of 0 means that no candidate was taken.
  if (chooser.exec() != QDialog::Accepted || chooser.GetChoice() == 0 || m_bClosed) return;
  const CRUNOCddbDiscPtr chosen = discs.GetDisc(chooser.GetChoice());
  if (!chosen || !SetUpControl()) return;
  // Marking the row now keeps it from being picked or skipped a second time while its step waits
  // in the queue.
  SetState(item, RowState::taking);
  m_picks.push_back({Work::take, m_waiting[index].job, chosen, item});
  SelectNextOpen(item);
  Next();
}

void CRUNOBatchFillDlg::OnSkip() {
  QTreeWidgetItem* item = CurrentWaiting();
  if (!item) return;
  SetState(item, RowState::skipped);
  --m_counts.ambiguous;
  ShowCounts();
  ShowScope();
  SelectNextOpen(item);
  // Called explicitly because SelectNextOpen may find no row below; the current row then stays the
  // same and no selection signal updates the buttons.
  UpdateButtons();
}

// Looks only for rows still waiting, not for those put off, and does not go round to the top. Rows
// put off therefore come up again only when the user selects them.
void CRUNOBatchFillDlg::SelectNextOpen(QTreeWidgetItem* after) {
  // On to the next disc that waits for a choice, if there is one below.
  for (int i = m_pReview->indexOfTopLevelItem(after) + 1; i < m_pReview->topLevelItemCount(); ++i)
    if (StateOf(m_pReview->topLevelItem(i)) == RowState::waiting) {
      m_pReview->setCurrentItem(m_pReview->topLevelItem(i));
      return;
    }
}

void CRUNOBatchFillDlg::OnLater() {
  QTreeWidgetItem* item = CurrentWaiting();
  if (!item) return;
  // The ambiguous count stays as it is, because a row put off is still open and can be decided
  // later.
  SetState(item, RowState::later);
  SelectNextOpen(item);
  UpdateButtons();
}

void CRUNOBatchFillDlg::UpdateButtons() {
  m_pStart->setEnabled(!m_bRunning && !m_session.IsRunning());
  m_pCancel->setEnabled(m_bRunning && !m_bCancelled);
  // The targets are fixed when a run starts, so the option is locked until it ends.
  m_pByTitle->setEnabled(!m_bRunning);
  const bool open = CurrentWaiting() != nullptr;
  m_pPick->setEnabled(open);
  m_pSkip->setEnabled(open);
  m_pLater->setEnabled(open);
}

// The average time per finished disc times the discs left, rounded up to whole seconds. With 5000
// ms for 3 discs and 7 left it is (35000 + 2999) / 3000 = 12, shown as "0:12". Before the first
// disc is done there is no average, and the result is empty, which also avoids dividing by zero.
QString CRUNOBatchFillDlg::EstimateText(qint64 elapsedMs, int done, int left) {
  if (done <= 0 || left <= 0) return {};
  const qint64 seconds = (elapsedMs * left + done * 1000 - 1) / (done * 1000LL);
  return QString::fromUtf8("残り約 %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void CRUNOBatchFillDlg::ShowCounts() {
  QString text = QString::fromUtf8("済み %1 / 曖昧 %2 / 見つからない %3 / 失敗 %4")
                     .arg(m_counts.filled)
                     .arg(m_counts.ambiguous)
                     .arg(m_counts.notFound)
                     .arg(m_counts.failed);
  // The remaining count is also shown after a cancelled run, but the estimate only during one,
  // since the clock is not stopped when the run ends.
  if (m_bRunning || m_counts.left > 0) {
    text += QString::fromUtf8("  — 残り %1 枚").arg(m_counts.left);
    const QString estimate = m_bRunning ? EstimateText(m_clock.elapsed(), m_nDone, m_counts.left) : QString();
    if (!estimate.isEmpty()) text += QStringLiteral(" (") + estimate + QStringLiteral(")");
  }
  m_pCounts->setText(text);
}

void CRUNOBatchFillDlg::ShowText(const std::string& text) {
  // Progress texts that arrive after a cancel are ignored so that they do not replace the message
  // that the run is stopping. Those of a pick made outside a run are not shown either.
  if (m_bRunning && !m_bCancelled) m_pStatus->setText(QString::fromStdString(text));
}
