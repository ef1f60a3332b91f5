// runo-tool: the catalogue from the command line, for scripting, checks and measuring.

#include <csignal>
#include <exception>
#include <string>

#include "toolcommands.h"

int main(int argc, char** argv) {
  // A file-size limit makes the write fail (EFBIG) as a full disk would, and the command
  // says so with the file's path, instead of the signal ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) return ToolUsage();
  const std::string command = argv[1];
  const RUNOToolArgs args(argv + 2, argv + argc);
  struct Entry {
    const char* name;
    int (*run)(const RUNOToolArgs&);
  };
  static constexpr Entry kCommands[] = {
      {"dump", RunDump},
      {"copy", RunCopy},
      {"export", RunExport},
      {"import", RunImport},
      {"cd-info", RunCdInfo},
      {"lookup", RunLookup},
      {"fill", RunFill},
      {"find", RunFind},
      {"duplicates", RunDuplicates},
      {"stats", RunStats},
      {"export-csv", RunExportCsv},
      {"export-html", RunExportHtml},
      {"submit-url", RunSubmitUrl},
      {"submit-cddb", RunSubmitCddb},
  };
  try {
    for (const Entry& entry : kCommands)
      if (command == entry.name) return entry.run(args);
  } catch (const std::exception& e) {
    return ToolFail(e.what());
  }
  return ToolUsage();
}
