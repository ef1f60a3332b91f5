// runo-tool dump and copy.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunocoverstore.h"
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

CRUNOArtist* ToolReadCatalogue(const std::string& path, bool missingIsEmpty, int& status) {
  try {
    if (missingIsEmpty) {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return ToolKeepUntilExit(RUNOCatalogueFile::Load({}));
    }
    return ToolKeepUntilExit(RUNOCatalogueFile::Read(path));
  } catch (const CRUNOFileError& e) {
    status = ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
  } catch (const CRUNOFormatError&) {
    status = ToolFail(path + ": 予期しないﾌｧｲﾙ形式です。");
  }
  return nullptr;
}

int RunDump(const RUNOToolArgs& args) {
  if (args.size() != 1) return ToolUsage();
  int status = 0;
  auto root = ToolReadCatalogue(args[0], false, status);
  if (!root) return status;
  const std::string json = RUNOToolJson::Artist(*root);
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

int RunCopy(const RUNOToolArgs& args) {
  if (args.size() != 2) return ToolUsage();
  int status = 0;
  auto root = ToolReadCatalogue(args[0], false, status);
  if (!root) return status;
  try {
    RUNOCatalogueFile::Write(*root, args[1]);
  } catch (const CRUNOFileError& e) {
    return ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
  }
  // What lives beside the catalogue goes along: the facts of its discs and their covers.
  CRUNOSidecar sidecar;
  sidecar.Read(args[0]);
  if (!sidecar.Empty() && !sidecar.Write(args[1]))
    return ToolFail(CRUNOSidecar::FileFor(args[1]) + " に書き込めませんでした。");
  CRUNOCoverStore covers;
  covers.Attach(args[0]);
  if (!covers.SaveTo(args[1]))
    return ToolFail(CRUNOCoverStore::FolderFor(args[1]) + " にカバーを書き込めませんでした。");
  return 0;
}
