#pragma once

#include <string>
#include <vector>

// The commands of runo-tool. Each takes the arguments after the command's name and
// returns the exit status: 0 done, 1 failed (message on stderr), 2 bad usage.
using RUNOToolArgs = std::vector<std::string>;

int RunDump(const RUNOToolArgs& args);
int RunCopy(const RUNOToolArgs& args);
int RunExport(const RUNOToolArgs& args);
int RunImport(const RUNOToolArgs& args);
int RunCdInfo(const RUNOToolArgs& args);
int RunLookup(const RUNOToolArgs& args);

// Prints a failure as the tool's error message and returns 1.
int ToolFail(const std::string& message);
// Prints the usage and returns 2.
int ToolUsage();
