// runo-tool dump and copy.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadingcache.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosidecar.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

// The one catalogue a command reads. A plain pointer: a static with a destructor would be
// torn down before a leak checker looks at the end of the process.
CRUNOArtist* g_pKeptCatalogue = nullptr;

}  // namespace

CRUNOArtist* ToolKeepUntilExit(std::unique_ptr<CRUNOArtist> root) {
  // A second catalogue in one process replaces the first, which is freed as usual.
  delete g_pKeptCatalogue;
  g_pKeptCatalogue = root.release();
  return g_pKeptCatalogue;
}

CRUNOArtist* ToolReadCatalogue(const std::string& path, bool missingIsEmpty, int& status, CRUNOSidecar* sidecar) {
  try {
    if (missingIsEmpty) {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return ToolKeepUntilExit(RUNOCatalogueFile::Load({}));
    }
    struct stat st;
    if (::stat(CRUNOSidecar::FolderFor(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return ToolKeepUntilExit(RUNOCatalogueFile::Read(path));
    CRUNOFileStamp stamp;
    CRUNOArtist* root = ToolKeepUntilExit(RUNOCatalogueFile::Read(path, stamp));
    // A command that takes no facts along still shows the exact texts the sidecar keeps; a
    // sidecar it cannot use just leaves the stored texts, without a note.
    if (!sidecar) {
      CRUNOSidecar texts;
      texts.Read(path, stamp);
      texts.ApplyTexts(*root);
      return root;
    }
    const std::set<CRUNOSidecar::Key> keys = CRUNOSidecar::KeysOf(*root);
    sidecar->SetKeepDamaged(true);
    switch (sidecar->Read(path, stamp, &keys)) {
      case CRUNOSidecar::Found::other:
        ToolNote(CRUNOSidecar::FileFor(path) + " は別の内容のカタログのものなので使いませんでした。" +
                 (sidecar->DamagedKeptAs().empty()
                      ? std::string()
                      : "元のファイルは " + sidecar->DamagedKeptAs() + " として残しました。"));
        break;
      case CRUNOSidecar::Found::unreadable:
        ToolNote(CRUNOSidecar::FileFor(path) + " を読み込めなかったので使いませんでした。" +
                 (sidecar->DamagedKeptAs().empty()
                      ? std::string()
                      : "元のファイルは " + sidecar->DamagedKeptAs() + " として残しました。"));
        break;
      default:
        break;
    }
    sidecar->ApplyTexts(*root);
    return root;
  } catch (const CRUNOFileError& e) {
    status = ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
  } catch (const CRUNOFormatError&) {
    status = ToolFail(path + ": 予期しないﾌｧｲﾙ形式です。");
  }
  return nullptr;
}

int ToolSaveCatalogue(const CRUNOArtist& root, const std::string& path, const CRUNOSidecar& sidecar) {
  try {
    sidecar.SaveWith(root, path);
  } catch (const CRUNOFileError& e) {
    return ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
  }
  return 0;
}

void ToolNote(const std::string& text) { std::fprintf(stderr, "runo-tool: %s\n", text.c_str()); }

int RunDump(const RUNOToolArgs& args) {
  // --stored shows the texts as the file stores them; otherwise they are exact. --readings
  // adds the readings of the names: those the sidecar keeps, then those the readings cache
  // beside the catalogue holds, the missing ones derived (the cache is left as it is).
  RUNOToolArgs rest;
  bool stored = false;
  bool readings = false;
  for (const std::string& arg : args) {
    if (arg == "--stored")
      stored = true;
    else if (arg == "--readings")
      readings = true;
    else
      rest.push_back(arg);
  }
  if (rest.size() != 1) return ToolUsage();
  RUNOToolJson::ShowStoredTexts(stored);
  RUNOToolJson::ShowReadings(readings);
  int status = 0;
  CRUNOSidecar sidecar;
  auto root = ToolReadCatalogue(rest[0], false, status, &sidecar);
  if (!root) return status;
  if (readings) {
    try {
      CRUNOReadingDeriver deriver;
      CRUNOReadingJob job(*root);
      CRUNOReadingCache cache;
      if (cache.Read(rest[0], deriver.Version())) job.Take(cache);
      job.Derive(deriver);
      job.Apply(*root);
    } catch (const CRUNOFileError& e) {
      ToolNote(e.GetPath() + ": 読みの辞書を開けないので、読みは保存されているものだけです。");
    }
  }
  const std::string json = RUNOToolJson::Artist(*root);
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

int RunCopy(const RUNOToolArgs& args) {
  if (args.size() != 2) return ToolUsage();
  int status = 0;
  // What lives beside the catalogue goes along: the facts of its discs, saved with the
  // catalogue as one, and their covers.
  CRUNOSidecar sidecar;
  auto root = ToolReadCatalogue(args[0], false, status, &sidecar);
  if (!root) return status;
  if (const int saved = ToolSaveCatalogue(*root, args[1], sidecar); saved != 0) return saved;
  CRUNOCoverStore covers;
  covers.Attach(args[0]);
  std::vector<std::string> notes;
  const bool copied = covers.SaveTo(args[1], &notes);
  for (const std::string& note : notes) ToolNote(note);
  if (!copied) return ToolFail(CRUNOCoverStore::FolderFor(args[1]) + " にカバーを書き込めませんでした。");
  return 0;
}
