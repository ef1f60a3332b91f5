// runo-tool submit-url and submit-cddb: giving a disc back to the databases.

#include <cstdio>
#include <optional>
#include <string>

#include "lookup/ccdaudio.h"
#include "lookup/ccomerror.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/crunosubmission.h"
#include "toolcommands.h"

namespace {

int PrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

}  // namespace

int RunSubmitUrl(const RUNOToolArgs& args) {
  // "--drive DEV" or "--toc TOC", as cd-info and lookup take them: each once, one of the two.
  std::optional<std::string> drive, toc;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return ToolUsage();
    if (args[i] == "--drive" && !drive && !args[i + 1].empty())
      drive = args[i + 1];
    else if (args[i] == "--toc" && !toc)
      toc = args[i + 1];
    else
      return ToolUsage();
  }
  if (drive.has_value() == toc.has_value()) return ToolUsage();
  RUNODiscLayout layout;
  try {
    if (toc) {
      layout.toc = CRUNOCddbToc::Parse(*toc);
    } else if (const std::uint32_t error = RUNOMbSubmission::ReadLayout(*drive, layout)) {
      const std::uint32_t code = error == MCIERR_INVALID_DEVICE_NAME ? RUNO_ERR_CD_OPEN : RUNO_ERR_CD_IDENTITY;
      return ToolFail(CRUNOErrorReporter::MciErrorMessage(code, error).text);
    }
    return PrintLine(RUNOMbSubmission::SubmissionUrl(RUNOCddbConfig::Load().mbServer, layout));
  } catch (const CComError& e) {
    return ToolFail(e.Description());
  }
}
