// runo-tool dump and copy.

#include <cstdio>

#include "io/crunocataloguefile.h"
#include "tooljson.h"
#include "toolcommands.h"

namespace {

constexpr const char* kBadFormatText = "予期しないﾌｧｲﾙ形式です。";

// Reads a catalogue, turning failures into the tool's message; null when it failed.
std::unique_ptr<CRUNOArtist> ReadOrReport(const std::string& path, int& status) {
  try {
    return RUNOCatalogueFile::Read(path);
  } catch (const CRUNOFileError& e) {
    status = ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
  } catch (const CRUNOFormatError&) {
    status = ToolFail(path + ": " + kBadFormatText);
  }
  return nullptr;
}

}  // namespace

int RunDump(const RUNOToolArgs& args) {
  if (args.size() != 1) return ToolUsage();
  int status = 0;
  auto root = ReadOrReport(args[0], status);
  if (!root) return status;
  const std::string json = RUNOToolJson::Artist(*root);
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

int RunCopy(const RUNOToolArgs& args) {
  if (args.size() != 2) return ToolUsage();
  int status = 0;
  auto root = ReadOrReport(args[0], status);
  if (!root) return status;
  try {
    RUNOCatalogueFile::Write(*root, args[1]);
  } catch (const CRUNOFileError& e) {
    return ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
  }
  return 0;
}
