// The program that tests/scripts/kill_saves.py kills: it saves a catalogue and its sidecar
// again and again as the window does (CRUNODoc), writes the sources that `runo-tool copy` is
// killed copying, and opens a catalogue to say whether its pair belongs together.
//
//   runo_savekill save CATALOGUE DISCS [ROUNDS]  saves version 1, 2, ... ("saving N", "saved N")
//   runo_savekill source CATALOGUE DISCS VERSION writes one version
//   runo_savekill check CATALOGUE                opens it: prints the version, exit 0 when the
//                                                catalogue and every fact are of that version
//
// Version N: the root is named "vN", and disc i's release id is "vN-i".

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosidecar.h"

namespace {

std::string MediaId(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(i));
  return text;
}

std::string Toc(int i) { return "150 " + std::to_string(1000 + i); }

void Fill(CRUNODoc& doc, int discs) {
  for (int i = 0; i < discs; ++i) {
    auto disc = std::make_unique<CRUNODisc>(doc.GetRoot());
    disc->SetMediaId(MediaId(i));
    disc->SetToc(Toc(i));
    disc->SetTitle("Disc " + std::to_string(i));
    for (int t = 0; t < 10; ++t) disc->AppendTrack().SetTitle("Track " + std::to_string(t));
    doc.GetRoot()->AddDisc(std::move(disc));
  }
}

void MakeVersion(CRUNODoc& doc, int discs, long version) {
  const std::string v = "v" + std::to_string(version);
  doc.GetRoot()->SetName(v);
  for (int i = 0; i < discs; ++i) doc.GetSidecar().Set(MediaId(i), Toc(i), {v + "-" + std::to_string(i), "", "mb"});
  doc.SetModifiedFlag(true);
}

int Save(const std::string& path, int discs, long rounds) {
  CRUNODoc doc;
  Fill(doc, discs);
  for (long version = 1; rounds <= 0 || version <= rounds; ++version) {
    MakeVersion(doc, discs, version);
    std::printf("saving %ld\n", version);
    std::fflush(stdout);
    if (!doc.OnSaveDocument(path)) return 1;
    std::printf("saved %ld\n", version);
    std::fflush(stdout);
  }
  return 0;
}

int Check(const std::string& path) {
  struct stat st;
  const bool pending = ::stat(CRUNOSidecar::PendingFor(path).c_str(), &st) == 0;
  CRUNODoc doc;
  if (!doc.OnOpenDocument(path)) {
    std::printf("unreadable\n");
    return 1;
  }
  const std::string& name = doc.GetRoot()->GetName();
  int i = 0;
  int wrong = 0;
  for (const CRUNODisc* disc : doc.GetRoot()->Discs()) {
    const CRUNOSidecar::Entry* entry = doc.GetSidecar().Find(disc->GetMediaId(), disc->GetToc());
    if (!entry || entry->releaseId != name + "-" + std::to_string(i)) ++wrong;
    ++i;
  }
  std::printf("%s %d %s\n", name.substr(1).c_str(), wrong, pending ? "pending" : "-");
  return wrong == 0 && i > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "save" && (argc == 4 || argc == 5))
    return Save(argv[2], std::atoi(argv[3]), argc == 5 ? std::atol(argv[4]) : 0);
  if (command == "source" && argc == 5) {
    CRUNODoc doc;
    Fill(doc, std::atoi(argv[3]));
    MakeVersion(doc, std::atoi(argv[3]), std::atol(argv[4]));
    return doc.OnSaveDocument(argv[2]) ? 0 : 1;
  }
  if (command == "check" && argc == 3) return Check(argv[2]);
  std::fputs("usage: runo_savekill save CATALOGUE DISCS [ROUNDS] | source CATALOGUE DISCS VERSION | check CATALOGUE\n",
             stderr);
  return 2;
}
