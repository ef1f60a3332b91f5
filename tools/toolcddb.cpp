// runo-tool cd-info and lookup: the disc dialog's fetch without a window.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "cddb/ccdaudio.h"
#include "cddb/ccomerror.h"
#include "cddb/crunocddbcontrol.h"
#include "cddb/crunocddbfetch.h"
#include "cddb/crunocddbtoc.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

// Keeps the messages of the fetch; the command decides how they end it.
class CToolReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    m_messages.push_back(message);
    return answerOK;
  }
  std::vector<RUNOMessage> m_messages;
};

// The choice among several matches from --choose; without it the candidates are kept
// for printing and none is chosen.
class CToolUI final : public IRUNOCddbUI {
 public:
  explicit CToolUI(int choose) : m_nChoose(choose) {}
  int ChooseDisc(const CRUNOCddbDiscs& discs) override {
    if (m_nChoose > 0 && m_nChoose <= discs.GetCount()) return m_nChoose;
    // No choice, or one beyond the candidates: the candidates are printed instead.
    m_bOutOfRange = m_nChoose > 0;
    m_pCandidates = std::make_unique<CRUNOCddbDiscs>(discs);
    return 0;
  }
  int EditDisc(CRUNOCddbDisc&, int) override { return 0; }
  std::unique_ptr<CRUNOCddbDiscs> m_pCandidates;
  bool m_bOutOfRange = false;

 private:
  int m_nChoose;
};

int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

// The messages of a failed fetch on stderr; returns 1.
int FailWith(const std::vector<RUNOMessage>& messages) {
  for (const RUNOMessage& m : messages) std::fprintf(stderr, "runo-tool: %s\n", m.text.c_str());
  return 1;
}

// Parses "--drive DEV", "--toc TOC", "--choose N"; false on bad usage.
bool ParseOptions(const RUNOToolArgs& args, bool allowLookup, std::string& drive, std::optional<std::string>& toc,
                  int& choose) {
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    const std::string& value = args[i + 1];
    if (args[i] == "--drive" && drive.empty()) {
      drive = value;
    } else if (allowLookup && args[i] == "--toc" && !toc) {
      toc = value;
    } else if (allowLookup && args[i] == "--choose" && choose == 0) {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < 1 || n > 1000) return false;
      choose = static_cast<int>(n);
    } else {
      return false;
    }
  }
  return drive.empty() != !toc;
}

}  // namespace

int RunCdInfo(const RUNOToolArgs& args) {
  std::string drive;
  std::optional<std::string> toc;
  int choose = 0;
  if (!ParseOptions(args, false, drive, toc, choose)) return ToolUsage();
  CToolReporter reporter;
  CCdAudio cd;
  CRUNOCddbControl control;
  RUNOCddbSettings settings;
  settings.drive = drive;
  CRUNODisc disc;
  CRUNOCddbFetch fetch(&reporter, cd);
  fetch.SetControl(&control);
  fetch.SetSettings(&settings);
  fetch.SetDisc(&disc);
  const bool ok = fetch.ReadCdInfo();
  fetch.CloseDevice();
  if (!ok) return FailWith(reporter.m_messages);
  std::string json = "{\"mediaId\":" + RUNOToolJson::QuoteCp932(disc.GetMediaId()) +
                     ",\"toc\":" + RUNOToolJson::QuoteCp932(disc.GetToc()) + ",\"tracks\":[";
  bool first = true;
  for (auto pos = disc.GetFirstTrackPosition(); pos;) {
    const CRUNOTrack* track = disc.GetNext(pos);
    if (!first) json += ',';
    first = false;
    json += "{\"index\":" + RUNOToolJson::QuoteCp932(track->GetIndex()) +
            ",\"time\":" + RUNOToolJson::QuoteCp932(track->GetTime()) + "}";
  }
  return Print(json + "]}");
}

int RunLookup(const RUNOToolArgs& args) {
  std::string drive;
  std::optional<std::string> tocText;
  int choose = 0;
  if (!ParseOptions(args, true, drive, tocText, choose)) return ToolUsage();

  std::unique_ptr<IRUNOCdAudio> cd;
  RUNOCddbSettings settings;
  try {
    if (tocText) {
      // The given table of contents plays the disc in the drive.
      cd = std::make_unique<CRUNOTocCdAudio>(CRUNOCddbToc::Parse(*tocText));
      settings.drive = "toc";
    } else {
      cd = std::make_unique<CCdAudio>();
      settings.drive = drive;
    }
  } catch (const CComError& e) {
    return ToolFail(e.Description());
  }

  CRUNOCddbControl control;
  CToolUI ui(choose);
  control.SetUI(&ui);
  try {
    RUNOSetUpCddbControl(control, RUNOCddbConfig::Load(), settings);
    RUNOWaitForCddb(control);
  } catch (const CComError& e) {
    return ToolFail(e.Description().empty() ? e.ErrorMessage() : e.Description());
  }

  CToolReporter reporter;
  CRUNODisc disc;
  CRUNOCddbFetch fetch(&reporter, *cd);
  fetch.SetControl(&control);
  fetch.SetSettings(&settings);
  fetch.SetDisc(&disc);
  fetch.OnFetchDiscInfo();

  if (ui.m_pCandidates) {
    std::string json = "[";
    for (int i = 1; i <= ui.m_pCandidates->GetCount(); ++i) {
      const CRUNOCddbDiscPtr d = ui.m_pCandidates->GetDisc(i);
      if (i > 1) json += ',';
      json += "{\"category\":" + RUNOToolJson::Quote(d->m_strCategory) +
              ",\"discid\":" + RUNOToolJson::Quote(d->m_strDiscId) +
              ",\"title\":" + RUNOToolJson::Quote(d->m_strTitle) + "}";
    }
    Print(json + "]");
    if (ui.m_bOutOfRange)
      return ToolFail("--choose " + std::to_string(choose) + ": there are only " +
                      std::to_string(ui.m_pCandidates->GetCount()) + " candidates");
    return 3;
  }
  const auto& messages = reporter.m_messages;
  if (messages.size() == 1 && messages[0].text == CRUNOErrorReporter::ErrorMessage(RUNO_ERR_NOT_FOUND).text) {
    std::fprintf(stderr, "runo-tool: %s\n", messages[0].text.c_str());
    return 4;
  }
  if (!messages.empty()) return FailWith(messages);
  return Print(RUNOToolJson::Disc(disc));
}
