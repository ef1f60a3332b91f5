// runo-tool export and import.

#include "toolcommands.h"

int RunExport(const RUNOToolArgs&) { return ToolFail("export is not built yet"); }
int RunImport(const RUNOToolArgs&) { return ToolFail("import is not built yet"); }
