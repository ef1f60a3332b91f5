/*
 * Runs a batch intake of discs: each disc read from the drive, or each barcode when no drive is
 * set, becomes a disc record under the chosen artist and a row in the list. A read passes from a
 * worker thread through OnRead and Append into the catalogue, then goes as a job to the lookup,
 * whose answer returns to OnLooked. The row number is both the index into m_taken and the job's
 * id, so rows are appended and never removed or reordered here. Rows keep plain pointers into the
 * catalogue, which is why StillHeld is asked before a disc is touched again. The worker is created
 * on first show and stopped when the dialog is done or destroyed.
 */
#include "ui/crunotakeindlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "disc/ccomerror.h"
#include "disc/crunomediawatch.h"
#include "kit/crunotext.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/crunolookup.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunombsearch.h"
#include "settings/crunosettings.h"
#include "ui/crunolookupsetup.h"

namespace {

// The order must match the header labels set in the constructor; kColumns stays last because it
// serves as the column count.
enum Column { kColState, kColTitle, kColArtist, kColTracks, kColBarcode, kColNote, kColumns };

// The control set up from the user's settings; the failure's text, empty when it is set up.
std::string SetUpControl(CRUNOCddbControl& control, const CRUNOSettings* settings) {
  // Only CComError becomes text here; any other exception passes through to Start. The description
  // is preferred, and the general error message stands in when there is none.
  try {
    RUNOLookupSetup::SetUp(control, settings, true);
    return {};
  } catch (const CComError& e) {
    return e.Description().empty() ? e.ErrorMessage() : e.Description();
  }
}

// The table takes ownership of the item once setItem receives it. The tooltip repeats the text
// because the columns are narrow and word wrap is off.
QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setToolTip(text);
  return item;
}

// Walks the tree parent first, so the list reads in tree order. The artist passed in is not listed
// itself: for the root at depth 0, its direct children get no indent, and their children, at depth
// 1, get two wide spaces. Each entry carries its artist's address as an integer, which
// GetTargetArtist turns back into a pointer.
void AddArtists(QComboBox* combo, CRUNOArtist* artist, int depth) {
  for (CRUNOArtist* sub : artist->SubArtists()) {
    // Indented by depth, so the tree's shape shows in the list.
    combo->addItem(QString(depth * 2, QChar(0x3000)) + QString::fromStdString(RUNOExact::Name(*sub)),
                   QVariant::fromValue(reinterpret_cast<quintptr>(sub)));
    AddArtists(combo, sub, depth + 1);
  }
}

}  // namespace

CRUNOTakeInDlg::CRUNOTakeInDlg(CRUNODoc* pDoc, CRUNOSettings* pSettings, CRUNOArtist* pSelected, QWidget* parent)
    : QDialog(parent), m_pDoc(pDoc), m_pSettings(pSettings) {
  setObjectName(QStringLiteral("takeInDlg"));
  setWindowTitle(QString::fromUtf8("ディスクの連続取り込み"));
  // Without settings the drive stays empty, which selects the barcode-only mode here and in
  // OnBarcode.
  if (m_pSettings) m_strDrive = QFile::encodeName(m_pSettings->GetDrive()).toStdString();

  m_pArtistCombo = new QComboBox(this);
  m_pArtistCombo->setObjectName(QStringLiteral("artistCombo"));
  m_pArtistCombo->setMaxVisibleItems(20);
  FillArtists(pSelected);
  auto* artistLabel = new QLabel(QString::fromUtf8("取り込み先のアーチスト(&A):"), this);
  artistLabel->setBuddy(m_pArtistCombo);

  m_pDriveLabel = new QLabel(this);
  m_pDriveLabel->setObjectName(QStringLiteral("driveLabel"));
  m_pDriveLabel->setWordWrap(true);
  // An image file counts as a drive that is set, but it has no tray, so the eject box below
  // depends on this flag too.
  const bool image = !m_strDrive.empty() && CRUNOMediaWatch::IsImage(m_strDrive);
  if (m_strDrive.empty())
    m_pDriveLabel->setText(QString::fromUtf8(
        "CD ドライブが設定されていません。バーコードを読み取るたびに、バーコードだけのディスクを追加します。"));
  else if (image)
    m_pDriveLabel->setText(QString::fromUtf8("ディスク イメージ %1 が置き換わるたびに、ディスクとして読み込みます。")
                               .arg(QString::fromStdString(m_strDrive)));
  else
    m_pDriveLabel->setText(QString::fromUtf8("ドライブ %1 にディスクを入れると、そのたびに読み込んで追加します。")
                               .arg(QString::fromStdString(m_strDrive)));

  m_pBarcodeEdit = new QLineEdit(this);
  m_pBarcodeEdit->setObjectName(QStringLiteral("barcodeEdit"));
  m_pBarcodeEdit->setMaxLength(32);
  m_pBarcodeEdit->setPlaceholderText(QString::fromUtf8("バーコード リーダーで読み取るか、数字を入力して Enter"));
  auto* barcodeLabel = new QLabel(QString::fromUtf8("バーコード(&B):"), this);
  barcodeLabel->setBuddy(m_pBarcodeEdit);
  // Enter drives the whole barcode path, so a reader that ends its scan with Enter needs no
  // further key or click.
  connect(m_pBarcodeEdit, &QLineEdit::returnPressed, this, &CRUNOTakeInDlg::OnBarcode);
  m_pBarcodeNote = new QLabel(this);
  m_pBarcodeNote->setObjectName(QStringLiteral("barcodeNote"));
  m_pBarcodeNote->setWordWrap(true);
  // Fixed to plain text because a QLabel otherwise guesses, and could render a message as markup.
  m_pBarcodeNote->setTextFormat(Qt::PlainText);

  m_pEjectCheck = new QCheckBox(QString::fromUtf8("読み込むたびにトレイを開く(&E)"), this);
  m_pEjectCheck->setObjectName(QStringLiteral("ejectCheck"));
  m_pEjectCheck->setEnabled(!m_strDrive.empty() && !image);
  if (image) m_pEjectCheck->setToolTip(QString::fromUtf8("ディスク イメージにはトレイがありません"));
  // The box can be toggled before the worker exists; Start reads its state then, so nothing is
  // lost.
  connect(m_pEjectCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (m_pTakeIn) m_pTakeIn->SetEjectAfterRead(on);
  });

  m_pList = new QTableWidget(0, kColumns, this);
  m_pList->setObjectName(QStringLiteral("takenList"));
  m_pList->setHorizontalHeaderLabels({QString::fromUtf8("状態"), QString::fromUtf8("タイトル"),
                                      QString::fromUtf8("アーチスト"), QString::fromUtf8("曲数"),
                                      QString::fromUtf8("バーコード"), QString::fromUtf8("備考")});
  m_pList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_pList->horizontalHeader()->setSectionsClickable(false);
  m_pList->horizontalHeader()->setStretchLastSection(true);
  m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().height() + 6);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->setWordWrap(false);
  // The note, last, takes the rest: it says why a disc waits.
  m_pList->setColumnWidth(kColState, 84);
  m_pList->setColumnWidth(kColTitle, 170);
  m_pList->setColumnWidth(kColArtist, 120);
  m_pList->setColumnWidth(kColTracks, 44);
  m_pList->setColumnWidth(kColBarcode, 112);

  m_pSummary = new QLabel(this);
  m_pSummary->setObjectName(QStringLiteral("summaryLabel"));
  m_pCloseButton = new QPushButton(QString::fromUtf8("閉じる"), this);
  m_pCloseButton->setObjectName(QStringLiteral("closeButton"));
  // Push buttons in a QDialog are auto-default, so without this the Enter that ends a barcode
  // would also press Close and end the run.
  m_pCloseButton->setAutoDefault(false);
  connect(m_pCloseButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QGridLayout;
  top->addWidget(artistLabel, 0, 0);
  top->addWidget(m_pArtistCombo, 0, 1);
  top->addWidget(barcodeLabel, 1, 0);
  top->addWidget(m_pBarcodeEdit, 1, 1);
  top->addWidget(m_pBarcodeNote, 2, 1);
  top->setColumnStretch(1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_pSummary, 1);
  bottom->addWidget(m_pCloseButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pDriveLabel);
  layout->addLayout(top);
  layout->addWidget(m_pEjectCheck);
  layout->addWidget(new QLabel(QString::fromUtf8("この回に取り込んだディスク:"), this));
  layout->addWidget(m_pList, 1);
  layout->addLayout(bottom);
  resize(820, 480);
  ShowSummary();
  m_pBarcodeEdit->setFocus();
}

// Stops the worker while the members its callbacks use still exist. After done() this is a second
// Stop on the same object, since m_pTakeIn is kept.
CRUNOTakeInDlg::~CRUNOTakeInDlg() { Stop(); }

// Takes effect only before the first show, because Start moves the control out. It still goes
// through the same set-up from the settings as one created there.
void CRUNOTakeInDlg::SetCddbControl(std::unique_ptr<CRUNOCddbControl> pControl) {
  m_pGivenControl = std::move(pControl);
}

QString CRUNOTakeInDlg::StateText(State state) {
  switch (state) {
    case State::looking:
      return QString::fromUtf8("問い合わせ中");
    case State::filled:
      return QString::fromUtf8("取得済み");
    case State::waiting:
      return QString::fromUtf8("待機中");
    case State::failed:
      return QString::fromUtf8("失敗");
  }
  // Reached only for a value outside the enumerators. With no default case, compilers can warn
  // when a new state lacks a text.
  return {};
}

// Selects the given artist by comparing addresses. If it is null or not in the list, the first
// entry is selected; an empty list leaves index -1, for which GetTargetArtist returns null.
void CRUNOTakeInDlg::FillArtists(CRUNOArtist* pSelected) {
  CRUNOArtist* root = m_pDoc ? m_pDoc->GetRoot() : nullptr;
  if (root) AddArtists(m_pArtistCombo, root, 0);
  const int at = m_pArtistCombo->findData(QVariant::fromValue(reinterpret_cast<quintptr>(pSelected)));
  m_pArtistCombo->setCurrentIndex(at >= 0 ? at : (m_pArtistCombo->count() > 0 ? 0 : -1));
}

CRUNOArtist* CRUNOTakeInDlg::GetTargetArtist() const {
  if (m_pArtistCombo->currentIndex() < 0) return nullptr;
  return reinterpret_cast<CRUNOArtist*>(m_pArtistCombo->currentData().value<quintptr>());
}

void CRUNOTakeInDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // m_pTakeIn is not cleared by Stop, so only the first show starts a run; hiding and showing
  // again neither restarts nor doubles it.
  if (!m_pTakeIn) Start();
}

// Close, Escape and the window's close box all end here, since QDialog routes accept and reject
// through done. The worker is stopped before the dialog reports its result.
void CRUNOTakeInDlg::done(int result) {
  Stop();
  QDialog::done(result);
}

void CRUNOTakeInDlg::Start() {
  std::unique_ptr<CRUNOCddbControl> control = std::move(m_pGivenControl);
  if (!control) control = std::make_unique<CRUNOCddbControl>();
  const std::string failure = SetUpControl(*control, m_pSettings);
  // Without its installation data no source can be asked; the discs still come in, waiting.
  if (!failure.empty()) {
    // The worker is then built with a null control, so reading goes on without a source to ask.
    control.reset();
    m_pDriveLabel->setText(
        m_pDriveLabel->text() + QLatin1Char('\n') + QString::fromUtf8("ディスク情報の取得元を設定できません: ") +
        QString::fromStdString(failure) + QString::fromUtf8(" ディスクは読み込んだ内容のまま待機中になります。"));
  }
  m_pTakeIn = std::make_unique<CRUNOTakeIn>(m_strDrive, std::move(control), m_interval);
  // Carries over a choice made before the worker existed; later changes arrive through the toggled
  // handler.
  m_pTakeIn->SetEjectAfterRead(m_pEjectCheck->isChecked());
  CRUNOTakeIn::Callbacks callbacks;
  // Both come on the worker threads: they are handed to the window's own thread. Once the
  // window is gone, Qt drops what is still queued for it.
  callbacks.onRead = [this](RUNODiscRead read) {
    // The lambda holds a shared pointer, so copying it while it is queued copies no payload, and
    // OnRead can still move the contents out. That is sound because the queued call runs once.
    auto shared = std::make_shared<RUNODiscRead>(std::move(read));
    QMetaObject::invokeMethod(
        this, [this, shared] { OnRead(std::move(*shared)); }, Qt::QueuedConnection);
  };
  callbacks.onLooked = [this](RUNOTakeInResult result) {
    auto shared = std::make_shared<RUNOTakeInResult>(std::move(result));
    QMetaObject::invokeMethod(
        this, [this, shared] { OnLooked(std::move(*shared)); }, Qt::QueuedConnection);
  };
  // Comes last: from here on callbacks may arrive, so the eject setting and both handlers must
  // already be in place.
  m_pTakeIn->Start(std::move(callbacks));
}

void CRUNOTakeInDlg::Stop() {
  if (m_pTakeIn) m_pTakeIn->Stop();
}

// False for a row that never had a disc, and for one whose disc has since left its artist, for
// example by an undo. Callers test this before following taken.disc.
bool CRUNOTakeInDlg::StillHeld(const Taken& taken) const {
  return taken.artist && taken.disc && taken.artist->FindDisc(taken.disc);
}

// Adds the disc under the artist selected at this moment and returns its row; changing the combo
// box later affects only discs still to come. The caller must check the row's state, which is
// failed when there was no artist to add to.
int CRUNOTakeInDlg::Append(std::unique_ptr<CRUNODisc> disc, const CRUNOSidecar::Entry& facts) {
  Taken taken;
  taken.artist = GetTargetArtist();
  // Taken before the move below empties the unique_ptr. It relies on the catalogue keeping this
  // same object.
  taken.disc = disc.get();
  taken.barcode = facts.barcode;
  taken.state = State::looking;
  if (taken.artist && m_pDoc) {
    // The record and its facts form one edit, so a single undo removes both. The facts follow the
    // append and are keyed by the disc's media id and table of contents.
    m_pDoc->BeginEdit("ディスクの取り込み");
    std::vector<std::unique_ptr<CRUNODisc>> discs;
    discs.push_back(std::move(disc));
    m_pDoc->AppendRecords(taken.artist, {}, std::move(discs));
    if (!facts.IsEmpty()) m_pDoc->SetDiscFacts(taken.disc->GetMediaId(), taken.disc->GetToc(), facts);
    m_pDoc->EndEdit();
  } else {
    // The disc was not handed over and is destroyed on return, so the pointer must not stay in the
    // row.
    taken.disc = nullptr;
    taken.state = State::failed;
    taken.note = QString::fromUtf8("取り込み先のアーチストがありません。");
  }
  // The entry must be in m_taken before ShowRow, which reads it by row number.
  m_taken.push_back(taken);
  const int row = static_cast<int>(m_taken.size()) - 1;
  m_pList->insertRow(row);
  ShowRow(row);
  m_pList->scrollToBottom();
  return row;
}

void CRUNOTakeInDlg::OnRead(RUNODiscRead read) {
  if (!read.Ok() || !read.info.HasToc()) {
    // Nothing is added for a disc that gave no table of contents; its row says why.
    Taken taken;
    taken.state = State::failed;
    // The reader's own text comes first. Without one, a read that succeeded gets the message for a
    // missing table of contents, and one that failed gets the message for its drive error.
    taken.note =
        QString::fromStdString(!read.errorText.empty() ? read.errorText
                               : read.Ok()             ? CRUNOErrorReporter::ErrorMessage(RUNO_ERR_NO_TOC).text
                                           : CRUNOErrorReporter::MciErrorMessage(RUNO_ERR_CD_OPEN, read.error).text);
    // A failed read still takes an entry as well as a table row, so that both keep the same
    // numbering for the discs that follow.
    m_taken.push_back(taken);
    const int row = static_cast<int>(m_taken.size()) - 1;
    m_pList->insertRow(row);
    ShowRow(row);
    ShowSummary();
    return;
  }
  auto disc = std::make_unique<CRUNODisc>();
  RUNOTakeInDiscOf(read.info, *disc);
  // The disc's catalogue number (its MCN) is the barcode of its case on nearly every disc.
  CRUNOSidecar::Entry facts;
  // A catalogue number that stands for "none" is not stored, which leaves the facts without a
  // barcode.
  if (!RUNOCdTextReader::IsNoCatalogue(read.info.GetCatalogueNumber())) facts.barcode = read.info.GetCatalogueNumber();
  const int row = Append(std::move(disc), facts);
  // Append marks the row failed, with a null disc, when no artist was chosen; then there is
  // nothing to copy or look up.
  if (At(row).state == State::looking) {
    RUNOTakeInJob job;
    job.id = row;
    job.disc = std::make_unique<CRUNODisc>();
    // The job gets a copy, so the lookup never works on the catalogue's own disc, which the user
    // may edit or remove meanwhile.
    job.disc->CopyFrom(*At(row).disc);
    // Moved only now, after the disc and the barcode above have been taken from it.
    job.info = std::move(read.info);
    m_pTakeIn->Look(std::move(job));
  }
  ShowSummary();
}

// Looks a row's disc up by barcode instead of by what was read from it. The row's disc must be
// held, because it is copied without a test; both callers ensure that.
void CRUNOTakeInDlg::Ask(int row, const std::string& barcode) {
  Taken& taken = At(row);
  taken.state = State::looking;
  // The note is kept aside so OnLooked can bring it back if the barcode finds nothing.
  taken.earlierNote = taken.note;
  taken.note.clear();
  RUNOTakeInJob job;
  job.id = row;
  job.disc = std::make_unique<CRUNODisc>();
  job.disc->CopyFrom(*taken.disc);
  job.barcode = barcode;
  m_pTakeIn->Look(std::move(job));
  ShowRow(row);
  ShowSummary();
}

void CRUNOTakeInDlg::OnLooked(RUNOTakeInResult result) {
  if (result.id < 0 || result.id >= static_cast<int>(m_taken.size())) return;
  Taken& taken = At(result.id);
  // The user may have removed the disc while the lookup ran; the answer is then dropped without
  // touching the catalogue.
  if (!StillHeld(taken)) return;
  if (result.state == RUNOTakeInResult::State::filled && result.disc) {
    // The fill is an edit of its own: undoing it leaves the disc waiting, as it came.
    m_pDoc->BeginEdit("ディスクの取得");
    // Keeps the contents as they were for ChangedDisc. The fill copies into the existing object
    // instead of replacing it, so taken.disc stays valid, and a fill that changes nothing is not
    // reported as a change.
    auto before = std::make_unique<CRUNODisc>(nullptr);
    before->CopyFrom(*taken.disc);
    taken.disc->CopyFrom(*result.disc);
    if (!before->HasSameContents(*taken.disc)) m_pDoc->ChangedDisc(taken.disc, std::move(before));
    // Read after the fill, so the facts are filed under the identity the disc has now.
    const std::string mediaId = taken.disc->GetMediaId(), toc = taken.disc->GetToc();
    const CRUNOSidecar::Entry* known = m_pDoc->GetSidecar().Find(mediaId, toc);
    CRUNOSidecar::Entry facts = result.facts;
    // The barcode on the case, typed or scanned, is the pressing in the hand.
    if (known && !known->barcode.empty()) facts.barcode = known->barcode;
    m_pDoc->SetDiscFacts(mediaId, toc, facts);
    m_pDoc->EndEdit();
    taken.state = State::filled;
    taken.barcode = facts.barcode;
    taken.note.clear();
  } else {
    // A result marked filled but without a disc also ends here. For a row that waited with note N,
    // a barcode lookup with 0 candidates shows N followed by the sentence below; with 2 candidates
    // the result's own note replaces N.
    taken.state = State::waiting;
    taken.note = QString::fromStdString(result.note);
    // A barcode nobody knows says nothing new about a disc whose candidates were found.
    if (result.candidates == 0 && !taken.earlierNote.isEmpty())
      taken.note = taken.earlierNote + QString::fromUtf8(" バーコードでは見つかりませんでした。");
  }
  // Cleared after either outcome, so an old note cannot attach itself to a later lookup.
  taken.earlierNote.clear();
  ShowRow(result.id);
  ShowSummary();
}

void CRUNOTakeInDlg::SayBarcode(const QString& text, bool refused) {
  m_pBarcodeNote->setText(text);
  // The empty style sheet removes the red left by an earlier refusal.
  m_pBarcodeNote->setStyleSheet(refused ? QStringLiteral("color: #b00000;") : QString());
}

void CRUNOTakeInDlg::OnBarcode() {
  const QString typed = m_pBarcodeEdit->text().trimmed();
  // Enter on an empty or blank field is ignored without a beep.
  if (typed.isEmpty()) return;
  std::string why;
  // Yields the digits to store, or nothing with the reason in why. From here on only these digits
  // are used, not the typed text.
  const std::optional<std::string> digits = RUNOBarcode::Check(typed.toStdString(), &why);
  if (!digits) {
    // Refused: the text stays selected, so the next scan replaces it.
    SayBarcode(QString::fromStdString(why), true);
    m_pBarcodeEdit->selectAll();
    QApplication::beep();
    return;
  }
  // Emptied at once, so the next scan does not run on from this one.
  m_pBarcodeEdit->clear();
  const QString shown = QString::fromStdString(*digits);
  if (m_strDrive.empty()) {
    // No drive: the barcode is the disc, looked up by it.
    auto disc = std::make_unique<CRUNODisc>();
    disc->SetMediaId(RUNOTakeInBarcodeMediaId(*digits));
    CRUNOSidecar::Entry facts;
    facts.barcode = *digits;
    const int row = Append(std::move(disc), facts);
    // A failed row has a null disc, which Ask would follow. On success the row is already marked
    // looking, and Ask supplies the job that goes with it.
    if (At(row).state == State::looking) Ask(row, *digits);
    SayBarcode(QString::fromUtf8("バーコード %1 のディスクを追加しました。").arg(shown), false);
    ShowSummary();
    return;
  }
  // The disc read last of this run takes it.
  int row = static_cast<int>(m_taken.size()) - 1;
  while (row >= 0 && !StillHeld(At(row))) --row;
  // The loop steps over failed reads and removed discs, and reaches -1 when none is left. With
  // three rows of which the last failed, row is 1 and the message below names disc 2.
  if (row < 0) {
    SayBarcode(QString::fromUtf8("バーコードを付けるディスクがありません。先にディスクをドライブに入れてください。"),
               true);
    return;
  }
  Taken& taken = At(row);
  const std::string mediaId = taken.disc->GetMediaId(), toc = taken.disc->GetToc();
  const CRUNOSidecar::Entry* known = m_pDoc->GetSidecar().Find(mediaId, toc);
  // Starts from a copy of the facts already known, so that setting the barcode does not lose the
  // others.
  CRUNOSidecar::Entry facts = known ? *known : CRUNOSidecar::Entry();
  facts.barcode = *digits;
  // Stored before any new lookup, because OnLooked finds it there and lets it win over the barcode
  // a source reports. This also covers a disc whose first lookup is still running.
  m_pDoc->SetDiscFacts(mediaId, toc, facts);
  taken.barcode = *digits;
  SayBarcode(QString::fromUtf8("%1 番目のディスクにバーコード %2 を付けました。").arg(row + 1).arg(shown), false);
  // A disc still waiting is asked again by its barcode, which tells pressings apart.
  if (taken.state == State::waiting) Ask(row, *digits);
  // Needed for rows that were not asked again, whose barcode cell would otherwise stay old.
  ShowRow(row);
}

// Rebuilds every cell from m_taken; setItem deletes the item it replaces. Title, artist and track
// count come from the catalogue's disc and go blank once it is no longer held, while state,
// barcode and note come from the row itself.
void CRUNOTakeInDlg::ShowRow(int row) {
  const Taken& taken = At(row);
  const bool held = StillHeld(taken);
  m_pList->setItem(row, kColState, Cell(StateText(taken.state)));
  m_pList->setItem(row, kColTitle,
                   Cell(held ? QString::fromStdString(RUNOExact::Text(*taken.disc, CRUNODisc::kTitle)) : QString()));
  m_pList->setItem(row, kColArtist,
                   Cell(held ? QString::fromStdString(RUNOExact::Text(*taken.disc, CRUNODisc::kArtist)) : QString()));
  // A count of 0, as for a disc known only by its barcode, is shown as an empty cell.
  m_pList->setItem(
      row, kColTracks,
      Cell(held && taken.disc->GetTrackCount() > 0 ? QString::number(taken.disc->GetTrackCount()) : QString()));
  m_pList->setItem(row, kColBarcode, Cell(QString::fromStdString(taken.barcode)));
  m_pList->setItem(row, kColNote, Cell(taken.note));
  // Indexed by the value of State, so the colours must follow the enum's order. A new state needs
  // a colour here and a place in the counts of ShowSummary.
  static const QColor kColors[] = {QColor(0x60, 0x60, 0x60), QColor(0x00, 0x70, 0x20), QColor(0xa0, 0x60, 0x00),
                                   QColor(0xb0, 0x00, 0x00)};
  m_pList->item(row, kColState)->setForeground(kColors[static_cast<int>(taken.state)]);
}

// Counts the whole run afresh from the rows' states, so it must be called after a state changes.
// Rows whose disc has since been removed still count.
void CRUNOTakeInDlg::ShowSummary() {
  int counts[4] = {};
  for (const Taken& taken : m_taken) ++counts[static_cast<int>(taken.state)];
  QString text = QString::fromUtf8("取得済み %1 枚、待機中 %2 枚、失敗 %3 件")
                     .arg(counts[static_cast<int>(State::filled)])
                     .arg(counts[static_cast<int>(State::waiting)])
                     .arg(counts[static_cast<int>(State::failed)]);
  // The part about running lookups appears only while there are some: with two discs filled and
  // one looking, the text gives 2, 0 and 0, then adds 1.
  if (counts[static_cast<int>(State::looking)] > 0)
    text += QString::fromUtf8("、問い合わせ中 %1 枚").arg(counts[static_cast<int>(State::looking)]);
  m_pSummary->setText(text);
}
