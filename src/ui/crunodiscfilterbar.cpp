/*
 * Turns a row of input boxes into one filter value and sends it out as a signal whenever a box
 * changes. Nearly everything meets in OnChanged, which reads the boxes back through GetFilter and
 * emits FilterChanged; Attach ties that signal to the list's sort model. Code that sets several
 * boxes raises m_bFilling first, so that half-set states are not told. The saved filters are kept
 * in m_saved and mirrored in a combo box whose first row stands for none, so the two must be
 * refilled together.
 */
#include "ui/crunodiscfilterbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>
#include <map>
#include <set>
#include <string_view>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "ui/crunodisclist.h"
#include "ui/crunodiscsortmodel.h"
#include "ui/crunodisctablemodel.h"

namespace {

// The sources a disc can be filled from, as the sidecar names them, and their texts.
struct SourceChoice {
  // Stored as the item's data: GetFilter reads it back and SetFilter looks it up, so neither
  // depends on the order of the table below.
  const char* name;
  const char* text;
};
// The first entry is also the one SetFilter falls back to when a filter names a source that is not
// listed here.
constexpr SourceChoice kSources[] = {
    {"", "すべて"},        {"cdtext", "CD-Text"}, {"cache", "キャッシュ"},
    {"mb", "MusicBrainz"}, {"cddb", "CDDB"},      {"none", "なし"},
};

// The buddy is what makes the "&" letter in the caption move the focus to the box.
QLabel* Caption(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setBuddy(buddy);
  return label;
}

QSpinBox* YearBox(const char* name, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // 0 is no bound; it shows as an empty box.
  box->setRange(0, 9999);
  // Qt shows this text in place of the minimum value. It is a space because an empty text would
  // turn the feature off and show "0".
  box->setSpecialValueText(QStringLiteral(" "));
  box->setValue(0);
  return box;
}

}  // namespace

CRUNODiscFilterBar::CRUNODiscFilterBar(QWidget* parent)
    : QWidget(parent),
      m_pText(new QLineEdit(this)),
      m_pGenre(new QComboBox(this)),
      m_pLanguage(new QComboBox(this)),
      m_pYearFrom(YearBox("filterYearFrom", this)),
      m_pYearTo(YearBox("filterYearTo", this)),
      m_pCover(new QComboBox(this)),
      m_pFilled(new QComboBox(this)),
      m_pSource(new QComboBox(this)),
      m_pFound(new QCheckBox(tr("検索結果のみ(&E)"), this)),
      m_pSavedBox(new QComboBox(this)),
      m_pSave(new QPushButton(tr("保存(&S)..."), this)),
      m_pDelete(new QPushButton(tr("削除"), this)),
      m_pClear(new QPushButton(tr("クリア"), this)) {
  setObjectName(QStringLiteral("discFilterBar"));
  m_pText->setObjectName(QStringLiteral("filterText"));
  m_pText->setPlaceholderText(tr("タイトル・アーチスト"));
  m_pText->setClearButtonEnabled(true);
  // The width follows the minimum length, not the longest genre, so refilling the choices does not
  // widen the bar. With NoInsert, a typed text filters without becoming an item.
  for (QComboBox* box : {m_pGenre, m_pLanguage}) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(6);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  }
  m_pGenre->setObjectName(QStringLiteral("filterGenre"));
  m_pLanguage->setObjectName(QStringLiteral("filterLanguage"));
  m_pCover->setObjectName(QStringLiteral("filterCover"));
  // GetFilter casts the row number to the enum and SetFilter casts it back, so these items must
  // stand in the order of RUNODiscFilter::Cover; the same goes for Filled below.
  m_pCover->addItems({tr("すべて"), tr("あり"), tr("なし")});
  m_pFilled->setObjectName(QStringLiteral("filterFilled"));
  m_pFilled->addItems({tr("すべて"), tr("入力済み"), tr("未入力")});
  m_pSource->setObjectName(QStringLiteral("filterSource"));
  for (const SourceChoice& source : kSources)
    m_pSource->addItem(QString::fromUtf8(source.text), QString::fromLatin1(source.name));
  m_pFound->setObjectName(QStringLiteral("filterFound"));
  m_pFound->setToolTip(tr("ツールバーの検索で見つかったディスクだけを表示"));
  m_pSavedBox->setObjectName(QStringLiteral("savedFilters"));
  m_pSavedBox->setMinimumContentsLength(8);
  m_pSavedBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_pSave->setObjectName(QStringLiteral("saveFilterButton"));
  m_pDelete->setObjectName(QStringLiteral("deleteFilterButton"));
  m_pClear->setObjectName(QStringLiteral("clearFilterButton"));

  // Three short rows, so the bar fits over the disc list of a window at its first size: the
  // text and the saved filters, then the disc's texts and years, then the other facts and the
  // search's discs.
  auto* first = new QHBoxLayout;
  first->addWidget(Caption("文字(&W):", m_pText, this));
  first->addWidget(m_pText, 1);
  first->addWidget(Caption("保存済み(&F):", m_pSavedBox, this));
  first->addWidget(m_pSavedBox);
  first->addWidget(m_pSave);
  first->addWidget(m_pDelete);
  auto* second = new QHBoxLayout;
  second->addWidget(Caption("ジャンル(&G):", m_pGenre, this));
  second->addWidget(m_pGenre, 1);
  second->addWidget(Caption("言語(&N):", m_pLanguage, this));
  second->addWidget(m_pLanguage, 1);
  second->addWidget(Caption("年(&Y):", m_pYearFrom, this));
  second->addWidget(m_pYearFrom);
  second->addWidget(new QLabel(QStringLiteral("～"), this));
  second->addWidget(m_pYearTo);
  second->addWidget(m_pClear);
  auto* third = new QHBoxLayout;
  third->addWidget(Caption("カバー(&C):", m_pCover, this));
  third->addWidget(m_pCover);
  third->addWidget(Caption("タイトル(&T):", m_pFilled, this));
  third->addWidget(m_pFilled);
  third->addWidget(Caption("取得元(&O):", m_pSource, this));
  third->addWidget(m_pSource);
  third->addWidget(m_pFound);
  third->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  layout->addLayout(first);
  layout->addLayout(second);
  layout->addLayout(third);

  // Connected only now, after the fixed items are in: adding the first item to a combo box changes
  // its current index and would already run OnChanged.
  connect(m_pText, &QLineEdit::textChanged, this, [this] { OnChanged(); });
  for (QComboBox* box : {m_pGenre, m_pLanguage})
    connect(box, &QComboBox::currentTextChanged, this, [this] { OnChanged(); });
  // A spin box reports each keystroke by default, so typing 1999 filters by 1, 19, 199 and then
  // 1999.
  for (QSpinBox* box : {m_pYearFrom, m_pYearTo}) connect(box, &QSpinBox::valueChanged, this, [this] { OnChanged(); });
  for (QComboBox* box : {m_pCover, m_pFilled, m_pSource})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { OnChanged(); });
  connect(m_pFound, &QCheckBox::toggled, this, [this] { OnChanged(); });
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so refilling
  // the box does not apply a filter again. Choosing row 0 leaves the other boxes as they are.
  connect(m_pSavedBox, &QComboBox::activated, this, [this](int index) {
    if (index > 0) ChooseSavedFilter(m_pSavedBox->itemText(index));
  });
  connect(m_pSave, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_pDelete, &QPushButton::clicked, this, [this] {
    if (m_pSavedBox->currentIndex() > 0) DeleteSavedFilter(m_pSavedBox->currentText());
  });
  connect(m_pClear, &QPushButton::clicked, this, [this] { ClearFilter(); });

  m_saved = RUNOViewSettings::LoadFilters();
  FillSavedBox(QString());
}

CRUNODiscFilterBar::~CRUNODiscFilterBar() = default;

// Meant to be called once for a bar: connections to an earlier list would stay. The list is the
// context of the first connection, which therefore ends when the list is destroyed.
void CRUNODiscFilterBar::Attach(CRUNODiscList* list) {
  m_pList = list;
  connect(this, &CRUNODiscFilterBar::FilterChanged, list,
          [list](const RUNODiscFilter& filter) { list->GetDiscSortModel()->SetFilter(filter); });
  // Another artist shown: its genres and languages are offered (only while the bar shows).
  connect(list->GetDiscModel(), &QAbstractItemModel::modelReset, this, [this] {
    if (isVisible()) FillChoices();
  });
}

// Model resets are ignored while the bar is hidden, so the choices are brought up to date here.
void CRUNODiscFilterBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FillChoices();
}

// Rebuilds both boxes from the table model, not the sort model, so the genres of discs the filter
// hides are still offered. What the user typed is kept, even if no disc has it.
void CRUNODiscFilterBar::FillChoices() {
  if (!m_pList) return;
  const CRUNODiscTableModel* model = m_pList->GetDiscModel();
  // The stored texts first, each with one disc that holds it: an artist of many discs has
  // few genres, so only those few are converted.
  const CRUNODisc::Field fields[] = {CRUNODisc::kGenre, CRUNODisc::kLanguage};
  // The keys are views into the discs' own texts, so they hold only while the discs stay
  // unchanged, which is enough within this call.
  std::map<std::string_view, const CRUNODisc*> stored[2];
  for (int row = 0; row < model->GetRowCount(); ++row) {
    const CRUNODisc* disc = model->GetDisc(row);
    for (std::size_t i = 0; i < 2; ++i)
      if (const std::string_view text = disc->TextView(fields[i]); !text.empty()) stored[i].emplace(text, disc);
  }
  // Clearing and restoring the boxes changes their text; without the flag each step would filter
  // the list by a passing value.
  const QScopedValueRollback filling(m_bFilling, true);
  QComboBox* boxes[] = {m_pGenre, m_pLanguage};
  for (std::size_t i = 0; i < 2; ++i) {
    // The set sorts the converted texts and merges those that come out equal.
    std::set<QString> values;
    for (const auto& [text, disc] : stored[i]) values.insert(QString::fromStdString(RUNOExact::Text(*disc, fields[i])));
    QComboBox* box = boxes[i];
    // Read before clear(), which also empties the edit field.
    const QString current = box->currentText();
    box->clear();
    box->addItem(QString());
    for (const QString& value : values) box->addItem(value);
    box->setCurrentText(current);
  }
}

// Builds the filter from the boxes alone. Genre and language are trimmed, the free text is not.
RUNODiscFilter CRUNODiscFilterBar::GetFilter() const {
  RUNODiscFilter filter;
  filter.text = m_pText->text().toStdString();
  filter.genre = m_pGenre->currentText().trimmed().toStdString();
  filter.language = m_pLanguage->currentText().trimmed().toStdString();
  filter.yearFrom = m_pYearFrom->value();
  filter.yearTo = m_pYearTo->value();
  // A combo box without a current item gives -1, which is taken as the first row.
  filter.cover = static_cast<RUNODiscFilter::Cover>(std::max(0, m_pCover->currentIndex()));
  filter.filled = static_cast<RUNODiscFilter::Filled>(std::max(0, m_pFilled->currentIndex()));
  filter.source = m_pSource->currentData().toString().toStdString();
  filter.found = m_pFound->isChecked();
  return filter;
}

// Sets the boxes silently, then tells the result once. What is emitted is read back from the
// boxes, so it can differ from the argument: a year of 12000 becomes 9999, and an unlisted source
// becomes the first entry.
void CRUNODiscFilterBar::SetFilter(const RUNODiscFilter& filter) {
  {
    const QScopedValueRollback filling(m_bFilling, true);
    m_pText->setText(QString::fromStdString(filter.text));
    m_pGenre->setCurrentText(QString::fromStdString(filter.genre));
    m_pLanguage->setCurrentText(QString::fromStdString(filter.language));
    m_pYearFrom->setValue(filter.yearFrom);
    m_pYearTo->setValue(filter.yearTo);
    m_pCover->setCurrentIndex(static_cast<int>(filter.cover));
    m_pFilled->setCurrentIndex(static_cast<int>(filter.filled));
    const int source = m_pSource->findData(QString::fromStdString(filter.source));
    m_pSource->setCurrentIndex(source < 0 ? 0 : source);
    m_pFound->setChecked(filter.found);
  }
  // Must stay outside the block above: while m_bFilling is still set, OnChanged would return at
  // once and the list would keep its old filter.
  OnChanged();
}

// With the saved box already on row 0, OnChanged has no saved filter to compare with.
void CRUNODiscFilterBar::ClearFilter() {
  m_pSavedBox->setCurrentIndex(0);
  SetFilter(RUNODiscFilter());
}

// Row 0 of the saved box is no filter, so row n belongs to m_saved[n - 1]: row 3 is m_saved[2].
void CRUNODiscFilterBar::OnChanged() {
  if (m_bFilling) return;
  const RUNODiscFilter filter = GetFilter();
  // A saved filter changed in the boxes is no longer the one the list names.
  if (const int at = m_pSavedBox->currentIndex(); at > 0 && m_saved[at - 1].filter != filter) {
    const QSignalBlocker quiet(m_pSavedBox);
    m_pSavedBox->setCurrentIndex(0);
  }
  emit FilterChanged(filter);
}

// Replacing keeps the filter's place in the list; a new name goes to the end. The list in memory
// is changed even when writing the settings fails and false is returned. FilterChanged is not
// emitted, as the boxes stay the same.
bool CRUNODiscFilterBar::SaveFilterAs(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return false;
  const RUNOViewSettings::NamedFilter named{trimmed, GetFilter()};
  auto it = std::find_if(m_saved.begin(), m_saved.end(), [&](const auto& saved) { return saved.name == trimmed; });
  if (it != m_saved.end())
    *it = named;
  else
    m_saved.append(named);
  FillSavedBox(trimmed);
  return RUNOViewSettings::SaveFilters(m_saved);
}

bool CRUNODiscFilterBar::ChooseSavedFilter(const QString& name) {
  const auto it = std::find_if(m_saved.begin(), m_saved.end(), [&](const auto& saved) { return saved.name == name; });
  if (it == m_saved.end()) return false;
  const RUNODiscFilter filter = it->filter;
  // The name is selected before the boxes are set. OnChanged compares the new filter with the
  // selected saved one, so with another name still selected it would find a difference and drop
  // back to row 0.
  FillSavedBox(name);
  SetFilter(filter);
  return true;
}

// The boxes keep their values, so the list stays filtered as it was. False means either that no
// filter had the name or that the settings were not written.
bool CRUNODiscFilterBar::DeleteSavedFilter(const QString& name) {
  const auto removed = m_saved.removeIf([&](const auto& saved) { return saved.name == name; });
  if (removed == 0) return false;
  FillSavedBox(QString());
  return RUNOViewSettings::SaveFilters(m_saved);
}

// Rebuilds the box in the order of m_saved, which the row arithmetic in OnChanged relies on, and
// selects the given name, or row 0 if it is not there.
void CRUNODiscFilterBar::FillSavedBox(const QString& current) {
  const QSignalBlocker quiet(m_pSavedBox);
  m_pSavedBox->clear();
  m_pSavedBox->addItem(tr("(なし)"));
  for (const auto& saved : m_saved) m_pSavedBox->addItem(saved.name);
  const int at = m_pSavedBox->findText(current);
  m_pSavedBox->setCurrentIndex(at < 0 ? 0 : at);
  // Enabled as soon as one filter is saved, whichever row is selected; the click handler does
  // nothing on row 0.
  m_pDelete->setEnabled(!m_saved.isEmpty());
}

// Offers the selected filter's name, so confirming it unchanged overwrites that filter with what
// the boxes hold now.
void CRUNODiscFilterBar::OnSave() {
  bool ok = false;
  const QString current = m_pSavedBox->currentIndex() > 0 ? m_pSavedBox->currentText() : QString();
  const QString name =
      QInputDialog::getText(this, tr("フィルタの保存"), tr("フィルタの名前(&N):"), QLineEdit::Normal, current, &ok);
  if (ok) SaveFilterAs(name);
}
