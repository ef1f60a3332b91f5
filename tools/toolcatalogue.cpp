// runo-tool dump and copy.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "catalogue/crunocataloguefile.h"
#include "toolcommands.h"
#include "tooljson.h"

std::unique_ptr<CRUNOArtist> ToolReadCatalogue(const std::string& path, bool missingIsEmpty, int& status) {
  try {
    if (missingIsEmpty) {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return RUNOCatalogueFile::Load({});
    }
    return RUNOCatalogueFile::Read(path);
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
  return 0;
}
