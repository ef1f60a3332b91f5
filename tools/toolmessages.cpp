// runo-tool's messages: a failure and the usage, shared by every command.

#include <cstdio>
#include <string>

#include "catalogue/crunosearch.h"
#include "toolcommands.h"

// The message is an argument and not the format string, so a percent sign in a path or name prints
// as it stands. Returning the status lets a command fail with a single return statement.
int ToolFail(const std::string& message) {
  std::fprintf(stderr, "runo-tool: %s\n", message.c_str());
  return 1;
}

int ToolUsage() {
  // The search's field names, as the disc-field table offers them.
  std::string fields;
  // Joins the names with "|" and puts none before the first: names a and b give "a|b". As the list
  // comes from the search's own table, a field added there appears in the usage with no edit here.
  for (const RUNOSearch::Choice& choice : RUNOSearch::Choices())
    fields += (fields.empty() ? "" : "|") + std::string(choice.name);
  // The usage is written in three pieces because the field names are known only at run time. This
  // piece stops right after "[--field " and the last one begins with "]", so the three join into
  // one line.
  std::fputs(
      "usage: runo-tool dump [--stored] [--readings] CATALOGUE\n"
      "       runo-tool export CATALOGUE OUT.xml [--artist PATH]\n"
      "       runo-tool import CATALOGUE IN.xml [--artist PATH]\n"
      "       runo-tool copy IN OUT\n"
      "       runo-tool cd-info --drive DEV\n"
      "       runo-tool lookup (--drive DEV | --toc TOC) [--choose N] [--source LIST] [--email ADDR]\n"
      "       runo-tool lookup (--barcode CODE | --catno TEXT | --title TEXT [--artist TEXT]) [--toc TOC]\n"
      "                        [--choose N] [--source LIST]\n"
      "       runo-tool fill CATALOGUE [--artist PATH] [--source LIST]\n"
      "       runo-tool find CATALOGUE TEXT [--field ",
      stderr);
  std::fputs(fields.c_str(), stderr);
  std::fputs(
      "]\n"
      "       runo-tool duplicates CATALOGUE\n"
      "       runo-tool stats CATALOGUE [--artist PATH]\n"
      "       runo-tool export-csv CATALOGUE OUT.csv [--per disc|track] [--artist PATH] [--raw]\n"
      "       runo-tool export-html CATALOGUE OUT.html [--artist PATH] [--order stored|name|reading]\n"
      "       runo-tool submit-url (--drive DEV | --toc TOC)\n"
      "       runo-tool submit-cddb CATALOGUE --artist PATH --disc N --category C [--email ADDR] [--really]\n",
      stderr);
  return 2;
}
