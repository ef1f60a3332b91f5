#include "lookup/gui/crunodiscdlg.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/crunocoverstore.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "disc/ccomerror.h"
#include "io/crunocodec.h"
#include "kit/crunocolumns.h"
#include "kit/crunocoverloader.h"
#include "kit/crunofiledialog.h"
#include "kit/crunotext.h"
#include "lookup/crunocddbcache.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/crunolookup.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunombsearch.h"
#include "lookup/crunoreleaseseed.h"
#include "lookup/crunosubmission.h"
#include "lookup/crunotakein.h"
#include "lookup/crunoxmcdwriter.h"
#include "lookup/gui/crunodiscsubmit.h"
#include "lookup/gui/crunombsubmitdlg.h"
#include "lookup/gui/crunoprogressdlg.h"
#include "lookup/gui/crunoreadingfields.h"
#include "lookup/gui/crunotocsourcedlg.h"
#include "lookup/gui/crunotrackdlg.h"
#include "settings/crunosettings.h"

namespace {

// Bound of the readiness wait at each opening.
constexpr int kMaxStatusQueries = 1000;
// Track list columns: index and time are at least this wide, the title takes the rest.
constexpr int kNarrowColumn = 40;

// The record's bytes when the control still shows what was put there, else the new text.
std::string Keep(const QString& text, const QString& shown, const std::string& original) {
  return text == shown ? original : RUNOText::ToCatalogue(text);
}

// Marks a fetch in progress for its scope.
class CFetching final {
 public:
  explicit CFetching(bool& flag) : m_flag(flag) { m_flag = true; }
  CFetching(const CFetching&) = delete;
  CFetching& operator=(const CFetching&) = delete;
  ~CFetching() { m_flag = false; }

 private:
  bool& m_flag;
};

// `to` with the records of what was given back: the sidecar's, and this opening's over them.
void TakeSubmissions(CRUNOSidecar::Entry& to, const CRUNOSidecar::Entry& stored, const CRUNOSidecar::Entry& now) {
  to.mbSubmitted = now.mbSubmitted.empty() ? stored.mbSubmitted : now.mbSubmitted;
  const CRUNOSidecar::Entry& sent = now.cddbSent.empty() ? stored : now;
  to.cddbSent = sent.cddbSent;
  to.cddbMode = sent.cddbMode;
  to.cddbAnswer = sent.cddbAnswer;
}

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return item;
}

}  // namespace

CRUNODiscDlg::CRUNODiscDlg(QWidget* parent)
    : QDialog(parent), m_reporter(this), m_ui(this), m_session(this, m_reporter), m_fetch(&m_session, m_cdDevice) {
  setObjectName(QStringLiteral("discDlg"));
  setWindowTitle(QString::fromUtf8("ディスク情報"));

  auto line = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
  };
  auto combo = [this](const char* name) {
    auto* box = new QComboBox(this);  // a pick list: no typing
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    box->setMaxVisibleItems(12);
    return box;
  };
  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };

  m_pArtistEdit = line("artistEdit");
  m_pTitleEdit = line("titleEdit");
  m_pReadings = new CRUNOReadingFields(m_pTitleEdit, m_pArtistEdit, this);
  m_comboGenre = combo("genreCombo");
  m_comboLanguage = combo("languageCombo");
  m_pYearEdit = line("yearEdit");
  m_pYearEdit->setMaxLength(16);
  m_pLabelEdit = line("labelEdit");
  m_pNotesEdit = new QPlainTextEdit(this);
  m_pNotesEdit->setObjectName(QStringLiteral("notesEdit"));
  m_pNotesEdit->setTabChangesFocus(true);
  // Three lines of the dialog's font: enough to see that a note is there, and its start.
  m_pNotesEdit->setFixedHeight(m_pNotesEdit->fontMetrics().lineSpacing() * 3 + 2 * m_pNotesEdit->frameWidth() + 8);
  static constexpr const char* kFactNames[kFactRows] = {"sourceFact", "releaseFact", "countryFact", "catnoFact",
                                                        "mediumFact"};
  for (int row = 0; row < kFactRows; ++row) {
    m_factLabels[row] = new QLabel(this);
    m_factLabels[row]->setObjectName(QString::fromLatin1(kFactNames[row]));
    m_factLabels[row]->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                               Qt::LinksAccessibleByKeyboard);
  }
  m_factLabels[kFactRelease]->setTextFormat(Qt::RichText);
  m_factLabels[kFactRelease]->setOpenExternalLinks(true);
  // The barcode is typed (or scanned: a scanner types the digits and Enter) and kept beside
  // the catalogue; the disc can be looked up by it.
  m_pBarcodeEdit = line("barcodeEdit");
  m_pBarcodeEdit->setMaxLength(32);
  m_pBarcodeEdit->setPlaceholderText(QString::fromUtf8("JAN / EAN-13 / UPC-A"));

  m_listTracks = new QTableWidget(0, 3, this);
  m_listTracks->setObjectName(QStringLiteral("trackList"));
  m_listTracks->setHorizontalHeaderLabels({QStringLiteral("index"), QString::fromUtf8("曲名"), QStringLiteral("Time")});
  m_listTracks->horizontalHeader()->setSectionsClickable(false);
  m_listTracks->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_listTracks->horizontalHeader()->setStretchLastSection(false);
  m_listTracks->verticalHeader()->hide();
  m_listTracks->verticalHeader()->setDefaultSectionSize(m_listTracks->fontMetrics().height() + 4);
  m_listTracks->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_listTracks->setSelectionMode(QAbstractItemView::SingleSelection);
  m_listTracks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listTracks->setShowGrid(true);
  m_listTracks->setWordWrap(false);
  m_listTracks->setSortingEnabled(false);
  m_pDragged = std::make_unique<CJXDraggedWidths>(m_listTracks->horizontalHeader(), QList<int>{0, 2});
  LoadDraggedWidths();
  FitTrackColumns();
  m_listTracks->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  connect(this, &QDialog::finished, this, [this] { SaveDraggedWidths(); });
  connect(m_listTracks, &QTableWidget::cellDoubleClicked, this, &CRUNODiscDlg::OnDblclkTrackList);

  m_pFetchButton = button("取得", "fetchButton");
  m_pImageButton = button("ディスク イメージ / TOC(&I)...", "imageButton");
  m_pImageButton->setToolTip(
      QString::fromUtf8("CD ドライブの代わりに、ディスク イメージ (.cue, .toc, .nrg) か、リッピング ログ (EAC, XLD, "
                        "whipper) の TOC やオフセットからディスク情報を取得します"));
  m_pBarcodeSearchButton = button("バーコードで検索(&B)", "barcodeSearchButton");
  m_pBarcodeSearchButton->setToolTip(
      QString::fromUtf8("入力したバーコードで MusicBrainz を検索し、見つかったリリースでディスク情報を埋めます"));
  connect(m_pBarcodeSearchButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnSearchBarcode);
  // Enter in the barcode field (a scanner ends with it) searches instead of closing the dialog.
  m_pBarcodeEdit->installEventFilter(this);
  m_pEditButton = button("編集", "editButton");
  m_pEditButton->setToolTip(QString::fromUtf8("CDDB サーバに送るディスク情報を編集します"));
  // Giving the disc back: its id to MusicBrainz, a new release seeded from it.
  m_pMbSubmitButton = button("MusicBrainz に登録(&M)...", "mbSubmitButton");
  m_pMbSubmitButton->setToolTip(
      QString::fromUtf8("このディスクの ID を MusicBrainz のリリースに登録するページをブラウザで開きます"));
  m_pMbSeedButton = button("MusicBrainz にリリースを追加(&R)...", "mbSeedButton");
  m_pMbSeedButton->setToolTip(
      QString::fromUtf8("このダイアログの内容で MusicBrainz に新しいリリースを追加するページをブラウザで開きます"));
  connect(m_pMbSubmitButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnMbSubmit);
  connect(m_pMbSeedButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnMbSeed);
  m_pSubmitNote = new QLabel(this);
  m_pSubmitNote->setObjectName(QStringLiteral("submitNote"));
  m_pSubmitNote->setTextFormat(Qt::PlainText);
  m_pSubmitNote->setWordWrap(true);
  m_pSubmitNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The editor opened by a fetch that found nothing offers the MusicBrainz submission too.
  m_ui.SetMbSubmit([this] { OnMbSubmit(); });
  m_pCoverSetButton = button("カバーを設定(&V)...", "coverSetButton");
  m_pCoverRemoveButton = button("カバーを削除", "coverRemoveButton");
  m_pCoverFetchButton = button("カバーを取得", "coverFetchButton");
  connect(m_pCoverSetButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnSetCover);
  connect(m_pCoverRemoveButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnRemoveCover);
  connect(m_pCoverFetchButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnFetchCover);
  m_pCoverLabel = new QLabel(this);
  m_pCoverLabel->setObjectName(QStringLiteral("coverLabel"));
  m_pCoverLabel->setFixedSize(kCoverSide, kCoverSide);
  m_pCoverLabel->setAlignment(Qt::AlignCenter);
  m_pCoverLabel->setFrameShape(QFrame::StyledPanel);
  m_pCoverLabel->setFrameShadow(QFrame::Sunken);
  m_pCoverLoader = new CRUNOCoverLoader(kCoverSide - 2 * m_pCoverLabel->frameWidth(), this);
  connect(m_pCoverLoader, &CRUNOCoverLoader::Loaded, this, &CRUNODiscDlg::ShowCover);
  // What the last fetch noted on the way when no box ended it (a source skipped, a wait).
  m_pFetchNote = new QLabel(this);
  m_pFetchNote->setObjectName(QStringLiteral("fetchNote"));
  m_pFetchNote->setWordWrap(true);
  m_pFetchNote->setTextFormat(Qt::PlainText);
  m_pFetchNote->hide();
  m_pCoverNote = new QLabel(this);
  m_pCoverNote->setObjectName(QStringLiteral("coverNote"));
  // SetCoverNote breaks the text into lines itself, at most kCoverNoteLines of them.
  m_pCoverNote->setWordWrap(false);
  m_pCoverNote->setTextFormat(Qt::PlainText);
  m_pCoverNote->setFixedWidth(kCoverSide);
  m_pCoverNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_pOKButton = button("OK", "okButton");
  m_pOKButton->setAutoDefault(true);
  m_pOKButton->setDefault(true);
  m_pCancelButton = button("キャンセル", "cancelButton");
  connect(m_pFetchButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnFetch);
  connect(m_pImageButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnFetchFromImage);
  connect(m_pEditButton, &QPushButton::clicked, this, &CRUNODiscDlg::OnEdit);
  connect(m_pOKButton, &QPushButton::clicked, this, &CRUNODiscDlg::accept);
  connect(m_pCancelButton, &QPushButton::clicked, this, &CRUNODiscDlg::reject);

  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    if (buddy) l->setBuddy(buddy);
    return l;
  };

  // Artist and title over the full width; genre and language side by side below them.
  auto* fields = new QGridLayout;
  // Each with its reading below it.
  fields->addWidget(label("アーチスト", m_pArtistEdit), 0, 0, Qt::AlignTop);
  fields->addLayout(m_pReadings->ArtistColumn(), 0, 1, 1, 3);
  fields->addWidget(label("タイトル", m_pTitleEdit), 1, 0, Qt::AlignTop);
  fields->addLayout(m_pReadings->TitleColumn(), 1, 1, 1, 3);
  fields->addWidget(label("ジャンル", m_comboGenre), 2, 0);
  fields->addWidget(m_comboGenre, 2, 1);
  fields->addWidget(label("言語", m_comboLanguage), 2, 2, Qt::AlignRight);
  fields->addWidget(m_comboLanguage, 2, 3);
  // Year and label side by side; the notes over the full width.
  fields->addWidget(label("年(&Y)", m_pYearEdit), 3, 0);
  fields->addWidget(m_pYearEdit, 3, 1);
  fields->addWidget(label("レーベル(&L)", m_pLabelEdit), 3, 2, Qt::AlignRight);
  fields->addWidget(m_pLabelEdit, 3, 3);
  fields->addWidget(label("メモ(&M)", m_pNotesEdit), 4, 0, Qt::AlignTop);
  fields->addWidget(m_pNotesEdit, 4, 1, 1, 3);
  fields->addWidget(label("バーコード", m_pBarcodeEdit), 5, 0);
  fields->addWidget(m_pBarcodeEdit, 5, 1);
  fields->addWidget(m_pBarcodeSearchButton, 5, 2, 1, 2, Qt::AlignLeft);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);

  // The facts the look-up brought, kept beside the catalogue: read only.
  auto* facts = new QGridLayout;
  static constexpr const char* kFactTitles[kFactRows] = {"取得元:", "リリース ID:", "国:", "品番:", "ディスク番号:"};
  for (int row = 0; row < kFactRows; ++row) {
    auto* title = new QLabel(QString::fromUtf8(kFactTitles[row]), this);
    title->setEnabled(false);  // a title, drawn as the read-only text it introduces
    facts->addWidget(title, row / 2, (row % 2) * 2);
    facts->addWidget(m_factLabels[row], row / 2, (row % 2) * 2 + 1);
  }
  facts->setColumnStretch(1, 1);
  facts->setColumnStretch(3, 2);

  // The buttons: fetch and edit on the left, OK and Cancel on the right.
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_pFetchButton);
  buttons->addWidget(m_pImageButton);
  buttons->addWidget(m_pEditButton);
  buttons->addStretch(1);
  buttons->addWidget(m_pOKButton);
  buttons->addWidget(m_pCancelButton);

  // The cover stands to the right of the fields and the tracks, its commands below it.
  auto* cover = new QVBoxLayout;
  cover->addWidget(m_pCoverLabel);
  cover->addWidget(m_pCoverSetButton);
  cover->addWidget(m_pCoverRemoveButton);
  cover->addWidget(m_pCoverFetchButton);
  cover->addWidget(m_pCoverNote);
  cover->addStretch(1);

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(facts);
  left->addWidget(label("ディスク情報", m_listTracks));
  left->addWidget(m_listTracks, 1);

  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addLayout(cover);

  // The commands that give the disc back, and what was given back before.
  auto* submit = new QHBoxLayout;
  submit->addWidget(m_pMbSubmitButton);
  submit->addWidget(m_pMbSeedButton);
  submit->addWidget(m_pSubmitNote, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(m_pFetchNote);
  layout->addLayout(submit);
  layout->addLayout(buttons);
  resize(760, 600);

  m_pProgressDlg = new CRUNOProgressDlg(this);
}

CRUNODiscDlg::~CRUNODiscDlg() {
  if (m_pCddb) {
    try {
      m_pCddb->Shutdown();
    } catch (const CComError&) {
      // Nothing is left to tell the user when the program closes.
    }
    m_pCddb->SetUI(nullptr);
    m_pCddb->SetRunner(nullptr);
  }
  m_session.Wait();
  m_fetch.SetControl(nullptr);
}

void CRUNODiscDlg::SetDisc(CRUNODisc* pDisc) {
  m_pSourceDisc = pDisc;
  m_bFetched = false;
  m_strCoverPath.clear();
  m_strReleaseId.clear();
  m_coverChange = CoverChange::none;
  m_coverBytes.clear();
  m_facts = CRUNOSidecar::Entry();
  m_submitted = CRUNOSidecar::Entry();
  if (pDisc)
    m_disc.CopyFrom(*pDisc);
  else
    m_disc.CopyFrom(CRUNODisc());
}

void CRUNODiscDlg::SetCddbControl(std::unique_ptr<IRUNOCddbControl> pControl) {
  if (m_pCddb) return;
  m_pCddb = std::move(pControl);
  if (!m_pCddb) return;
  // Set up as the HTTP control would be at the first opening.
  m_pCddb->SetUI(&m_session);
  m_pCddb->SetRunner(&m_session);
}

void CRUNODiscDlg::SetCover(const QString& path, const std::string& releaseId) {
  m_strCoverPath = path;
  m_strReleaseId = releaseId;
}

void CRUNODiscDlg::SetFacts(const CRUNOSidecar::Entry& facts) { m_facts = facts; }

QString CRUNODiscDlg::ReleaseUrl(const std::string& releaseId) {
  // A release id is a UUID: hex digits and dashes, nothing that could change the address.
  if (releaseId.empty() || releaseId.size() > 64) return {};
  for (char c : releaseId)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return {};
  return QStringLiteral("https://musicbrainz.org/release/") + QString::fromLatin1(releaseId.c_str());
}

void CRUNODiscDlg::ShowFacts() {
  // A disc with neither an id nor a table of contents takes its barcode as its id on OK.
  const bool known = !m_disc.GetMediaId().empty() || !m_disc.GetToc().empty();
  m_pBarcodeEdit->setToolTip(
      known ? QString::fromUtf8("CD のケースのバーコード。カタログと一緒に保存されます")
            : QString::fromUtf8("CD のケースのバーコード。ディスクの ID と目次がないため、OK でこのバーコードが"
                                "ディスクの ID になります"));
  // This run's fetch's facts once it filled the disc, else the sidecar's.
  CRUNOSidecar::Entry facts = m_facts;
  if (m_bFetched) facts = m_fetch.GetSidecarEntry();
  const IRUNOLookupSource* source = RUNOLookupSources::Find(facts.source);
  const QString none = QString::fromUtf8("—");
  auto show = [&](int row, const std::string& text) {
    m_factLabels[row]->setText(text.empty() ? none : QString::fromStdString(text));
    m_factLabels[row]->setToolTip({});
  };
  show(kFactSource, source ? std::string(source->Title()) : facts.source);
  show(kFactCountry, facts.country);
  show(kFactCatalogNumber, facts.catalogNumber);
  show(kFactMedium, facts.medium);
  const QString url = ReleaseUrl(facts.releaseId);
  if (url.isEmpty()) {
    show(kFactRelease, facts.releaseId);
    m_factLabels[kFactRelease]->setTextFormat(Qt::PlainText);
  } else {
    m_factLabels[kFactRelease]->setTextFormat(Qt::RichText);
    m_factLabels[kFactRelease]->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(url, QString::fromLatin1(facts.releaseId.c_str())));
    m_factLabels[kFactRelease]->setToolTip(QString::fromUtf8("MusicBrainz のリリースのページを開きます: ") + url);
  }
}

int CRUNODiscDlg::exec() {
  OnInitDialog();
  return QDialog::exec();
}

void CRUNODiscDlg::OnInitDialog() {
  m_bModified = false;
  m_fetch.ResetCddbDisc();
  InitCddbControl();
  ApplyClientInfo();
  WaitForCddb();
  FillCombos();
  UpdateControls();
  SetCoverNote({});
  ShowCover();
  ShowFacts();
  m_pBarcodeEdit->setText(QString::fromStdString(m_facts.barcode));
  ShowSubmissions();
  m_pArtistEdit->setFocus();
}

void CRUNODiscDlg::InitCddbControl() {
  if (m_pCddb) return;
  const CRUNOErrorReporter reporter(&m_reporter);
  try {
    RUNOCddbGlobalInit();
    m_cddbInfo = RUNOCddbConfig::Load();
    m_bCddbInfoLoaded = true;
    RUNOCddbSettings settings;
    if (m_pSettings) {
      settings.hostName = m_pSettings->GetHostName().toStdString();
      settings.port = m_pSettings->GetPort();
      settings.userName = m_pSettings->GetUserName().toStdString();
      settings.password = m_pSettings->GetPassword().toStdString();
    }
    auto control = std::make_unique<CRUNOCddbControl>();
    RUNOSetUpCddbControl(*control, m_cddbInfo, settings);
    control->SetUI(&m_session);
    control->SetRunner(&m_session);
    m_pCddb = std::move(control);
  } catch (const CComError& e) {
    // Without the control the fetch reports it; the next opening tries again.
    reporter.ShowComError(e);
  }
}

void CRUNODiscDlg::ApplyClientInfo() {
  if (!m_pCddb || !m_bCddbInfoLoaded) return;
  // The user's own address and server win over the installation data's, and the options
  // may have changed them since the last opening.
  RUNOCddbClientInfo info = m_cddbInfo;
  if (m_pSettings) {
    if (!m_pSettings->GetCddbEmail().isEmpty()) info.user = m_pSettings->GetCddbEmail().toStdString();
    if (!m_pSettings->GetCddbServer().isEmpty()) info.server = m_pSettings->GetCddbServer().toStdString();
  }
  m_pCddb->SetClientInfo(info);
  // The sources in the user's order (CD-Text, the cache, MusicBrainz, CDDB on a fresh home);
  // CDDB is skipped with a line in the progress text while no address is known.
  RUNOLookupOptions options;
  options.order = RUNOLookup::DefaultOrder();
  if (m_pSettings) {
    std::vector<std::string> order;
    for (const QString& name : m_pSettings->GetLookupSources())
      if (RUNOLookupSources::Find(name.toStdString())) order.push_back(name.toStdString());
    options.order = std::move(order);
    options.email = m_pSettings->GetCddbEmail().toStdString();
    options.contact = m_pSettings->GetLookupContact().toStdString();
    options.cddbServer = m_pSettings->GetCddbServer().toStdString();
    options.allSources = m_pSettings->GetLookupAll();
  }
  m_pCddb->SetLookupOptions(options);
}

void CRUNODiscDlg::WaitForCddb() {
  m_bCddbReady = false;
  if (!m_pCddb) return;
  try {
    RUNOWaitForCddb(*m_pCddb, kMaxStatusQueries);
    m_bCddbReady = true;
  } catch (const CComError& e) {
    CRUNOErrorReporter(&m_reporter).ShowComError(e);
  }
}

void CRUNODiscDlg::FillCombos() {
  m_comboGenre->clear();
  m_comboLanguage->clear();
  if (m_bCddbReady) {
    if (!m_pGenreList) m_pGenreList = &m_pCddb->GetGenreList(0);
    if (!m_pLanguageList) m_pLanguageList = &m_pCddb->GetLanguageList(0);
    m_ui.SetLists(m_pGenreList, m_pLanguageList);
  }
  auto fill = [](QComboBox* combo, const CRUNOCddbList* list) {
    if (!list) return;
    for (int n = 1; n <= list->GetCount(); ++n) AddSorted(combo, QString::fromStdString(list->GetEntry(n)->name));
  };
  fill(m_comboGenre, m_pGenreList);
  fill(m_comboLanguage, m_pLanguageList);
  if (m_comboGenre->count() > 0) m_comboGenre->setCurrentIndex(0);
  if (m_comboLanguage->count() > 0) m_comboLanguage->setCurrentIndex(0);
}

void CRUNODiscDlg::AddSorted(QComboBox* pCombo, const QString& text) {
  int pos = 0;
  while (pos < pCombo->count() && QString::compare(pCombo->itemText(pos), text, Qt::CaseInsensitive) <= 0) ++pos;
  pCombo->insertItem(pos, text);
}

void CRUNODiscDlg::SelectComboText(QComboBox* pCombo, const QString& text) {
  // An empty text begins every entry; the disc says nothing, so "不明" is shown and kept.
  const QString wanted = text.isEmpty() ? QString::fromUtf8(kRUNOCddbUnknown) : text;
  for (int i = 0; i < pCombo->count(); ++i) {
    if (pCombo->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
      pCombo->setCurrentIndex(i);
      return;
    }
  }
  AddSorted(pCombo, wanted);
  pCombo->setCurrentIndex(pCombo->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CRUNODiscDlg::FitTrackColumns() {
  // Index and time fit their widest text in the dialog's font, and at least two digits and
  // "00:00"; the title takes the rest.
  QStringList indexes{QStringLiteral("00")};
  QStringList times{QStringLiteral("00:00")};
  for (int row = 0; row < m_listTracks->rowCount(); ++row) {
    if (const QTableWidgetItem* cell = m_listTracks->item(row, 0)) indexes.append(cell->text());
    if (const QTableWidgetItem* cell = m_listTracks->item(row, 2)) times.append(cell->text());
  }
  m_pDragged->Fit({RUNOColumns::FitWidth(m_listTracks, indexes, kNarrowColumn),
                   RUNOColumns::FitWidth(m_listTracks, times, kNarrowColumn)});
}

void CRUNODiscDlg::LoadDraggedWidths() {
  m_pDragged->SetWidths(CRUNOSettings::ParseColumnWidths(CRUNOSettings::LoadWindowLayout().discDlgColumns));
}

void CRUNODiscDlg::SaveDraggedWidths() {
  if (!m_pDragged->TakeDragged()) return;
  CRUNOSettings::WindowLayout layout = CRUNOSettings::LoadWindowLayout();
  layout.discDlgColumns = CRUNOSettings::ColumnWidthsText(m_pDragged->Widths());
  // A store that refuses it costs the next opening its widths only.
  CRUNOSettings::SaveWindowLayout(layout);
}

void CRUNODiscDlg::UpdateControls() {
  m_strShownArtist = m_strArtist = QString::fromStdString(RUNOExact::Text(m_disc, CRUNODisc::kArtist));
  m_strShownGenre = m_strGenre = RUNOText::FromCatalogue(m_disc.GetGenre());
  m_strShownLanguage = m_strLanguage = RUNOText::FromCatalogue(m_disc.GetLanguage());
  m_strShownTitle = m_strTitle = QString::fromStdString(RUNOExact::Text(m_disc, CRUNODisc::kTitle));
  m_strShownYear = m_strYear = QString::fromStdString(RUNOExact::Text(m_disc, CRUNODisc::kYear));
  m_strShownLabel = m_strLabel = QString::fromStdString(RUNOExact::Text(m_disc, CRUNODisc::kLabel));
  m_strShownNotes = m_strNotes = QString::fromStdString(RUNOExact::Text(m_disc, CRUNODisc::kNotes));

  m_listTracks->setUpdatesEnabled(false);
  m_listTracks->clearContents();
  m_listTracks->setRowCount(static_cast<int>(m_disc.GetTrackCount()));
  int row = 0;
  for (auto pos = m_disc.GetFirstTrackPosition(); pos; ++row) {
    CRUNOTrack* track = m_disc.GetNext(pos);
    QTableWidgetItem* index = Cell(RUNOText::FromCatalogue(track->IndexView()));
    index->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(track)));
    m_listTracks->setItem(row, 0, index);
    QTableWidgetItem* title = Cell(QString::fromStdString(RUNOExact::Text(*track, CRUNOTrack::kTitle)));
    if (const std::string stored = RUNOExact::StoredIfInexact(*track, CRUNOTrack::kTitle); !stored.empty())
      title->setToolTip(RUNOText::StoredNote(stored));
    m_listTracks->setItem(row, 1, title);
    m_listTracks->setItem(row, 2, Cell(RUNOText::FromCatalogue(track->TimeView())));
  }
  FitTrackColumns();
  m_listTracks->setUpdatesEnabled(true);
  UpdateSubmitButtons();

  // Exchange towards the controls; a text the file stores in its best-fit form says so.
  m_pArtistEdit->setText(m_strArtist);
  m_pTitleEdit->setText(m_strTitle);
  m_pYearEdit->setText(m_strYear);
  m_pLabelEdit->setText(m_strLabel);
  m_pNotesEdit->setPlainText(m_strNotes);
  // The box gives its lines back with "\n" whatever the record's line ends were: an untouched
  // note compares with what the box gives, so its bytes stay.
  m_strShownNotes = m_pNotesEdit->toPlainText();
  const auto note = [](const std::string& stored) { return stored.empty() ? QString() : RUNOText::StoredNote(stored); };
  m_pArtistEdit->setToolTip(note(RUNOExact::StoredIfInexact(m_disc, CRUNODisc::kArtist)));
  m_pTitleEdit->setToolTip(note(RUNOExact::StoredIfInexact(m_disc, CRUNODisc::kTitle)));
  m_pLabelEdit->setToolTip(note(RUNOExact::StoredIfInexact(m_disc, CRUNODisc::kLabel)));
  m_pNotesEdit->setToolTip(note(RUNOExact::StoredIfInexact(m_disc, CRUNODisc::kNotes)));
  SelectComboText(m_comboGenre, m_strGenre);
  SelectComboText(m_comboLanguage, m_strLanguage);
  // What the combos show now (an empty text shows as "不明"): left as shown, OK keeps the
  // record's own text, so OK without a change changes nothing.
  m_strShownGenre = m_comboGenre->currentIndex() >= 0 ? m_comboGenre->currentText() : QString();
  m_strShownLanguage = m_comboLanguage->currentIndex() >= 0 ? m_comboLanguage->currentText() : QString();
  m_pReadings->Load(m_disc);
}

void CRUNODiscDlg::OnFetch() {
  if (m_bFetching || m_session.IsRunning() || m_pProgressDlg->isVisible()) return;
  // No drive is set (none was found on this machine): the user may point at an image or
  // paste a table of contents instead.
  if (!m_pSettings || m_pSettings->GetDrive().isEmpty()) {
    // A disc in the hand, without its table of contents: looked up by what is printed on it.
    RUNOLookupSearch search;
    if (!DriveLessSearch(search)) return;
    if (!search.Empty()) return RunFetch(false, search);
    return OnFetchFromImage();
  }
  RunFetch(false);
}

bool CRUNODiscDlg::CheckTypedBarcode(std::string& digits) {
  std::string why;
  const std::optional<std::string> checked = RUNOBarcode::Check(m_pBarcodeEdit->text().trimmed().toStdString(), &why);
  if (checked) {
    digits = *checked;
    return true;
  }
  RUNOMessage message;
  message.caption = "エラー";
  message.text = why;
  message.icon = RUNOMessage::iconExclamation;
  message.buttons = RUNOMessage::buttonsOK;
  m_reporter.ShowMessage(message);
  m_pBarcodeEdit->setFocus();
  m_pBarcodeEdit->selectAll();
  return false;
}

bool CRUNODiscDlg::DriveLessSearch(RUNOLookupSearch& search) {
  search = {};
  if (!m_disc.GetToc().empty()) return true;
  if (!m_pBarcodeEdit->text().trimmed().isEmpty()) return CheckTypedBarcode(search.barcode);
  search.title = m_pTitleEdit->text().trimmed().toStdString();
  if (!search.title.empty()) search.artist = m_pArtistEdit->text().trimmed().toStdString();
  return true;
}

bool CRUNODiscDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pBarcodeEdit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnSearchBarcode();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CRUNODiscDlg::OnSearchBarcode() {
  if (m_bFetching || m_session.IsRunning() || m_pProgressDlg->isVisible()) return;
  if (m_pBarcodeEdit->text().trimmed().isEmpty()) {
    RUNOMessage message;
    message.caption = "エラー";
    message.text = "バーコードを入力してください。CD のケースの裏にある 13 桁 (JAN・EAN) か 12 桁 (UPC) の数字です。";
    message.icon = RUNOMessage::iconExclamation;
    message.buttons = RUNOMessage::buttonsOK;
    m_reporter.ShowMessage(message);
    m_pBarcodeEdit->setFocus();
    return;
  }
  RUNOLookupSearch search;
  if (!CheckTypedBarcode(search.barcode)) return;
  RunFetch(false, search);
}

void CRUNODiscDlg::OnFetchFromImage() {
  if (m_bFetching || m_session.IsRunning() || m_pProgressDlg->isVisible()) return;
  CRUNOTocSourceDlg chooser(this);
  if (m_tocFileHook) chooser.SetFileHook(m_tocFileHook);
  // Cancelled: nothing to say, the dialog stays as it was.
  if (chooser.exec() != QDialog::Accepted) return;
  if (chooser.GetChoice() == CRUNOTocSourceDlg::Choice::toc)
    m_cdDevice.PickToc(chooser.GetToc());
  else
    m_cdDevice.PickImage(QFile::encodeName(chooser.GetImagePath()).toStdString());
  RunFetch(true);
  m_cdDevice.PickDrive();
}

void CRUNODiscDlg::RunFetch(bool picked, const RUNOLookupSearch& search) {
  // One fetch at a time: a click that reaches the dialog while one runs is ignored.
  if (m_bFetching || m_session.IsRunning() || m_pProgressDlg->isVisible()) return;
  const CFetching fetching(m_bFetching);
  m_cddbSettings.drive = m_pSettings ? m_pSettings->GetDrive().toStdString() : std::string();
  // The picked image or TOC stands in for the drive: the fetch needs a drive to read.
  if (picked && m_cddbSettings.drive.empty()) m_cddbSettings.drive = "-";
  m_fetch.SetControl(m_bCddbReady ? m_pCddb.get() : nullptr);
  m_fetch.SetSettings(&m_cddbSettings);
  m_fetchDisc.CopyFrom(m_disc);
  if (picked) {
    // The disc is what was picked: its id, tracks and TOC are read from it afresh.
    m_fetchDisc.SetMediaId({});
    m_fetchDisc.SetToc({});
  }
  m_fetch.SetDisc(&m_fetchDisc);
  m_fetch.SetSearch(search);
  m_fetch.SetProgress(&m_session);
  // A look-up that brings a release id brings its cover too, in the same fetch, unless the
  // disc shows one already (a cover of the user's own is not replaced behind their back).
  m_fetch.SetFetchCovers(!IsCoverShown());
  m_session.SetControl(m_bCddbReady ? m_pCddb.get() : nullptr);
  m_session.SetProgress(this);
  m_strFetchNotes.clear();
  m_pFetchNote->hide();
  m_ui.ResetEditor();
  const CRUNOCddbDiscPtr previousCddbDisc = m_fetch.GetCddbDisc();
  auto calledOff = [&] {
    // The user called the fetch off: the dialog stays as it was before it.
    m_fetch.SetCddbDisc(previousCddbDisc);
    m_ui.ResetEditor();
  };
  // The worker reads the disc and looks it up (an exact match fills the disc there).
  RUNOFetchFound found = RUNOFetchFound::ended;
  if (!RunFetchStep([this, &found] { found = m_fetch.Look(); })) return calledOff();
  if (found == RUNOFetchFound::choice) {
    // The user chooses on the GUI thread; the worker completes the chosen disc. The candidate
    // with the disc's own barcode (typed, or read from the CD) is offered first.
    std::string own = GetTypedBarcode();
    if (own.empty()) own = m_fetch.GetCatalogueNumber();
    m_ui.SetOwnBarcode(own);
    const int choice = m_ui.ChooseDisc(m_fetch.GetCandidates());
    // Esc or キャンセル in the choice: nothing is filled and nothing said; what was read
    // from the CD is kept, as after any fetch that filled nothing.
    if (choice != 0 && !RunFetchStep([this, choice] { m_fetch.Take(choice); })) return calledOff();
  } else if (found == RUNOFetchFound::none && m_fetch.GetCddbDisc()) {
    // No match: the user may describe the disc in the editor.
    m_ui.EditDisc(*m_fetch.GetCddbDisc(), kDiscEditorFlags);
  }
  // What the user described in the editor after a fruitless look-up is kept.
  const CRUNOCddbDiscPtr cddbDisc = m_fetch.GetCddbDisc();
  if (m_ui.IsEditorConfirmed() && cddbDisc && m_ui.GetEditedDisc() == cddbDisc.get()) {
    m_fetch.SetControl(m_pCddb.get());
    m_fetch.FillFromCddbDisc(*cddbDisc);
  }
  // What was read from the CD is kept either way; the texts typed before "取得" give way
  // only to a disc the fetch filled in.
  const QString typedArtist = m_pArtistEdit->text(), typedTitle = m_pTitleEdit->text();
  const QString typedGenre = m_comboGenre->currentText(), typedLanguage = m_comboLanguage->currentText();
  const QString typedYear = m_pYearEdit->text(), typedLabel = m_pLabelEdit->text();
  const QString typedNotes = m_pNotesEdit->toPlainText();
  m_disc.CopyFrom(m_fetchDisc);
  m_ui.ResetEditor();
  UpdateControls();
  if (m_fetch.IsFilled()) {
    m_bFetched = true;
    // The release's cover came with the fetch; one the archive does not have is no news.
    if (const auto& fetched = m_fetch.GetFetchedCover())
      TakeCover(QByteArray(fetched->data(), static_cast<qsizetype>(fetched->size())));
    else if (!m_fetch.GetCoverError().empty())
      SetCoverNote(QString::fromUtf8("カバーを取得できませんでした: ") +
                   QString::fromStdString(m_fetch.GetCoverError()));
  }
  UpdateCoverButtons();
  ShowFacts();
  // The barcode of the release that filled the disc (or the CD's own) takes the field.
  if (m_fetch.IsFilled()) {
    if (const std::string fetched = m_fetch.GetSidecarEntry().barcode; !fetched.empty()) {
      m_pBarcodeEdit->setText(QString::fromStdString(fetched));
    }
  }
  if (!m_fetch.IsFilled()) {
    m_pArtistEdit->setText(typedArtist);
    m_pTitleEdit->setText(typedTitle);
    m_pYearEdit->setText(typedYear);
    m_pLabelEdit->setText(typedLabel);
    m_pNotesEdit->setPlainText(typedNotes);
    m_comboGenre->setCurrentIndex(m_comboGenre->findText(typedGenre, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_comboLanguage->setCurrentIndex(
        m_comboLanguage->findText(typedLanguage, Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
}

bool CRUNODiscDlg::RunFetchStep(std::function<void()> step) {
  m_pProgressDlg->SetStartTarget(
      this,
      [this, step = std::move(step)] {
        m_session.Start(step, [this] { m_pProgressDlg->Finish(CRUNOProgressDlg::kFinishWithFocus); });
      },
      [this] { CancelFetch(); });
  try {
    m_pProgressDlg->RunModal();
  } catch (const std::exception&) {
    CRUNOErrorReporter(&m_reporter).ShowError(RUNO_ERR_UNEXPECTED);
  }
  // The progress dialog's loop may end before the worker (the program quitting, which has
  // cancelled it): the step's results are read only once it has returned.
  m_session.Wait();
  if (m_pProgressDlg->IsCancelled() || m_session.IsCancelled()) return false;
  const std::string notes = m_session.ShowMessages();
  if (!notes.empty()) m_strFetchNotes += (m_strFetchNotes.empty() ? "" : "\n") + notes;
  m_pFetchNote->setText(QString::fromStdString(m_strFetchNotes));
  m_pFetchNote->setVisible(!m_strFetchNotes.empty());
  return true;
}

void CRUNODiscDlg::CancelFetch() { m_session.Cancel(); }

bool CRUNODiscDlg::GetFetchedFacts(CRUNOSidecar::Entry& entry) const {
  if (!m_bFetched) return false;
  entry = m_fetch.GetSidecarEntry();
  // What was given back of the disc stays known beside the fetched facts.
  TakeSubmissions(entry, m_facts, m_submitted);
  return true;
}

std::string CRUNODiscDlg::GetTypedBarcode() const {
  const std::string typed = m_pBarcodeEdit->text().trimmed().toStdString();
  return RUNOBarcode::Check(typed).value_or(typed);
}

bool CRUNODiscDlg::GetChangedFacts(CRUNOSidecar::Entry& entry) const {
  const std::string typed = GetTypedBarcode();
  // A fetch's facts, or what was given back of the disc, with the stored ones beside them.
  if (!GetFetchedFacts(entry) && !GetSubmittedFacts(entry)) {
    if (typed == m_facts.barcode) return false;
    entry = m_facts;
  }
  entry.barcode = typed;
  return true;
}

void CRUNODiscDlg::Finish() { m_pProgressDlg->Finish(CRUNOProgressDlg::kFinishWithFocus); }

void CRUNODiscDlg::ShowText(const std::string& text) { m_pProgressDlg->SetStatusText(QString::fromStdString(text)); }

void CRUNODiscDlg::OnEdit() {
  if (m_bFetching || m_session.IsRunning() || m_pProgressDlg->isVisible()) return;
  // The disc this opening fetched, else a new entry of what the dialog shows.
  if (!m_fetch.GetCddbDisc()) m_fetch.SetCddbDisc(MakeCddbDisc());
  const CRUNOCddbDiscPtr cddbDisc = m_fetch.GetCddbDisc();
  const bool changed = RUNOIsDiscChanged(m_ui.EditDisc(*cddbDisc, kDiscEditorFlags));
  m_ui.ResetEditor();
  if (!changed) return;
  m_bModified = true;
  // The dialog shows the disc as the editor left it: OK stores it, and sends it when asked.
  m_fetchDisc.CopyFrom(m_disc);
  m_fetch.SetDisc(&m_fetchDisc);
  m_fetch.SetControl(m_bCddbReady ? m_pCddb.get() : nullptr);
  m_fetch.FillFromCddbDisc(*cddbDisc);
  m_disc.CopyFrom(m_fetchDisc);
  UpdateControls();
}

CRUNOCddbDiscPtr CRUNODiscDlg::MakeCddbDisc() {
  CRUNODisc shown;
  WriteFields(shown);
  auto disc = std::make_shared<CRUNOCddbDisc>();
  disc->m_strArtist = RUNOExact::Text(shown, CRUNODisc::kArtist);
  disc->m_strTitle = RUNOExact::Text(shown, CRUNODisc::kTitle);
  disc->m_strLabel = RUNOExact::Text(shown, CRUNODisc::kLabel);
  disc->m_strYear = RUNOExact::Text(shown, CRUNODisc::kYear);
  disc->m_strNotes = RUNOExact::Text(shown, CRUNODisc::kNotes);
  disc->m_strToc = shown.GetToc();
  // The lists' ids of the genre and language names the dialog shows ("不明": none).
  const auto idOf = [](const CRUNOCddbList& list, const std::string& name) {
    for (const CRUNOCddbList::Entry& entry : list.m_entries)
      if (entry.name == name && name != kRUNOCddbUnknown) return entry.id;
    return std::string();
  };
  disc->m_strGenreId =
      idOf(m_pGenreList ? *m_pGenreList : CRUNOCddbList::Genres(), RUNOCodec::Cp932ToUtf8(shown.GetGenre()));
  disc->m_strLanguageId = idOf(m_pLanguageList ? *m_pLanguageList : CRUNOCddbList::Languages(),
                               RUNOCodec::Cp932ToUtf8(shown.GetLanguage()));
  for (auto pos = shown.GetFirstTrackPosition(); pos;)
    disc->m_trackTitles.push_back(RUNOExact::Text(*shown.GetNext(pos), CRUNOTrack::kTitle));
  disc->m_bComplete = true;
  return disc;
}

void CRUNODiscDlg::UpdateSubmitButtons() {
  const bool toc = !m_disc.GetToc().empty();
  m_pMbSubmitButton->setEnabled(toc);
  if (!toc)
    m_pMbSubmitButton->setToolTip(
        QString::fromUtf8("ディスクの目次 (TOC) がないため、登録できません。先に「取得」で CD を読み込んでください。"));
  else
    m_pMbSubmitButton->setToolTip(
        QString::fromUtf8("このディスクの ID を MusicBrainz のリリースに登録するページをブラウザで開きます"));
}

void CRUNODiscDlg::ShowSubmissions() {
  // The sidecar's records of the disc as it was opened, and this opening's over them.
  CRUNOSidecar::Entry shown;
  TakeSubmissions(shown, m_facts, m_submitted);
  const QString text = RUNODiscSubmit::SubmissionsText(shown);
  m_pSubmitNote->setText(text);
  m_pSubmitNote->setToolTip(text);
}

bool CRUNODiscDlg::GetSubmittedFacts(CRUNOSidecar::Entry& entry) const {
  if (!m_submitted.HasSubmissions()) return false;
  // After Cancel the disc keeps its facts; the records belong to it only while the dialog
  // worked on the disc it was opened for.
  const bool accepted = result() == QDialog::Accepted;
  if (!accepted && m_pSourceDisc &&
      (m_disc.GetMediaId() != m_pSourceDisc->GetMediaId() || m_disc.GetToc() != m_pSourceDisc->GetToc()))
    return false;
  entry = accepted && m_bFetched ? m_fetch.GetSidecarEntry() : m_facts;
  TakeSubmissions(entry, m_facts, m_submitted);
  return true;
}

void CRUNODiscDlg::OnMbSubmit() {
  // In the editor of a fetch that found nothing, the disc is the one the fetch has read.
  const CRUNODisc& disc = m_bFetching ? m_fetchDisc : m_disc;
  QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
  std::string address;
  try {
    RUNODiscLayout layout;
    if (!RUNODiscSubmit::LayoutOf(disc, layout))
      throw CComError(RUNO_E_CDDB_BADTOC,
                      "ディスクの目次 (TOC) がないため、MusicBrainz に登録できません。\n"
                      "先に「取得」で CD を読み込んでください。");
    ReadDriveLayout(layout);
    const std::string server = m_bCddbInfoLoaded ? m_cddbInfo.mbServer : RUNOCddbConfig::Load().mbServer;
    address = RUNOMbSubmission::SubmissionUrl(server, layout);
  } catch (const CComError& e) {
    CRUNOErrorReporter(&m_reporter).ShowComError(e);
    return;
  }
  const QString url = QString::fromStdString(address);
  const bool opened = QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
  m_submitted.mbSubmitted = RUNODiscSubmit::Today();
  ShowSubmissions();
  CRUNOMbSubmitDlg dlg(owner);
  dlg.SetAddress(url, opened);
  dlg.exec();
}

void CRUNODiscDlg::ReadDriveLayout(RUNODiscLayout& layout) {
  // Only the disc itself says whether its last track is an enhanced CD's data session and how
  // its tracks are numbered; the record keeps neither. The drive is read behind the progress
  // dialog, and its disc counts when its table of contents is the record's.
  const std::string drive = m_pSettings ? m_pSettings->GetDrive().toStdString() : std::string();
  if (drive.empty() || m_session.IsRunning() || m_pProgressDlg->isVisible()) return;
  RUNODiscLayout read;
  std::uint32_t error = 1;
  // Between a fetch's steps (the editor after no match) the fetch's own mark stands.
  std::optional<CFetching> reading;
  if (!m_bFetching) reading.emplace(m_bFetching);
  const bool done = RunFetchStep([&] { error = RUNOMbSubmission::ReadLayout(drive, read); });
  m_pProgressDlg->SetStatusText({});
  if (!done || error != 0) return;
  if (read.toc.GetOffsets() == layout.toc.GetOffsets() && read.toc.GetLeadout() == layout.toc.GetLeadout())
    layout = read;
}

void CRUNODiscDlg::OnMbSeed() {
  if (m_bFetching) return;
  CRUNODisc shown;
  WriteFields(shown);
  // The barcode the look-up or the sidecar knows, else the one the CD holds.
  std::string barcode = m_bFetched ? m_fetch.GetSidecarEntry().barcode : m_facts.barcode;
  if (barcode.empty()) barcode = m_fetch.GetCatalogueNumber();
  std::string page;
  try {
    const std::string server = m_bCddbInfoLoaded ? m_cddbInfo.mbServer : RUNOCddbConfig::Load().mbServer;
    page = RUNOReleaseSeeding::Page(server, RUNOReleaseSeeding::FromDisc(shown, barcode));
  } catch (const CComError& e) {
    CRUNOErrorReporter(&m_reporter).ShowComError(e);
    return;
  }
  QString error;
  const QString path = RUNODiscSubmit::WriteSeedPage(page, &error);
  if (path.isEmpty()) {
    ShowErrorText("MusicBrainz に送るページを書き込めません。\n(" + error.toStdString() + ")");
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
    ShowErrorText("ブラウザを開けませんでした。次のファイルをブラウザで開いてください。\n" + path.toStdString());
}

void CRUNODiscDlg::OnDblclkTrackList() {
  const QModelIndexList rows = m_listTracks->selectionModel()->selectedRows(0);
  if (rows.isEmpty()) return;
  const int row = rows.first().row();
  QTableWidgetItem* index = m_listTracks->item(row, 0);
  auto* track = index ? reinterpret_cast<CRUNOTrack*>(index->data(Qt::UserRole).value<quintptr>()) : nullptr;
  if (!track) return;
  CRUNOTrackDlg dlg(this);
  dlg.SetTrack(track);
  if (dlg.exec() == QDialog::Accepted)
    m_listTracks->item(row, 1)->setText(QString::fromStdString(RUNOExact::Text(*track, CRUNOTrack::kTitle)));
}

std::string CRUNODiscDlg::CoverReleaseId() const {
  if (m_bFetched) {
    const std::string fetched = m_fetch.GetSidecarEntry().releaseId;
    if (!fetched.empty()) return fetched;
  }
  return m_strReleaseId;
}

bool CRUNODiscDlg::IsCoverShown() const {
  return m_coverChange == CoverChange::set || (m_coverChange == CoverChange::none && !m_strCoverPath.isEmpty());
}

void CRUNODiscDlg::SetCoverNote(const QString& text) {
  // The note is broken into lines of the cover's width (between words, or anywhere in a word
  // too long for a line, such as an address); more lines than the column has room for end in
  // "…", and the whole text is the tooltip.
  const QFontMetrics metrics(m_pCoverNote->font());
  const int width = m_pCoverNote->width() - 2 * m_pCoverNote->margin();
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, m_pCoverNote->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (paragraph.isEmpty()) lines << QString();
  }
  const bool elided = lines.size() > kCoverNoteLines;
  if (elided) {
    QString rest = lines.mid(kCoverNoteLines - 1).join(QString());
    lines = lines.mid(0, kCoverNoteLines - 1);
    lines << metrics.elidedText(rest, Qt::ElideRight, width);
  }
  m_pCoverNote->setText(text.isEmpty() ? QString() : lines.join(QLatin1Char('\n')));
  m_pCoverNote->setToolTip(elided ? text : QString());
}

void CRUNODiscDlg::ShowCover() {
  // Decoded at the label's size off the GUI thread: shown again when it has come.
  QPixmap picture;
  if (m_coverChange == CoverChange::set)
    picture = m_pCoverLoader->GetBytes(m_coverBytes);
  else if (m_coverChange == CoverChange::none && !m_strCoverPath.isEmpty())
    picture = m_pCoverLoader->GetFile(m_strCoverPath);
  else
    picture = m_pCoverLoader->GetFile(QString());
  if (picture.isNull()) {
    m_pCoverLabel->setPixmap(QPixmap());
    // A new image whose header read well but whose picture does not decode says so.
    m_pCoverLabel->setText(QString::fromUtf8(m_pCoverLoader->IsLoading()         ? "読み込み中..."
                                             : m_coverChange == CoverChange::set ? "画像を表示できません"
                                                                                 : "カバーなし"));
  } else {
    m_pCoverLabel->setPixmap(picture);
  }
  UpdateCoverButtons();
}

void CRUNODiscDlg::UpdateCoverButtons() {
  // A cover is kept by the disc's media id and table of contents: a disc with neither (a new
  // one before its CD was read) has nothing to keep it by.
  const bool known = !m_disc.GetMediaId().empty() || !m_disc.GetToc().empty();
  const bool shown = IsCoverShown();
  const QString noId = QString::fromUtf8(
      "ディスクの ID と目次がないため、カバーを保存できません。先に「取得」で CD を読み込んでください。");
  m_pCoverSetButton->setEnabled(known);
  m_pCoverSetButton->setToolTip(known ? QString::fromUtf8("画像ファイルをこのディスクのカバーにします") : noId);
  m_pCoverRemoveButton->setEnabled(known && shown);
  const bool releaseKnown = !CoverReleaseId().empty();
  m_pCoverFetchButton->setEnabled(known && releaseKnown && m_pCddb);
  m_pCoverFetchButton->setToolTip(
      releaseKnown
          ? QString::fromUtf8("Cover Art Archive からカバーを取得します")
          : QString::fromUtf8(
                "MusicBrainz のリリース ID がないため取得できません。先に「取得」でディスク情報を取得してください。"));
}

void CRUNODiscDlg::ShowCoverError(const std::string& text) { ShowErrorText(text); }

void CRUNODiscDlg::ShowErrorText(const std::string& text) {
  RUNOMessage message;
  message.caption = "エラー";
  message.text = text;
  message.icon = RUNOMessage::iconExclamation;
  message.buttons = RUNOMessage::buttonsOK;
  m_reporter.ShowMessage(message);
}

bool CRUNODiscDlg::TakeCover(const QByteArray& bytes) {
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (static_cast<std::size_t>(bytes.size()) > CRUNOCoverStore::kMaxBytes) {
    ShowCoverError("画像が大きすぎます。カバーにできるのは 10 MB までの画像です。");
    return false;
  }
  // Only the header is read here: the picture is decoded off the GUI thread, and never one
  // that declares more pixels than a cover may have.
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader probe(&buffer);
  if (!CRUNOCoverStore::ImageType(view) || !buffer.open(QIODevice::ReadOnly) || !probe.canRead() ||
      !probe.size().isValid()) {
    ShowCoverError("画像として読み込めません。JPEG, PNG, GIF, BMP, WebP の画像ファイルを選んでください。");
    return false;
  }
  if (CRUNOCoverStore::HasTooManyPixels(view)) {
    ShowCoverError(CRUNOCoverStore::TooManyPixelsText(view));
    return false;
  }
  m_coverBytes = bytes;
  m_coverChange = CoverChange::set;
  SetCoverNote({});
  ShowCover();
  return true;
}

void CRUNODiscDlg::OnSetCover() {
  QString path;
  if (m_coverFileHook) {
    path = m_coverFileHook();
  } else {
    path =
        RUNOAskOpenFile(this, QString::fromUtf8("カバーを設定"),
                        QString::fromUtf8("画像ファイル (*.jpg *.jpeg *.png *.gif *.bmp *.webp);;すべてのファイル (*)"),
                        QStringLiteral("coverFileDialog"));
  }
  if (path.isEmpty()) return;
  QFile file(path);
  // One byte past the limit is enough to know the file is too large.
  if (!file.open(QIODevice::ReadOnly)) {
    ShowCoverError("ファイル " + path.toStdString() + " を開けません。");
    return;
  }
  TakeCover(file.read(static_cast<qint64>(CRUNOCoverStore::kMaxBytes) + 1));
}

void CRUNODiscDlg::OnRemoveCover() {
  m_coverChange = CoverChange::removed;
  m_coverBytes.clear();
  SetCoverNote({});
  ShowCover();
}

void CRUNODiscDlg::OnFetchCover() {
  if (m_bFetching || m_session.IsRunning() || m_pProgressDlg->isVisible() || !m_pCddb) return;
  const std::string releaseId = CoverReleaseId();
  if (releaseId.empty()) return;
  const CFetching fetching(m_bFetching);
  std::optional<std::string> cover;
  std::optional<CComError> failure;
  m_session.SetControl(m_pCddb.get());
  m_session.SetProgress(this);
  const bool done = RunFetchStep([&] {
    try {
      cover = m_pCddb->FetchCover(releaseId);
    } catch (const CComError& e) {
      failure = e;
    } catch (const std::exception&) {
      failure = CComError(RUNO_E_FAIL);
    }
  });
  // Called off: the cover stays as it was.
  if (!done || (failure && failure->Error() == RUNO_E_ABORT)) return;
  if (failure) {
    CRUNOErrorReporter(&m_reporter).ShowComError(*failure);
    return;
  }
  if (!cover) {
    SetCoverNote(QString::fromUtf8("Cover Art Archive にこのディスクのカバーはありません。"));
    return;
  }
  TakeCover(QByteArray(cover->data(), static_cast<qsizetype>(cover->size())));
}

void CRUNODiscDlg::reject() {
  // Between a fetch's steps (a click that came as the choice closed) the dialog stays.
  if (m_bFetching) return;
  QDialog::reject();
}

void CRUNODiscDlg::accept() {
  if (m_bFetching) return;
  // The disc changed in the CDDB editor goes to the CDDB server when the user says so; an
  // entry the servers would refuse keeps the dialog open to be put right.
  if (m_bModified && CRUNOErrorReporter(&m_reporter).ShowError(RUNO_ERR_MODIFIED) == answerOK) {
    CRUNODisc stored;
    WriteFields(stored);
    if (!SubmitToCddb(stored)) return;
  }
  if (m_pSourceDisc) {
    WriteFields(*m_pSourceDisc);
    m_pReadings->Store(*m_pSourceDisc);
  }
  QDialog::accept();
}

void CRUNODiscDlg::WriteFields(CRUNODisc& target) {
  // Exchange towards the members.
  m_strArtist = m_pArtistEdit->text();
  m_strTitle = m_pTitleEdit->text();
  m_strGenre = m_comboGenre->currentIndex() >= 0 ? m_comboGenre->currentText() : QString();
  m_strLanguage = m_comboLanguage->currentIndex() >= 0 ? m_comboLanguage->currentText() : QString();
  m_strYear = m_pYearEdit->text();
  m_strLabel = m_pLabelEdit->text();
  m_strNotes = m_pNotesEdit->toPlainText();

  const std::string genre = Keep(m_strGenre, m_strShownGenre, m_disc.GetGenre());
  const std::string language = Keep(m_strLanguage, m_strShownLanguage, m_disc.GetLanguage());
  target.CopyFrom(m_disc);
  // A disc known by neither an id nor a table of contents is known by its barcode from now
  // on, as a disc taken in by its barcode alone is, so its facts have something to be kept by.
  if (target.GetMediaId().empty() && target.GetToc().empty())
    if (const std::optional<std::string> digits = RUNOBarcode::Check(GetTypedBarcode()))
      target.SetMediaId(RUNOTakeInBarcodeMediaId(*digits));
  // A changed title or artist keeps its exact text where the file stores a best fit.
  if (m_strArtist != m_strShownArtist) RUNOExact::SetText(target, CRUNODisc::kArtist, m_strArtist.toStdString());
  // So do a changed year, label and notes; untouched, they keep the record's bytes and exact texts.
  if (m_strYear != m_strShownYear) RUNOExact::SetText(target, CRUNODisc::kYear, m_strYear.toStdString());
  if (m_strLabel != m_strShownLabel) RUNOExact::SetText(target, CRUNODisc::kLabel, m_strLabel.toStdString());
  if (m_strNotes != m_strShownNotes) RUNOExact::SetText(target, CRUNODisc::kNotes, m_strNotes.toStdString());
  target.SetGenre(genre);
  target.SetLanguage(language);
  if (m_strTitle != m_strShownTitle) RUNOExact::SetText(target, CRUNODisc::kTitle, m_strTitle.toStdString());
}

bool CRUNODiscDlg::SubmitToCddb(const CRUNODisc& stored) {
  const CRUNOErrorReporter reporter(&m_reporter);
  const CRUNOCddbDiscPtr cddbDisc = m_fetch.GetCddbDisc();
  const std::string category = cddbDisc ? RUNODiscSubmit::CategoryOf(*cddbDisc) : std::string("misc");
  const std::string email = m_pSettings ? m_pSettings->GetCddbEmail().toStdString() : std::string();
  const bool really = m_pSettings && m_pSettings->GetCddbSubmitReally();
  RUNOXmcdEntry entry;
  try {
    // An entry read from CDDB goes back as its next revision; a new one is revision 0.
    int revision = 0;
    if (cddbDisc && RUNODiscSubmit::IsFromCddb(*cddbDisc)) {
      revision = 1;
      if (const auto cached =
              CRUNOCddbCache(RUNOCddbConfig::CacheFolder()).Read(cddbDisc->m_strCategory, cddbDisc->m_strDiscId))
        revision = std::max(RUNOXmcdWriter::ReadRevision(*cached), 0) + 1;
    }
    entry = RUNODiscSubmit::EntryOf(stored, revision);
  } catch (const CComError&) {
    ShowErrorText("ディスクの目次 (TOC) がないため、CDDB サーバに送信できません。");
    return true;
  }
  if (const std::string why = RUNOXmcdWriter::Refusal(entry); !why.empty()) {
    ShowErrorText(why + "\n直してからもう一度 OK を押してください。");
    return false;
  }
  // No address, or one that is none: nothing can be sent, and the user is told where to set it.
  if (const std::string why = RUNOCddbSubmission::Refusal(entry, category, email); !why.empty()) {
    ShowErrorText(why);
    return true;
  }
  const std::string address = RUNOCddbConfig::SubmitAddress();
  std::optional<RUNOCddbSubmission::Answer> answer;
  std::optional<CComError> failure;
  {
    const CFetching sending(m_bFetching);
    m_session.SetControl(m_pCddb.get());
    m_session.SetProgress(this);
    m_pProgressDlg->SetStatusText(QString::fromUtf8("CDDB サーバに送信しています..."));
    IRUNOCddbControl* control = m_pCddb.get();
    RUNOCddbOptions options;
    if (!control && m_pSettings) {
      options.proxyHost = m_pSettings->GetHostName().toStdString();
      options.proxyPort = m_pSettings->GetPort();
      options.proxyUser = m_pSettings->GetUserName().toStdString();
      options.proxyPassword = m_pSettings->GetPassword().toStdString();
    }
    const bool done = RunFetchStep([&] {
      try {
        answer = control ? control->SubmitEntry(address, entry, category, email, really)
                         : RUNOCddbSubmission::Send(address, entry, category, email, really, options);
      } catch (const CComError& e) {
        failure = e;
      } catch (const std::exception&) {
        failure = CComError(RUNO_E_FAIL);
      }
    });
    m_pProgressDlg->SetStatusText({});
    // Called off: the dialog stays, and OK asks again.
    if (!done || (failure && failure->Error() == RUNO_E_ABORT)) return false;
  }
  if (failure) {
    reporter.ShowComError(*failure);
    return false;
  }
  m_submitted.cddbSent = RUNODiscSubmit::Today();
  m_submitted.cddbMode = really ? "submit" : "test";
  m_submitted.cddbAnswer = answer->text;
  ShowSubmissions();
  RUNOMessage message;
  message.caption = answer->Accepted() ? "情報" : "エラー";
  message.text = RUNOCddbSubmission::AnswerMessage(*answer);
  if (!really && answer->Accepted())
    message.text +=
        "\n\nテスト送信のため、CDDB のデータベースには登録されません。本当に送信するには、"
        "オプションの「CD データベース」で設定してください。";
  message.icon = answer->Accepted() ? RUNOMessage::iconInformation : RUNOMessage::iconExclamation;
  message.buttons = RUNOMessage::buttonsOK;
  m_reporter.ShowMessage(message);
  return true;
}
