/*
 * Lets the user edit the texts of one CDDB disc and writes them back into that same object on OK.
 * SetDisc keeps the caller's pointer and copies the disc's texts into the widgets; nothing reaches
 * the disc while the user types. accept then compares each widget with its field, stores those
 * that differ and records in m_nFlags whether the disc's fields, the track titles or both changed.
 * An optional callback, set through SetMbSubmit, puts a MusicBrainz button beside OK and Cancel.
 */
#include "lookup/gui/crunocddbeditdlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <string_view>

#include "lookup/crunocddbdisc.h"
#include "lookup/crunosubmission.h"
#include "lookup/gui/crunodiscsubmit.h"
#include "lookup/irunocddbcontrol.h"

namespace {

// The disc holds UTF-8 strings and the widgets hold QString; these two convert on the way in and
// on the way out.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

CRUNOCddbEditDlg::CRUNOCddbEditDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("cddbEditDlg"));
  setWindowTitle(QString::fromUtf8("ディスク情報の編集"));

  auto line = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
  };
  m_pArtist = line("artistEdit");
  m_pTitle = line("titleEdit");
  m_pLabel = line("labelEdit");
  m_pYear = line("yearEdit");
  m_pGenre = new QComboBox(this);
  m_pGenre->setObjectName(QStringLiteral("genreCombo"));
  m_pLanguage = new QComboBox(this);
  m_pLanguage->setObjectName(QStringLiteral("languageCombo"));
  m_pCategory = new QComboBox(this);
  m_pCategory->setObjectName(QStringLiteral("categoryCombo"));
  for (std::string_view category : RUNOCddbSubmission::Categories())
    m_pCategory->addItem(QString::fromLatin1(category.data(), static_cast<qsizetype>(category.size())));
  m_pNotes = new QPlainTextEdit(this);
  m_pNotes->setObjectName(QStringLiteral("notesEdit"));
  // Without this, Tab would type a tab into the notes and the tab order set below would stop here.
  m_pNotes->setTabChangesFocus(true);
  m_pNotes->setFixedHeight(m_pNotes->fontMetrics().lineSpacing() * 4);

  // One column for the title; SetDisc makes the rows, and the track number goes into the vertical
  // header, where it is not an editable cell.
  m_pTracks = new QTableWidget(0, 1, this);
  m_pTracks->setObjectName(QStringLiteral("trackTable"));
  m_pTracks->setHorizontalHeaderLabels({QString::fromUtf8("曲名")});
  m_pTracks->horizontalHeader()->setStretchLastSection(true);
  m_pTracks->setSelectionMode(QAbstractItemView::SingleSelection);

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("アーチスト"), m_pArtist);
  form->addRow(QString::fromUtf8("タイトル"), m_pTitle);
  form->addRow(QString::fromUtf8("ジャンル"), m_pGenre);
  form->addRow(QString::fromUtf8("CDDB カテゴリ"), m_pCategory);
  form->addRow(QString::fromUtf8("言語"), m_pLanguage);
  form->addRow(QString::fromUtf8("レーベル"), m_pLabel);
  form->addRow(QString::fromUtf8("年"), m_pYear);
  form->addRow(QString::fromUtf8("メモ"), m_pNotes);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CRUNOCddbEditDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRUNOCddbEditDlg::reject);
  m_pMbSubmit = new QPushButton(QString::fromUtf8("MusicBrainz に登録(&M)..."), this);
  m_pMbSubmit->setObjectName(QStringLiteral("mbSubmitButton"));
  // Push buttons in a dialog are auto-default unless told otherwise; this one must not be pressed
  // by Enter.
  m_pMbSubmit->setAutoDefault(false);
  m_pMbSubmit->hide();
  // The callback is looked up at each click, so SetMbSubmit can replace it without connecting
  // again. The test matters because calling an empty std::function throws.
  connect(m_pMbSubmit, &QPushButton::clicked, this, [this] {
    if (m_mbSubmit) m_mbSubmit();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  // The stretch of 1 gives the track table the extra height when the dialog grows.
  layout->addWidget(m_pTracks, 1);
  // The submission on the left, OK and Cancel on the right.
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(m_pMbSubmit);
  buttonRow->addStretch(1);
  buttonRow->addWidget(buttons);
  layout->addLayout(buttonRow);
  // Tab goes through the fields as they stand, top to bottom, then to the buttons.
  QWidget* order[] = {m_pArtist,
                      m_pTitle,
                      m_pGenre,
                      m_pCategory,
                      m_pLanguage,
                      m_pLabel,
                      m_pYear,
                      m_pNotes,
                      m_pTracks,
                      buttons->button(QDialogButtonBox::Ok),
                      buttons->button(QDialogButtonBox::Cancel)};
  // setTabOrder links two widgets at a time, so the chain is built from neighbouring pairs,
  // beginning with the second entry.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  resize(480, 520);
}

CRUNOCddbEditDlg::~CRUNOCddbEditDlg() = default;

// An empty function hides the button again.
void CRUNOCddbEditDlg::SetMbSubmit(std::function<void()> submit) {
  m_mbSubmit = std::move(submit);
  m_pMbSubmit->setVisible(static_cast<bool>(m_mbSubmit));
}

// Each entry shows its name and carries its id as data, which is what accept reads back. An empty
// id selects the first entry, so the list should begin with "unknown" if an untouched empty id is
// to come back empty from accept.
void CRUNOCddbEditDlg::FillCombo(QComboBox* combo, const CRUNOCddbList& list, const std::string& id) {
  combo->clear();
  for (int n = 1; n <= list.GetCount(); ++n) {
    const CRUNOCddbList::Entry* entry = list.GetEntry(n);
    combo->addItem(Q(entry->name), Q(entry->id));
  }
  // An id the list does not know is kept as its own entry.
  int index = id.empty() ? 0 : combo->findData(Q(id), Qt::UserRole, Qt::MatchFixedString);
  // findData gives -1 for an id that is not there. Adding it keeps OK from replacing the disc's id
  // with some listed one. MatchFixedString ignores case, so "Rock" finds "rock".
  if (index < 0) {
    combo->addItem(Q(id), Q(id));
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(index);
}

void CRUNOCddbEditDlg::SetDisc(CRUNOCddbDisc* pDisc, const CRUNOCddbList& genres, const CRUNOCddbList& languages) {
  // Only the pointer is kept. The disc stays the caller's and must live until the dialog is done
  // with it.
  m_pDisc = pDisc;
  // The flags describe the edit of this disc, so those of an earlier one are dropped.
  m_nFlags = 0;
  // With no disc the widgets keep what they show, and accept just closes the dialog.
  if (!pDisc) return;
  m_pArtist->setText(Q(pDisc->m_strArtist));
  m_pTitle->setText(Q(pDisc->m_strTitle));
  m_pLabel->setText(Q(pDisc->m_strLabel));
  m_pYear->setText(Q(pDisc->m_strYear));
  m_pNotes->setPlainText(Q(pDisc->m_strNotes));
  FillCombo(m_pGenre, genres, pDisc->m_strGenreId);
  FillCombo(m_pLanguage, languages, pDisc->m_strLanguageId);
  // An entry read from CDDB is filed under its own category; any other is filed where the
  // user picks, first where its genre says.
  const bool own = RUNODiscSubmit::IsFromCddb(*pDisc);
  m_pCategory->setCurrentIndex(m_pCategory->findText(QString::fromStdString(RUNODiscSubmit::CategoryOf(*pDisc))));
  // accept uses this enabled state to decide whether to write the category, so disabling the box
  // also protects the category of an entry read from CDDB.
  m_pCategory->setEnabled(!own);
  m_pCategory->setToolTip(own ? QString::fromUtf8("CDDB から読んだディスク情報は、そのカテゴリのまま送信します")
                              : QString::fromUtf8("CDDB サーバに送信するときのカテゴリ"));
  // Table rows count from 0 and the disc's tracks from 1: row 0 shows title 1 under the header
  // "1". The table owns the items and deletes those they replace.
  m_pTracks->setRowCount(pDisc->GetTrackCount());
  for (int i = 0; i < pDisc->GetTrackCount(); ++i) {
    m_pTracks->setItem(i, 0, new QTableWidgetItem(Q(pDisc->GetTrackTitle(i + 1))));
    m_pTracks->setVerticalHeaderItem(i, new QTableWidgetItem(QString::number(i + 1)));
  }
}

void CRUNOCddbEditDlg::accept() {
  if (m_pDisc) {
    CRUNOCddbDisc& disc = *m_pDisc;
    // The "unknown" entry stands for no id.
    auto idOf = [](const QComboBox* combo) {
      // The data is the id, not the name shown. A combo with nothing selected gives an empty id.
      const std::string id = S(combo->currentData().toString());
      return id == "unknown" ? std::string() : id;
    };
    bool changed = false;
    // Stores a value only when it differs and notes that in `changed`, so OK without an edit
    // leaves the field alone.
    auto set = [&changed](std::string& field, std::string value) {
      if (field != value) {
        field = std::move(value);
        changed = true;
      }
    };
    set(disc.m_strArtist, S(m_pArtist->text()));
    set(disc.m_strTitle, S(m_pTitle->text()));
    set(disc.m_strGenreId, idOf(m_pGenre));
    set(disc.m_strLanguageId, idOf(m_pLanguage));
    set(disc.m_strLabel, S(m_pLabel->text()));
    set(disc.m_strYear, S(m_pYear->text()));
    set(disc.m_strNotes, S(m_pNotes->toPlainText()));
    // The category picked for a new entry is no change of the disc by itself.
    if (m_pCategory->isEnabled()) {
      const std::string category = S(m_pCategory->currentText());
      // Going from no category to "rock" sets no flag, while going from "rock" to "jazz" counts as
      // a change.
      if (!disc.m_strCategory.empty() && disc.m_strCategory != category) changed = true;
      disc.m_strCategory = category;
    }
    // This assigns and so clears old flags; the track flag has to be added after it.
    m_nFlags = changed ? RUNO_EDIT_CHANGED : 0;
    bool tracksChanged = false;
    // The smaller of the two counts keeps the index valid in both the title list and the table,
    // should the disc's list have changed size since SetDisc. Titles beyond it are left as they
    // are.
    const std::size_t count = std::min(disc.m_trackTitles.size(), static_cast<std::size_t>(m_pTracks->rowCount()));
    for (std::size_t i = 0; i < count; ++i) {
      // A cell without an item gives null, which is taken as an empty title.
      const QTableWidgetItem* item = m_pTracks->item(static_cast<int>(i), 0);
      std::string title = item ? S(item->text()) : std::string();
      if (disc.m_trackTitles[i] != title) {
        disc.m_trackTitles[i] = std::move(title);
        tracksChanged = true;
      }
    }
    // The two flags are independent: editing only a track title gives RUNO_EDIT_CHANGED_TRACKS
    // without RUNO_EDIT_CHANGED.
    if (tracksChanged) m_nFlags |= RUNO_EDIT_CHANGED_TRACKS;
  }
  // Comes last, so that the disc and the flags are complete when the dialog closes and its signals
  // go out.
  QDialog::accept();
}
