#include "ui/crunoreportexport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <exception>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunoshownorder.h"
#include "io/crunoerrors.h"
#include "kit/crunotext.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kUntitled = "無題";

// The wait cursor while a file is written, back however the write ends.
class CWaitCursor final {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why
  // copying is deleted.
  CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Every command other than HTML gives "csv", so the command should have passed IsExportCommand
// first.
QString Suffix(int command) { return command == ID_EXPORT_HTML ? u"html"_s : u"csv"_s; }

}  // namespace

namespace RUNOReportExport {

bool IsExportCommand(int command) {
  return command == ID_EXPORT_CSV_DISCS || command == ID_EXPORT_CSV_TRACKS || command == ID_EXPORT_HTML;
}

// Drops just the last extension: "jazz.v2.dat" gives "jazz.v2.csv" for the discs and
// "jazz.v2-tracks.csv" for the tracks.
QString ProposedName(const CRUNODoc& doc, int command) {
  const QString path = RUNOText::PathFromNative(doc.GetPathName());
  QString base = path.isEmpty() ? QString::fromUtf8(kUntitled) : QFileInfo(path).completeBaseName();
  // The two CSV files of one catalogue get names of their own.
  if (command == ID_EXPORT_CSV_TRACKS) base += u"-tracks"_s;
  return base + u'.' + Suffix(command);
}

bool Run(CRUNOFrame& frame, int command) {
  if (!IsExportCommand(command)) return false;
  const CRUNODoc& doc = *frame.GetDocument();
  QString path = frame.AskFileName(command, QDir(frame.StartFolder()).filePath(ProposedName(doc, command)));
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(u'.')) path += u'.' + Suffix(command);
  path = QFileInfo(path).absoluteFilePath();
  const std::string native = RUNOText::PathToNative(path);
  const CRUNOArtist& root = *doc.GetRoot();
  try {
    CWaitCursor wait;
    if (command == ID_EXPORT_HTML) {
      const QString catalogue = RUNOText::PathFromNative(doc.GetPathName());
      RUNOHtmlOptions options;
      options.title =
          (catalogue.isEmpty() ? QString::fromUtf8(kUntitled) : QFileInfo(catalogue).fileName()).toStdString();
      options.coverUrl = HtmlCoverUrl(frame, path);
      // The contents list the artists as the tree shows them.
      const CRUNOShownOrder order(frame.IsReadingOrder() ? CRUNOShownOrder::Order::reading
                                                         : CRUNOShownOrder::Order::label);
      options.order = &order;
      RUNOExportHtml(root, root, options, native);
    } else {
      RUNOExportCsv(root, root, command == ID_EXPORT_CSV_TRACKS ? RUNOCsvRows::kPerTrack : RUNOCsvRows::kPerDisc,
                    native, frame.IsCsvFormulaGuard() ? RUNOCsvCells::kGuarded : RUNOCsvCells::kRaw);
    }
  } catch (const CRUNOFileError& e) {
    frame.GetDocument()->Report(
        RUNOCatalogueFile::FileErrorText(e.GetCause(), RUNOText::PathFromNative(e.GetPath()).toStdString()));
    return false;
  } catch (const std::exception&) {
    frame.GetDocument()->Report(QStringLiteral("%1 に書き出せませんでした。").arg(path).toStdString());
    return false;
  }
  const QString what = command == ID_EXPORT_HTML ? u"HTML"_s : u"CSV"_s;
  frame.statusBar()->showMessage(
      QStringLiteral("%1 ファイル %2 を書き出しました。").arg(what, QFileInfo(path).fileName()), 10000);
  return true;
}

std::function<std::string(const CRUNODisc&)> HtmlCoverUrl(CRUNOFrame& frame, const QString& pagePath) {
  const CRUNOCoverStore& covers = frame.GetDocument()->GetCovers();
  const std::string page = RUNOText::PathToNative(pagePath);
  // Covers of an untitled catalogue live in a folder that goes with the program: the page
  // carries those itself.
  auto saved = RUNOHtmlCovers(covers.Folder(), page, covers.IsTemporary());
  if (!covers.HasStaged() || covers.IsTemporary()) return saved;
  // The page shows the catalogue as it stands: a cover changed since the save is not in the
  // covers folder yet, so the page carries it itself, and one removed since is not shown.
  auto staged = RUNOHtmlCovers(covers.StagingFolder(), page, true);
  return [&covers, saved = std::move(saved), staged = std::move(staged)](const CRUNODisc& disc) -> std::string {
    const std::string folder = covers.FolderHolding(disc.GetMediaId(), disc.GetToc());
    if (folder.empty()) return {};
    if (folder == covers.StagingFolder()) return staged ? staged(disc) : std::string();
    return saved ? saved(disc) : std::string();
  };
}

}  // namespace RUNOReportExport
