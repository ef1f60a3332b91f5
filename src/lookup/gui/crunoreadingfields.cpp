/*
 * Adds an edit for the reading below a disc's title and artist edits and carries the readings
 * between these edits and a disc. Load fills the edits and remembers the set readings it put
 * there; Store compares the edits with that memory, so Load has to run first, for the same disc.
 * The greyed placeholders come from Derived and are display only: Store reads the text alone.
 */
#include "lookup/gui/crunoreadingfields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "io/crunoerrors.h"

namespace {

QLineEdit* ReadingEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setToolTip(QString::fromUtf8("並べ替えと検索に使う読み (カタカナ)。空欄なら名前から付けた読みを使います"));
  return edit;
}

}  // namespace

CRUNOReadingFields::CRUNOReadingFields(QLineEdit* titleEdit, QLineEdit* artistEdit, QWidget* dialog)
    : QObject(dialog),
      m_pDialog(dialog),
      m_pTitleEdit(titleEdit),
      m_pArtistEdit(artistEdit),
      m_pTitleReading(ReadingEdit("titleReadingEdit", dialog)),
      m_pArtistReading(ReadingEdit("artistReadingEdit", dialog)) {
  // The greyed reading follows the name as it is typed.
  connect(m_pTitleEdit, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_pTitleReading->setPlaceholderText(Derived(text)); });
  connect(m_pArtistEdit, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_pArtistReading->setPlaceholderText(Derived(text)); });
}

CRUNOReadingFields::~CRUNOReadingFields() = default;

// The deriver is built at the first call and kept for the rest of the run. A CRUNOFileError is
// remembered, so a missing dictionary is not looked for again at each typed character. Nothing
// guards the two statics, which is why calls belong on the GUI thread.
CRUNOReadingDeriver* CRUNOReadingFields::GuiDeriver() {
  static std::unique_ptr<CRUNOReadingDeriver> deriver;
  static bool failed = false;
  if (!deriver && !failed) {
    try {
      deriver = std::make_unique<CRUNOReadingDeriver>();
    } catch (const CRUNOFileError&) {
      failed = true;  // no dictionary: no reading is shown before it is kept
    }
  }
  return deriver.get();
}

QString CRUNOReadingFields::Derived(const QString& name) {
  CRUNOReadingDeriver* deriver = GuiDeriver();
  // A blank name gets no reading at all; any other name is passed on untrimmed.
  if (!deriver || name.trimmed().isEmpty()) return {};
  return QString::fromStdString(deriver->Derive(name.toStdString()));
}

// The layout has no parent until the caller adds it to another one, while the label belongs to the
// dialog from the start.
QLayout* CRUNOReadingFields::Column(QLineEdit* name, QLineEdit* reading) const {
  auto* line = new QHBoxLayout;
  auto* label = new QLabel(QString::fromUtf8("読み"), m_pDialog);
  label->setBuddy(reading);
  label->setEnabled(false);  // a small title for the edit beside it, drawn as such
  line->addWidget(label);
  line->addWidget(reading, 1);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(name);
  column->addLayout(line);
  return column;
}

QLayout* CRUNOReadingFields::TitleColumn() const { return Column(m_pTitleEdit, m_pTitleReading); }
QLayout* CRUNOReadingFields::ArtistColumn() const { return Column(m_pArtistEdit, m_pArtistReading); }

void CRUNOReadingFields::Load(const CRUNODisc& disc) {
  m_strShownTitle = RUNOReadings::IsTitleSet(disc) ? QString::fromStdString(RUNOReadings::Title(disc)) : QString();
  m_strShownArtist =
      RUNOReadings::IsDiscArtistSet(disc) ? QString::fromStdString(RUNOReadings::DiscArtist(disc)) : QString();
  m_pTitleReading->setText(m_strShownTitle);
  m_pArtistReading->setText(m_strShownArtist);
  // Set here as well, because a name edit whose text did not change since then sends no
  // textChanged.
  m_pTitleReading->setPlaceholderText(Derived(m_pTitleEdit->text()));
  m_pArtistReading->setPlaceholderText(Derived(m_pArtistEdit->text()));
}

void CRUNOReadingFields::Store(CRUNODisc& disc) const {
  // An untouched reading stays as the disc has it; a changed one is set, an emptied one
  // cleared.
  const QString title = m_pTitleReading->text().trimmed();
  // Emptying a shown "アベ" gives "" against "アベ", so the reading is set to empty; typing only
  // spaces where none was set gives "" against "" and leaves the disc alone.
  if (title != m_strShownTitle) RUNOReadings::SetTitle(disc, title.toStdString());
  const QString artist = m_pArtistReading->text().trimmed();
  if (artist != m_strShownArtist) RUNOReadings::SetDiscArtist(disc, artist.toStdString());
}
