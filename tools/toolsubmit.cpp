// runo-tool submit-url and submit-cddb: giving a disc back to the databases.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "lookup/crunocddbcache.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/crunosubmission.h"
#include "lookup/crunoxmcdwriter.h"
#include "lookup/irunocddbcontrol.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

// Handles two commands that give a disc back to the databases. One takes a table of contents,
// typed in or read from a drive, and prints a submission address built from it and the configured
// server. The other picks a disc out of a catalogue by artist path and number, turns it into a
// database entry and sends it, as a test unless told otherwise. Both check their arguments before
// touching a drive, file or server, and return an exit status, with library exceptions turned into
// failure messages.
int PrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

}  // namespace

int RunSubmitUrl(const RUNOToolArgs& args) {
  // "--drive DEV" or "--toc TOC", as cd-info and lookup take them: each once, one of the two.
  std::optional<std::string> drive, toc;
  // Options come in name and value pairs, so a name with no value is a usage error. A repeated
  // option matches neither branch and ends as one too.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return ToolUsage();
    if (args[i] == "--drive" && !drive && !args[i + 1].empty())
      drive = args[i + 1];
    else if (args[i] == "--toc" && !toc)
      toc = args[i + 1];
    else
      return ToolUsage();
  }
  // Equal flags mean both options were given or neither was.
  if (drive.has_value() == toc.has_value()) return ToolUsage();
  RUNODiscLayout layout;
  try {
    if (toc) {
      layout.toc = CRUNOCddbToc::Parse(*toc);
    } else if (const std::uint32_t error = RUNOMbSubmission::ReadLayout(*drive, layout)) {
      // A bad device name is reported as a failure to open the drive, any other error as a failure
      // to identify the disc.
      const std::uint32_t code = error == MCIERR_INVALID_DEVICE_NAME ? RUNO_ERR_CD_OPEN : RUNO_ERR_CD_IDENTITY;
      return ToolFail(CRUNOErrorReporter::MciErrorMessage(code, error).text);
    }
    return PrintLine(RUNOMbSubmission::SubmissionUrl(RUNOCddbConfig::Load().mbServer, layout));
  } catch (const CComError& e) {
    return ToolFail(e.Description());
  }
}

int RunSubmitCddb(const RUNOToolArgs& args) {
  if (args.empty()) return ToolUsage();
  std::optional<std::string> artistPath, category, email;
  long discNumber = 0;
  bool really = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--really" && !really) {
      really = true;
      continue;
    }
    if (i + 1 >= args.size()) return ToolUsage();
    // Steps onto the value, so the option's name is now at i - 1.
    const std::string& value = args[++i];
    if (args[i - 1] == "--artist" && !artistPath) {
      artistPath = value;
    } else if (args[i - 1] == "--category" && !category) {
      category = value;
    } else if (args[i - 1] == "--email" && !email) {
      email = value;
    } else if (args[i - 1] == "--disc" && discNumber == 0) {
      char* end = nullptr;
      discNumber = std::strtol(value.c_str(), &end, 10);
      // "12x" leaves end at the x and is refused. An overflowing number comes back as the largest
      // long, which the upper bound catches. Zero is refused, as it marks the option as not given.
      if (value.empty() || *end || discNumber < 1 || discNumber > 1000000000) return ToolUsage();
    } else {
      return ToolUsage();
    }
  }
  if (!artistPath || !category || discNumber == 0) return ToolUsage();
  if (!RUNOCddbSubmission::IsCategory(*category)) return ToolUsage();

  int status = 0;
  CRUNOArtist* root = ToolReadCatalogue(args[0], false, status);
  if (!root) return status;
  CRUNOArtist* artist = ToolFindArtist(*root, *artistPath);
  if (!artist) return ToolFail("no artist " + *artistPath);
  const CRUNODisc* disc = nullptr;
  long n = 0;
  // For disc 3 the loop steps three times and leaves disc on the third. With only two discs it
  // stops at n = 2, which the next check reports.
  for (auto pos = artist->GetFirstDiscPosition(); pos && n < discNumber; ++n) disc = artist->GetNext(pos);
  if (n < discNumber || !disc) return ToolFail("the artist has no disc " + std::to_string(discNumber));
  if (disc->TextView(CRUNODisc::kToc).empty()) return ToolFail("the disc has no table of contents");

  const RUNOCddbClientInfo info = RUNOCddbConfig::Load();
  try {
    const CRUNOCddbToc toc = CRUNOCddbToc::Parse(disc->TextView(CRUNODisc::kToc));
    // An entry read from the server before goes back as its next revision (one without a
    // revision line is revision 0).
    int revision = 0;
    // A cached revision 3 goes out as 4, and a negative result counts as 0 and goes out as 1. With
    // nothing cached the entry stays at revision 0.
    if (const auto cached = CRUNOCddbCache(RUNOCddbConfig::CacheFolder()).Read(*category, toc.GetDiscIdText()))
      revision = std::max(RUNOXmcdWriter::ReadRevision(*cached), 0) + 1;
    const RUNOXmcdEntry entry = RUNOXmcdWriter::FromDisc(*disc, toc, revision);
    // An email given as an empty string still replaces the configured user.
    const std::string address = email.value_or(info.user);
    // Must come before Send, so that a refused entry never reaches the server.
    if (const std::string refusal = RUNOCddbSubmission::Refusal(entry, *category, address); !refusal.empty())
      return ToolFail(refusal);
    RUNOCddbOptions options;
    options.caFile = info.caFile;
    const RUNOCddbSubmission::Answer answer =
        RUNOCddbSubmission::Send(RUNOCddbConfig::SubmitAddress(), entry, *category, address, really, options);
    // The answer is printed even when the server did not accept the entry, so a caller can read
    // its status. A failed write is returned only after an accepted answer, when the sending is
    // already done.
    const int printed = PrintLine(std::string("{\"mode\":\"") + (really ? "submit" : "test") +
                                  "\",\"status\":" + std::to_string(answer.status) +
                                  ",\"answer\":" + RUNOToolJson::Quote(answer.text) + "}");
    if (!answer.Accepted()) return ToolFail(RUNOCddbSubmission::AnswerMessage(answer));
    return printed;
  } catch (const CComError& e) {
    return ToolFail(e.Description());
  }
}
