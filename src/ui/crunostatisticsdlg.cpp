#include "ui/crunostatisticsdlg.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string_view>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreports.h"
#include "kit/crunotext.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kNone = u"(なし)";
constexpr auto kOther = u"その他";

// A year as the catalogue stores it: up to four digits, spaces around allowed.
bool ReadYear(std::string_view text, int& year) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The four-digit limit keeps the result within 0 to 9999, so the sum below cannot overflow an
  // int. " 98 " gives 98, while "19980" and an empty text are refused.
  if (text.empty() || text.size() > 4) return false;
  year = 0;
  for (char c : text) {
    // The refusal can come after some digits were taken: "19x8" leaves 19 in year. Callers may use
    // year only when the result is true.
    if (c < '0' || c > '9') return false;
    year = year * 10 + (c - '0');
  }
  return true;
}

// An empty text counts as blank too, because the search then finds nothing and gives npos.
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The path of an artist from below the catalogue's root, the root itself as "CD".
QString ArtistPath(const CRUNOArtist* artist) {
  QStringList names;
  for (const CRUNOArtist* a = artist; a && a->GetParent(); a = a->GetParent())
    names.prepend(RUNOText::FromUtf8(RUNOExact::Name(*a)));
  return names.isEmpty() ? QString::fromUtf8(CRUNODoc::kRootName) : names.join(u'/');
}

QString Count(std::size_t n) { return RUNOText::Count(n); }

// The slices' colours, one clearly apart from the next (the Okabe-Ito set, told apart also by
// those who see red and green alike, and one wine red); the slice "その他" is grey.
constexpr QRgb kSliceColours[] = {0xE69F00, 0x56B4E9, 0x009E73, 0xF0E442, 0x0072B2, 0xD55E00, 0xCC79A7, 0x882255};
constexpr QRgb kOtherColour = 0x999999;
constexpr QRgb kBarColour = 0x0072B2;
static_assert(std::size(kSliceColours) >= CRUNOStatisticsDlg::kMaxSlices);

// Room for a pie's legend of kMaxSlices rows beside the pie. A row of Japanese text is
// higher than the font's own line (its glyphs come from a fallback font), so a Japanese
// sample measures it; each row has its marker's spacing around it.
int LegendHeight(const QFont& font) {
  const QFontMetrics metrics(font);
  const int row = std::max(metrics.height(), metrics.boundingRect(u"その他 (なし) 日本語"_s).height());
  return static_cast<int>(CRUNOStatisticsDlg::kMaxSlices) * (row + 8) + 12;
}

// A step of 1, 2 or 5 times a power of ten that divides 0..top into at most six parts.
qreal NiceStep(qreal top) {
  // Tries 1, 2, 5, 10, 20, 50 and so on until the step is large enough. For 37 the quotients are
  // 37, 18.5, 7.4 and 3.7, so the step is 10. The smallest step is 1, which keeps the axis on
  // whole counts.
  qreal step = 1;
  for (;;) {
    for (qreal factor : {1.0, 2.0, 5.0})
      if (top / (step * factor) <= 6) return step * factor;
    step *= 10;
  }
}

}  // namespace

CRUNOStatisticsDlg::CRUNOStatisticsDlg(QWidget* parent, Host host) : QDialog(parent), m_host(std::move(host)) {
  setObjectName(u"CRUNOStatisticsDlg"_s);
  setWindowTitle(u"統計"_s);
  // A window of its own beside the main window, which stays usable.
  setModal(false);

  // The scope: the whole catalogue or the artist selected in the tree.
  m_pScopeCatalogue = new QRadioButton(u"カタログ全体(&W)"_s, this);
  m_pScopeCatalogue->setObjectName(u"scopeCatalogue"_s);
  m_pScopeArtist = new QRadioButton(u"選択したアーチスト(&A)"_s, this);
  m_pScopeArtist->setObjectName(u"scopeArtist"_s);
  m_pScopeCatalogue->setChecked(true);
  m_pScopePath = new QLabel(this);
  m_pScopePath->setObjectName(u"scopePath"_s);
  m_pScopePath->setTextFormat(Qt::PlainText);
  m_pScopePath->setMinimumWidth(120);
  m_pScopePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  connect(m_pScopeArtist, &QRadioButton::toggled, this,
          [this](bool on) { SetScope(on ? Scope::Artist : Scope::Catalogue); });
  auto* scopeBox = new QGroupBox(u"範囲"_s, this);
  auto* scopeRow = new QHBoxLayout(scopeBox);
  scopeRow->addWidget(m_pScopeCatalogue);
  scopeRow->addWidget(m_pScopeArtist);
  scopeRow->addWidget(m_pScopePath, 1);

  // The totals.
  auto* totalsBox = new QGroupBox(u"合計"_s, this);
  auto* totals = new QFormLayout(totalsBox);
  totals->setLabelAlignment(Qt::AlignLeft);
  auto addTotal = [&](const QString& caption, const char* name) {
    auto* value = new QLabel(totalsBox);
    value->setObjectName(QString::fromLatin1(name));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    totals->addRow(caption, value);
    return value;
  };
  m_pArtists = addTotal(u"アーチスト:"_s, "totalArtists");
  m_pDiscs = addTotal(u"ディスク:"_s, "totalDiscs");
  m_pTracks = addTotal(u"トラック:"_s, "totalTracks");
  m_pTime = addTotal(u"総演奏時間:"_s, "totalTime");

  // The artists holding the most discs.
  auto* topBox = new QGroupBox(u"ディスクの多いアーチスト"_s, this);
  m_pTopArtists = new QTreeWidget(topBox);
  m_pTopArtists->setObjectName(u"topArtists"_s);
  m_pTopArtists->setColumnCount(2);
  m_pTopArtists->setHeaderLabels({u"アーチスト"_s, u"ディスク"_s});
  m_pTopArtists->setRootIsDecorated(false);
  m_pTopArtists->setUniformRowHeights(true);
  m_pTopArtists->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(m_pTopArtists, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ChooseTopArtist(m_pTopArtists->indexOfTopLevelItem(item)); });
  m_pTopArtists->header()->setStretchLastSection(false);
  m_pTopArtists->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  m_pTopArtists->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // Room for all ten rows without a scroll bar.
  m_pTopArtists->setMinimumHeight(m_pTopArtists->header()->sizeHint().height() + 10 * (fontMetrics().height() + 4) +
                                  2 * m_pTopArtists->frameWidth());
  auto* topLayout = new QVBoxLayout(topBox);
  topLayout->addWidget(m_pTopArtists);

  QChartView* years = NewChartView(m_pYearChart, u"年ごとのディスク数"_s, "yearChart");
  QChartView* genres = NewChartView(m_pGenreChart, u"ジャンル"_s, "genreChart");
  QChartView* languages = NewChartView(m_pLanguageChart, u"言語"_s, "languageChart");
  m_pYearChart->legend()->hide();
  years->setMinimumSize(480, 260);
  // A pie is as high as its legend of every slice needs, with the chart's title above it.
  const int pieHeight =
      LegendHeight(m_pGenreChart->legend()->font()) + 2 * QFontMetrics(m_pGenreChart->titleFont()).height() + 24;
  genres->setMinimumSize(360, pieHeight);
  languages->setMinimumSize(360, pieHeight);
  m_chartViews = {years, genres, languages};

  m_pSavePng = new QPushButton(u"PNG で保存(&P)..."_s, this);
  m_pSavePng->setObjectName(u"savePng"_s);
  m_pSavePng->setAutoDefault(false);
  connect(m_pSavePng, &QPushButton::clicked, this, [this] { SavePicture(); });
  auto* close = new QPushButton(u"閉じる"_s, this);
  close->setObjectName(u"closeButton"_s);
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::close);

  // The totals and the artists beside the years; the two pies below, each half the window
  // wide, so that their legends have room for long names.
  auto* left = new QVBoxLayout;
  left->addWidget(totalsBox);
  left->addWidget(topBox, 1);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 2);
  top->addWidget(years, 5);
  auto* pies = new QHBoxLayout;
  pies->addWidget(genres, 1);
  pies->addWidget(languages, 1);
  auto* body = new QVBoxLayout;
  body->addLayout(top, 3);
  body->addLayout(pies, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_pSavePng);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scopeBox);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  // The opening size: the usual one, or more where the layout needs more (a large font).
  resize(sizeHint().expandedTo(QSize(kOpeningWidth, kOpeningHeight)));
  Refresh();
}

QChartView* CRUNOStatisticsDlg::NewChartView(QChart*& chart, const QString& title, const char* name) {
  chart = new QChart;
  chart->setObjectName(QString::fromLatin1(name));
  chart->setTitle(title);
  QFont font = chart->titleFont();
  font.setBold(true);
  chart->setTitleFont(font);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(2, 2, 2, 2));
  // Counts on the bars and the axis are grouped by thousands, as everywhere in the window.
  chart->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  chart->setLocalizeNumbers(true);
  auto* view = new QChartView(chart, this);
  view->setObjectName(QString::fromLatin1(name) + u"View"_s);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::StyledPanel);
  return view;
}

const CRUNOArtist* CRUNOStatisticsDlg::ScopeArtist() const {
  const CRUNOArtist* root = m_host.doc->GetRoot();
  if (m_scope == Scope::Catalogue) return root;
  const CRUNOArtist* selected = m_host.selectedArtist();
  // With nothing selected the artist scope is the whole catalogue.
  return selected && selected->IsWithin(root) ? selected : root;
}

void CRUNOStatisticsDlg::SetScope(Scope scope) {
  if (scope == m_scope) return;
  // Must be set before the button is checked: the signal re-enters this method, and the test above
  // ends that inner call only if the new scope is already in place.
  m_scope = scope;
  // The buttons follow a scope set from outside; their signal comes back here and stops above.
  (scope == Scope::Artist ? m_pScopeArtist : m_pScopeCatalogue)->setChecked(true);
  Refresh();
}

void CRUNOStatisticsDlg::showEvent(QShowEvent* event) {
  // Qt marks the widget visible before it sends this event, so the visibility test in
  // CheckCatalogue lets the call through.
  QDialog::showEvent(event);
  CheckCatalogue();
}

void CRUNOStatisticsDlg::CheckCatalogue() {
  if (!isVisible()) return;
  const CRUNODoc* doc = m_host.doc;
  if (m_bShown && doc->GetRoot() == m_pShownRoot && ScopeArtist() == m_pShownSubtree &&
      doc->GetChangeCount() == m_nShownChanges)
    return;
  Refresh();
}

void CRUNOStatisticsDlg::Refresh() {
  const CRUNODoc* doc = m_host.doc;
  const CRUNOArtist* root = doc->GetRoot();
  const CRUNOArtist* subtree = ScopeArtist();
  const RUNOStatistics figures = RUNOCollectStatistics(*root, *subtree);

  const CRUNOArtist* selected = m_host.selectedArtist();
  m_pScopePath->setText(selected ? ArtistPath(selected) : u"(選択なし)"_s);
  m_pScopePath->setEnabled(m_scope == Scope::Artist);
  m_pScopePath->setToolTip(m_pScopePath->text());

  m_pArtists->setText(Count(figures.artists));
  m_pDiscs->setText(Count(figures.discs));
  m_pTracks->setText(Count(figures.tracks));
  m_pTime->setText(FormatDuration(figures.seconds));

  ShowYears(YearBars(figures.byYear));
  ShowSlices(m_pGenreChart, Slices(figures.byGenre));
  ShowSlices(m_pLanguageChart, Slices(figures.byLanguage));

  m_pTopArtists->clear();
  m_topArtists.clear();
  QList<QTreeWidgetItem*> rows;
  for (const RUNOStatistics::TopArtist& top : figures.topArtists) {
    const QString path = QString::fromStdString(top.path.empty() ? std::string(CRUNODoc::kRootName) : top.path);
    auto* row = new QTreeWidgetItem({path, Count(top.discs)});
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setToolTip(0, path);
    rows << row;
    m_topArtists.push_back(top.artist);
  }
  m_pTopArtists->addTopLevelItems(rows);

  m_pShownRoot = root;
  m_pShownSubtree = subtree;
  m_nShownChanges = doc->GetChangeCount();
  m_bShown = true;
}

void CRUNOStatisticsDlg::ShowYears(const std::vector<ChartEntry>& bars) {
  QChart* chart = m_pYearChart;
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
  auto* set = new QBarSet(u"ディスク"_s);
  set->setLabelColor(palette().color(QPalette::WindowText));
  set->setColor(QColor(kBarColour));
  set->setBorderColor(QColor(kBarColour).darker(130));
  QStringList categories;
  std::size_t top = 0;
  int widest = 0;
  const QFontMetrics metrics(chart->font());
  for (const ChartEntry& bar : bars) {
    set->append(static_cast<qreal>(bar.count));
    categories << bar.label;
    top = std::max(top, bar.count);
    widest = std::max(widest, metrics.horizontalAdvance(bar.label));
  }
  auto* series = new QBarSeries;
  series->append(set);
  series->setBarWidth(0.8);
  // The counts over the bars while there is room for them.
  if (bars.size() <= 16) {
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsPrecision(12);
  }
  chart->addSeries(series);
  auto* x = new QBarCategoryAxis;
  x->append(categories);
  // Upright labels while they fit side by side under the bars.
  const int room = std::max(200, chart->plotArea().toRect().width() > 0 ? chart->plotArea().toRect().width() : 560);
  if (static_cast<int>(bars.size()) * (widest + 8) > room) x->setLabelsAngle(-90);
  chart->addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);
  auto* y = new QValueAxis;
  y->setLabelFormat(u"%.0f"_s);
  const qreal step = NiceStep(static_cast<qreal>(std::max<std::size_t>(top, 1)));
  // Room above the highest bar for its count.
  const qreal highest = std::ceil(static_cast<qreal>(top) * 1.1 / step) * step;
  y->setRange(0, std::max(highest, step));
  y->setTickType(QValueAxis::TicksDynamic);
  y->setTickAnchor(0);
  y->setTickInterval(step);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
}

void CRUNOStatisticsDlg::ShowSlices(QChart* chart, const std::vector<ChartEntry>& slices) {
  chart->removeAllSeries();
  auto* series = new QPieSeries;
  for (const ChartEntry& slice : slices)
    series->append(QStringLiteral("%1 (%2)").arg(slice.label, Count(slice.count)), static_cast<qreal>(slice.count));
  series->setPieSize(0.85);
  chart->addSeries(series);
  // Colours of their own, set after the series joined the chart, whose theme would replace
  // them; a white border parts the slices, and one slice alone has none to show.
  const QString otherLabel = QString::fromUtf16(kOther);
  const QList<QPieSlice*> shown = series->slices();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const bool other = slices[static_cast<std::size_t>(i)].label == otherLabel && i + 1 == shown.size();
    const QColor colour(other ? kOtherColour : kSliceColours[static_cast<std::size_t>(i) % std::size(kSliceColours)]);
    shown[i]->setColor(colour);
    shown[i]->setBorderColor(shown.size() == 1 ? colour : QColor(Qt::white));
    shown[i]->setBorderWidth(1);
  }
  chart->legend()->setAlignment(Qt::AlignRight);
  // A name too long for the legend shows whole under the mouse.
  chart->legend()->setShowToolTips(true);
  chart->legend()->show();
}

std::vector<CRUNOStatisticsDlg::ChartEntry> CRUNOStatisticsDlg::YearBars(const Counts& byYear) {
  // Keyed by number, so "1998" and " 1998 " share one bar and the years come out in order. Blank
  // texts are tested first below, because ReadYear refuses them and they would land in the other
  // group.
  std::map<int, std::size_t> years;
  std::size_t other = 0;
  std::size_t none = 0;
  for (const auto& [text, count] : byYear) {
    int year = 0;
    if (IsBlank(text))
      none += count;
    else if (ReadYear(text, year))
      years[year] += count;
    else
      other += count;
  }
  std::vector<ChartEntry> bars;
  if (years.size() <= kMaxYearBars) {
    for (const auto& [year, count] : years) bars.push_back({QString::number(year), count});
  } else {
    // Spans of equal width, aligned to it, from the first year's to the last one's.
    const int first = years.begin()->first;
    // More than kMaxYearBars distinct years are present in this branch, so the map cannot be empty
    // here.
    const int last = years.rbegin()->first;
    int width = 1;
    for (int w : {2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}) {
      width = w;
      // For 1950 to 2023, width 2 needs 1011 - 975 + 1 = 37 bars, too many; width 5 needs 404 -
      // 390 + 1 = 15 and is taken.
      if (static_cast<std::size_t>(last / w - first / w + 1) <= kMaxYearBars) break;
    }
    // The start is rounded down to a multiple of the width, which makes the index below match:
    // with width 5 from 1950, the year 1987 goes to 397 - 390 = 7, the bar "1985-1989". The last
    // label may run past the last year.
    for (int start = first / width * width; start <= last; start += width)
      bars.push_back({QStringLiteral("%1-%2").arg(start).arg(start + width - 1), 0});
    for (const auto& [year, count] : years) bars[static_cast<std::size_t>(year / width - first / width)].count += count;
  }
  // These two are added after the folding, so they come on top of the kMaxYearBars limit.
  if (other) bars.push_back({QString::fromUtf16(kOther), other});
  if (none) bars.push_back({QString::fromUtf16(kNone), none});
  return bars;
}

std::vector<CRUNOStatisticsDlg::ChartEntry> CRUNOStatisticsDlg::Slices(const Counts& byKey) {
  std::vector<ChartEntry> entries;
  entries.reserve(byKey.size());
  for (const auto& [text, count] : byKey)
    if (count) entries.push_back({text.empty() ? QString::fromUtf16(kNone) : QString::fromStdString(text), count});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ChartEntry& a, const ChartEntry& b) { return a.count > b.count; });
  if (entries.size() <= kMaxSlices) return entries;
  // The largest ones stay; the rest, with any text of the catalogue's own named "その他",
  // make one slice at the end.
  const QString otherLabel = QString::fromUtf16(kOther);
  std::vector<ChartEntry> kept;
  std::size_t rest = 0;
  for (const ChartEntry& entry : entries) {
    if (kept.size() < kMaxSlices - 1 && entry.label != otherLabel)
      kept.push_back(entry);
    else
      rest += entry.count;
  }
  kept.push_back({otherLabel, rest});
  return kept;
}

QString CRUNOStatisticsDlg::FormatDuration(std::uint64_t seconds) {
  // Hours are neither padded nor wrapped into days: 3725 seconds give "1:02:05" and 90000 give
  // "25:00:00".
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool CRUNOStatisticsDlg::ChooseTopArtist(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= m_topArtists.size()) return false;
  // An artist listed before the catalogue changed may have gone.
  if (!m_bShown || m_host.doc->GetChangeCount() != m_nShownChanges || m_host.doc->GetRoot() != m_pShownRoot)
    return false;
  return m_host.showArtist(m_topArtists[static_cast<std::size_t>(row)]);
}

bool CRUNOStatisticsDlg::SavePicture() {
  // The file dialog and a failure's box belong to the main window, which the window manager
  // brings to the front when they close: this window comes back to the front after them.
  struct CComeBack {
    CRUNOStatisticsDlg* dialog;
    ~CComeBack() {
      if (!dialog->isVisible()) return;
      dialog->raise();
      dialog->activateWindow();
      dialog->m_pSavePng->setFocus(Qt::OtherFocusReason);
    }
  } comeBack{this};
  QString path = m_host.askPictureFile(u"統計.png"_s);
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(u'.')) path += u".png"_s;
  if (WritePicture(path)) return true;
  m_host.doc->Report(
      QStringLiteral("%1 に画像を保存できませんでした。").arg(QDir::toNativeSeparators(path)).toStdString());
  return false;
}

QImage CRUNOStatisticsDlg::ChartsPicture() const {
  // The year chart above, the two pies side by side below it, each as large as the window
  // shows it, on white; the window's buttons and lists stay out.
  QChartView* years = m_chartViews[0];
  QChartView* genres = m_chartViews[1];
  QChartView* languages = m_chartViews[2];
  const QSize top = years->viewport()->size();
  const QSize left = genres->viewport()->size();
  const QSize right = languages->viewport()->size();
  constexpr int kGap = 8;
  const int width = std::max(top.width(), left.width() + kGap + right.width());
  const int height = top.height() + kGap + std::max(left.height(), right.height());
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const auto draw = [&painter](QChartView* view, const QPoint& at) {
    const QRect target(at, view->viewport()->size());
    view->render(&painter, target, view->viewport()->rect());
  };
  draw(years, QPoint((width - top.width()) / 2, 0));
  draw(genres, QPoint(0, top.height() + kGap));
  draw(languages, QPoint(width - right.width(), top.height() + kGap));
  return picture;
}

bool CRUNOStatisticsDlg::WritePicture(const QString& path) {
  const QImage picture = ChartsPicture();
  // Written beside the target and renamed over it once complete.
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
}
