// runo-tool: the catalogue from the command line, for scripting, checks and measuring.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "catalogue/crunosearch.h"
#include "toolcommands.h"

int ToolFail(const std::string& message) {
  std::fprintf(stderr, "runo-tool: %s\n", message.c_str());
  return 1;
}

int ToolUsage() {
  // The search's field names, as the disc-field table offers them.
  std::string fields;
  for (const RUNOSearch::Choice& choice : RUNOSearch::Choices())
    fields += (fields.empty() ? "" : "|") + std::string(choice.name);
  std::fputs(
      "usage: runo-tool dump [--stored] CATALOGUE\n"
      "       runo-tool export CATALOGUE OUT.xml [--artist PATH]\n"
      "       runo-tool import CATALOGUE IN.xml [--artist PATH]\n"
      "       runo-tool copy IN OUT\n"
      "       runo-tool cd-info --drive DEV\n"
      "       runo-tool lookup (--drive DEV | --toc TOC) [--choose N] [--source LIST] [--email ADDR]\n"
      "       runo-tool find CATALOGUE TEXT [--field ",
      stderr);
  std::fputs(fields.c_str(), stderr);
  std::fputs(
      "]\n"
      "       runo-tool duplicates CATALOGUE\n"
      "       runo-tool stats CATALOGUE [--artist PATH]\n"
      "       runo-tool export-csv CATALOGUE OUT.csv [--per disc|track] [--artist PATH] [--raw]\n"
      "       runo-tool export-html CATALOGUE OUT.html [--artist PATH]\n"
      "       runo-tool submit-url (--drive DEV | --toc TOC)\n"
      "       runo-tool submit-cddb CATALOGUE --artist PATH --disc N --category C [--email ADDR] [--really]\n",
      stderr);
  return 2;
}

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
