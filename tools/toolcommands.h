#pragma once

#include <memory>
#include <string>
#include <vector>

// The commands of runo-tool. Each takes the arguments after the command's name and
// returns the exit status: 0 done, 1 failed (message on stderr), 2 bad usage.
class CRUNOArtist;
class CRUNOSidecar;

using RUNOToolArgs = std::vector<std::string>;

int RunDump(const RUNOToolArgs& args);
int RunCopy(const RUNOToolArgs& args);
int RunExport(const RUNOToolArgs& args);
int RunImport(const RUNOToolArgs& args);
int RunCdInfo(const RUNOToolArgs& args);
int RunLookup(const RUNOToolArgs& args);
int RunFill(const RUNOToolArgs& args);
int RunFind(const RUNOToolArgs& args);
int RunDuplicates(const RUNOToolArgs& args);
int RunStats(const RUNOToolArgs& args);
int RunExportCsv(const RUNOToolArgs& args);
int RunExportHtml(const RUNOToolArgs& args);
int RunSubmitUrl(const RUNOToolArgs& args);
int RunSubmitCddb(const RUNOToolArgs& args);

// Reads a catalogue; on failure prints the message, sets `status` and returns null.
// With `missingIsEmpty` a file that does not exist is the empty catalogue. The catalogue
// lives until the process ends (see ToolKeepUntilExit).
// With `sidecar`, the catalogue's sidecar is read into it as the window's open reads it
// (a sidecar not used is said on stderr).
CRUNOArtist* ToolReadCatalogue(const std::string& path, bool missingIsEmpty, int& status,
                               CRUNOSidecar* sidecar = nullptr);
// Saves a catalogue with its sidecar as one, as the window's save does; returns the exit
// status (the message printed on failure).
int ToolSaveCatalogue(const CRUNOArtist& root, const std::string& path, const CRUNOSidecar& sidecar);
// Prints a note (something passed over without failing) on stderr.
void ToolNote(const std::string& text);

// Takes the catalogue over for the rest of the process and never frees it: a command ends
// with the process, and taking a million records apart one by one costs more than the
// whole save of a copy, while the system takes the memory back at once. The records stay
// reachable from a static pointer, so leak checkers find nothing to report.
CRUNOArtist* ToolKeepUntilExit(std::unique_ptr<CRUNOArtist> root);

// The artist at PATH: names (UTF-8) separated by "/", each the first child of that name in
// list order; an empty PATH is the root. Null when there is none.
CRUNOArtist* ToolFindArtist(CRUNOArtist& root, const std::string& path);

// Prints a failure as the tool's error message and returns 1.
int ToolFail(const std::string& message);
// Prints the usage and returns 2.
int ToolUsage();
