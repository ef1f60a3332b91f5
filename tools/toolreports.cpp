// runo-tool stats, export-csv and export-html.

#include <cstdio>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunoshownorder.h"
#include "io/crunoerrors.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

using RUNOToolJson::Quote;

// The options after the positional arguments: each named one at most once, with its value.
struct Options {
  // Null means the option was not given. The pointers refer to strings inside the argument vector,
  // which must outlive this struct and stay unchanged.
  const std::string* artistPath = nullptr;
  const std::string* per = nullptr;
  const std::string* order = nullptr;
  bool raw = false;
};

// `positional` leading arguments, then any of the options `allowed` lists ("artist", "per");
// false on bad usage.
bool ParseArgs(const RUNOToolArgs& args, std::size_t positional, std::string_view allowed, Options& options) {
  // The callers use args[0] and args[1] without a check of their own, relying on this test.
  if (args.size() < positional) return false;
  std::size_t i = positional;
  // For CATALOGUE OUT --raw --per track, `i` starts at 2, moves to 3 after --raw and to 5 after
  // the pair, which ends the loop.
  while (i < args.size()) {
    const std::string& name = args[i];
    // --raw stands alone; the others take a value.
    if (name == "--raw" && allowed.find("raw") != std::string_view::npos && !options.raw) {
      options.raw = true;
      ++i;
      continue;
    }
    // A value is taken as it stands, even when it looks like an option: --artist --raw sets the
    // path to "--raw".
    if (i + 1 >= args.size()) return false;
    const std::string** slot = nullptr;
    // `allowed` is searched as plain text, so it makes no difference whether spaces or commas
    // separate its words. An option name contained in another would match by mistake, so new names
    // must not overlap.
    if (name == "--artist" && allowed.find("artist") != std::string_view::npos) slot = &options.artistPath;
    if (name == "--per" && allowed.find("per") != std::string_view::npos) slot = &options.per;
    if (name == "--order" && allowed.find("order") != std::string_view::npos) slot = &options.order;
    // A null slot means an unknown option or one this command does not allow. A slot already
    // holding a pointer means the option was given twice, so an earlier value is never
    // overwritten.
    if (!slot || *slot) return false;
    *slot = &args[i + 1];
    i += 2;
  }
  return true;
}

// The catalogue and the subtree the options name; null with `status` set when either fails.
const CRUNOArtist* ReadSubtree(const std::string& catalogue, const Options& options, CRUNOArtist*& root, int& status) {
  // `root` is handed out beside the subtree because the reports take both. When the artist is not
  // found, `root` is set although the result is null, so callers must test the result and not
  // `root`.
  CRUNOArtist* read = ToolReadCatalogue(catalogue, false, status);
  root = read;
  if (!read) return nullptr;
  if (!options.artistPath) return read;
  const CRUNOArtist* artist = ToolFindArtist(*read, *options.artistPath);
  if (!artist) status = ToolFail(*options.artistPath + ": no such artist");
  return artist;
}

// Keeps the order of the pairs it is given, so any sorting has to be done by whoever collected the
// counts.
std::string CountsJson(const std::vector<std::pair<std::string, std::size_t>>& counts) {
  std::string out = "{";
  for (const auto& [key, count] : counts) {
    if (out.size() > 1) out += ',';
    out += Quote(key) + ":" + std::to_string(count);
  }
  return out + "}";
}

// The numbers are written bare, and the keys and paths go through Quote. Empty counts give {} and
// an empty artist list gives [], so the members are present even for a subtree without discs.
std::string StatisticsJson(const RUNOStatistics& stats) {
  std::string out = "{\"artists\":" + std::to_string(stats.artists) + ",\"discs\":" + std::to_string(stats.discs) +
                    ",\"tracks\":" + std::to_string(stats.tracks) + ",\"seconds\":" + std::to_string(stats.seconds) +
                    ",\"byYear\":" + CountsJson(stats.byYear) + ",\"byGenre\":" + CountsJson(stats.byGenre) +
                    ",\"byLanguage\":" + CountsJson(stats.byLanguage) + ",\"topArtists\":[";
  for (std::size_t i = 0; i < stats.topArtists.size(); ++i) {
    if (i) out += ',';
    out += "{\"path\":" + Quote(stats.topArtists[i].path) + ",\"discs\":" + std::to_string(stats.topArtists[i].discs) +
           "}";
  }
  return out + "]}";
}

// Turns the exception's cause and path into the message, so that both exports report a file error
// alike and end with status 1.
int FileFailure(const CRUNOFileError& e) {
  return ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
}

}  // namespace

int RunStats(const RUNOToolArgs& args) {
  Options options;
  if (args.empty() || !ParseArgs(args, 1, "artist", options)) return ToolUsage();
  int status = 0;
  CRUNOArtist* root = nullptr;
  const CRUNOArtist* subtree = ReadSubtree(args[0], options, root, status);
  if (!subtree) return status;
  const std::string json = StatisticsJson(RUNOCollectStatistics(*root, *subtree));
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  // Output to stdout is buffered, so a write error such as a full disk may come to light only at
  // the flush. Without this check the command could return 0 for a truncated report.
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

int RunExportCsv(const RUNOToolArgs& args) {
  Options options;
  if (!ParseArgs(args, 2, "artist per raw", options)) return ToolUsage();
  // One row per disc is the default, and --per disc merely confirms it. Any other word than
  // "track" is bad usage, found before the catalogue is read.
  RUNOCsvRows rows = RUNOCsvRows::kPerDisc;
  if (options.per) {
    if (*options.per == "track")
      rows = RUNOCsvRows::kPerTrack;
    else if (*options.per != "disc")
      return ToolUsage();
  }
  int status = 0;
  CRUNOArtist* root = nullptr;
  const CRUNOArtist* subtree = ReadSubtree(args[0], options, root, status);
  if (!subtree) return status;
  try {
    // Cells are guarded unless --raw was given, so raw output has to be asked for.
    RUNOExportCsv(*root, *subtree, rows, args[1], options.raw ? RUNOCsvCells::kRaw : RUNOCsvCells::kGuarded);
  } catch (const CRUNOFileError& e) {
    return FileFailure(e);
  }
  return 0;
}

int RunExportHtml(const RUNOToolArgs& args) {
  Options options;
  if (!ParseArgs(args, 2, "artist,order", options)) return ToolUsage();
  // The artists as the file stores them (the default), or as the window's tree shows them.
  std::unique_ptr<CRUNOShownOrder> order;
  // `order` stays null for "stored" as well as when the option is absent, and null stands for the
  // file's own order from here on.
  if (options.order) {
    if (*options.order == "name")
      order = std::make_unique<CRUNOShownOrder>(CRUNOShownOrder::Order::label);
    else if (*options.order == "reading")
      order = std::make_unique<CRUNOShownOrder>(CRUNOShownOrder::Order::reading);
    else if (*options.order != "stored")
      return ToolUsage();
  }
  int status = 0;
  CRUNOArtist* root = nullptr;
  const CRUNOArtist* subtree = ReadSubtree(args[0], options, root, status);
  if (!subtree) return status;
  // Readings are derived only when the page is sorted by them, and before the export, which needs
  // them for its order.
  if (order && order->GetOrder() == CRUNOShownOrder::Order::reading) {
    // The readings the file's sidecar lacks are derived for the page (and not kept).
    try {
      CRUNOReadingDeriver deriver;
      RUNOReadings::DeriveAllMissing(*root, deriver);
    } catch (const CRUNOFileError& error) {
      // A failure here is only a note: the page is still written, with whatever readings are
      // present.
      ToolNote(std::string("読みを導けませんでした: ") + error.what());
    }
  }
  RUNOHtmlOptions html;
  // The options hold a plain pointer, so `order` must keep its object until RUNOExportHtml has
  // returned.
  html.order = order.get();
  // The covers beside the catalogue, linked from the page.
  html.coverUrl = RUNOHtmlCovers(CRUNOCoverStore::FolderFor(args[0]), args[1], false);
  try {
    RUNOExportHtml(*root, *subtree, html, args[1]);
  } catch (const CRUNOFileError& e) {
    return FileFailure(e);
  }
  return 0;
}
