// runo-tool cd-info and lookup.

#include "toolcommands.h"

int RunCdInfo(const RUNOToolArgs&) { return ToolFail("cd-info is not built yet"); }
int RunLookup(const RUNOToolArgs&) { return ToolFail("lookup is not built yet"); }
