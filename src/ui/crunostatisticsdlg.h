#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CRUNOArtist;
class CRUNODoc;
class QChart;
class QChartView;
class QImage;
class QLabel;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTreeWidget;

// The statistics window "統計": for the whole catalogue or the artist selected in the tree
// (with its subtree), the totals (artists, discs, tracks, playing time), the discs per year
// as a bar chart, per genre and per language as pie charts, and the artists holding the most
// discs. It is modeless: it follows the catalogue's changes and, in the artist scope, the
// tree's selection, each time the frame updates its commands. The figures come from the
// catalogue's statistics; the charts fold long tails into a few bars and slices, so that
// hundreds of distinct years or genres stay readable and quick to draw. Double-clicking one
// of the listed artists selects it in the tree. "PNG で保存" saves a picture of the three
// charts.
class CRUNOStatisticsDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOStatisticsDlg)

 public:
  enum class Scope { Catalogue, Artist };
  // One bar or slice: its label and its disc count.
  struct ChartEntry {
    QString label;
    std::size_t count = 0;
    bool operator==(const ChartEntry&) const = default;
  };
  using Counts = std::vector<std::pair<std::string, std::size_t>>;

  // Charts show at most this many bars and slices.
  static constexpr std::size_t kMaxYearBars = 30;
  static constexpr std::size_t kMaxSlices = 8;
  // The window opens at least this large.
  static constexpr int kOpeningWidth = 1100;
  static constexpr int kOpeningHeight = 760;

  // What the window needs of the main window, which owns it: the document, the artist the
  // tree has selected, showing an artist there, and a file name for the charts' picture (the
  // file dialog, proposing `name`; empty when cancelled).
  struct Host {
    CRUNODoc* doc = nullptr;
    std::function<const CRUNOArtist*()> selectedArtist;
    std::function<bool(const CRUNOArtist*)> showArtist;
    std::function<QString(const QString& name)> askPictureFile;
  };
  CRUNOStatisticsDlg(QWidget* parent, Host host);

  Scope GetScope() const { return m_scope; }
  void SetScope(Scope scope);
  // Shows the figures again when the catalogue or the scope's artist changed since they were
  // taken.
  void CheckCatalogue();
  // Takes the figures again and redraws everything.
  void Refresh();
  // Asks for a file and saves the charts' picture there as PNG; a failure is reported. True
  // when the file was written. This window is the active one again afterwards.
  bool SavePicture();
  // Writes the charts' picture to `path` as PNG, replacing the file only when complete.
  bool WritePicture(const QString& path);
  // The three charts as the window shows them, on one picture: the years above, the genres
  // and the languages below.
  QImage ChartsPicture() const;
  // Selects the artist of the list's row in the tree (while the figures are those of the
  // catalogue as it is); false when there is none to select.
  bool ChooseTopArtist(int row);

  QChart* GetYearChart() const { return m_pYearChart; }
  QChart* GetGenreChart() const { return m_pGenreChart; }
  QChart* GetLanguageChart() const { return m_pLanguageChart; }
  QTreeWidget* GetTopArtists() const { return m_pTopArtists; }

  // The bars of the discs per year, in year order: one per year while there are few of them,
  // else one per span of years (empty spans included); texts that are not a year go under
  // "その他", the empty year under "(なし)", both last.
  static std::vector<ChartEntry> YearBars(const Counts& byYear);
  // The slices of a genre or language count: the largest first (ties in key order), the
  // empty text as "(なし)", and beyond kMaxSlices the smallest ones together as "その他".
  static std::vector<ChartEntry> Slices(const Counts& byKey);
  // Seconds as h:mm:ss.
  static QString FormatDuration(std::uint64_t seconds);

 protected:
  // Shown again after it was hidden: the figures catch up with the catalogue.
  void showEvent(QShowEvent* event) override;

 private:
  const CRUNOArtist* ScopeArtist() const;
  QChartView* NewChartView(QChart*& chart, const QString& title, const char* name);
  void ShowYears(const std::vector<ChartEntry>& bars);
  static void ShowSlices(QChart* chart, const std::vector<ChartEntry>& slices);

  Host m_host;
  Scope m_scope = Scope::Catalogue;
  QRadioButton* m_pScopeCatalogue = nullptr;
  QRadioButton* m_pScopeArtist = nullptr;
  QLabel* m_pScopePath = nullptr;
  QLabel* m_pArtists = nullptr;
  QLabel* m_pDiscs = nullptr;
  QLabel* m_pTracks = nullptr;
  QLabel* m_pTime = nullptr;
  QChart* m_pYearChart = nullptr;
  QChart* m_pGenreChart = nullptr;
  QChart* m_pLanguageChart = nullptr;
  QTreeWidget* m_pTopArtists = nullptr;
  QPushButton* m_pSavePng = nullptr;
  // The views of the years, the genres and the languages.
  std::array<QChartView*, 3> m_chartViews = {};
  // What the figures shown were taken from: compared, never followed.
  const CRUNOArtist* m_pShownRoot = nullptr;
  const CRUNOArtist* m_pShownSubtree = nullptr;
  std::uint64_t m_nShownChanges = 0;
  // The listed artists, good while the catalogue has not changed since.
  std::vector<const CRUNOArtist*> m_topArtists;
  bool m_bShown = false;
};
