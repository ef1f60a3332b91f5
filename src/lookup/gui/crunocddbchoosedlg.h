#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class CRUNOCddbDiscs;
class CRUNOCddbList;
class QLabel;
class QTreeWidget;

// One candidate as the choice lists it. Every source fills what it knows and leaves the
// rest empty (a track count of 0 is shown blank).
struct RUNOChoiceRow {
  // How the candidate was found: by the disc id, by a close table of contents, from the
  // text on the disc itself, or by the barcode printed on it.
  enum class Match { exact, cdtext, fuzzy, barcode };

  QString source;  // "CDDB", "MusicBrainz", "CD-Text", ...
  QString artist;
  QString title;
  QString genre;
  QString year;
  QString label;  // "Name (CATALOG-NO)", or what the source has
  QString country;
  QString catalogNumber;  // the release's catalogue number ("SKR-1001")
  QString barcode;        // the release's barcode
  QString medium;         // the disc's place in a release of several, "2 / 3"
  int tracks = 0;
  Match match = Match::exact;
  int position = 0;  // what GetChoice returns for this row: the candidate's place in its list, from 1
};

// The choice among several discs that match one table of contents (or one search): one row
// per candidate with its source, artist, title, its place in a release of several, genre,
// year, country, label, catalogue number, barcode, track count and how it matched, so that
// pressings of the same name can be told apart. The rows come in the order the look-up
// ranked the candidates (RUNOLookup::RankCandidates); the first is selected, or the first
// whose barcode is the disc's own (PreselectBarcode).
// OK (or a double-click) takes the selected row; Cancel takes none.
class CRUNOCddbChooseDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOCddbChooseDlg)

 public:
  explicit CRUNOCddbChooseDlg(QWidget* parent = nullptr);
  ~CRUNOCddbChooseDlg() override;

  // Fills the rows from CDDB candidates; genre ids are shown by their names in `genres`.
  void SetDiscs(const CRUNOCddbDiscs& discs, const CRUNOCddbList& genres);
  // Fills the rows from candidates of any source, in their order.
  void SetRows(std::vector<RUNOChoiceRow> rows);
  // The rows of the candidates, in their order, positions from 1.
  static std::vector<RUNOChoiceRow> RowsOf(const CRUNOCddbDiscs& discs, const CRUNOCddbList& genres);
  // The column text of a match kind.
  static QString MatchText(RUNOChoiceRow::Match match);

  // Selects the first row whose barcode is `barcode` (a UPC-A the same as its EAN-13), and
  // says so above the list; true when one is. Given after the rows.
  bool PreselectBarcode(const std::string& barcode);
  // The row selected now, from 0; -1 for none.
  int GetCurrentRow() const;

  // The chosen row's position, or 0 when none was chosen.
  int GetChoice() const { return m_nChoice; }

 public slots:
  void accept() override;

 private:
  QTreeWidget* m_pList = nullptr;
  QLabel* m_pBarcodeNote = nullptr;
  int m_nChoice = 0;
};
