#pragma once

// Shared helpers of the GUI tests: a private settings and runtime folder, a reporter that
// records, and small catalogues built in code.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunotrack.h"
#include "catalogue/irunoreporter.h"
#include "ui/crunoframe.h"

// Points the settings store and the runtime folder into a temporary folder.
struct RUNOTestFolders {
  QTemporaryDir dir;
  RUNOTestFolders() {
    QStandardPaths::setTestModeEnabled(true);
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    QDir(dir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The test mode's settings live under the home folder, so that is moved here too.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")).toUtf8());
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
};

class CRecordingReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    messages.push_back(message);
    return answerOK;
  }
  std::vector<RUNOMessage> messages;
};

inline CRUNOArtist* AddArtist(CRUNOArtist* parent, const std::string& name) {
  auto artist = std::make_unique<CRUNOArtist>(parent);
  artist->SetName(name);
  CRUNOArtist* raw = artist.get();
  parent->AddSubArtist(std::move(artist));
  return raw;
}

inline CRUNODisc* AddDisc(CRUNOArtist* artist, const std::string& title, int tracks = 0) {
  auto disc = std::make_unique<CRUNODisc>(artist);
  disc->SetTitle(title);
  for (int i = 1; i <= tracks; ++i) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(i));
    track->SetTitle(title + " " + std::to_string(i));
    track->SetTime("0" + std::to_string(i) + ":00");
    disc->AddTrack(std::move(track));
  }
  CRUNODisc* raw = disc.get();
  artist->AddDisc(std::move(disc));
  return raw;
}

// A small catalogue: artists out of order and in mixed case, a nested level, discs with tracks.
inline std::unique_ptr<CRUNOArtist> MakeSampleCatalogue() {
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("Archive");
  CRUNOArtist* zeta = AddArtist(root.get(), "zeta");
  AddArtist(root.get(), "Beta");
  CRUNOArtist* alpha = AddArtist(root.get(), "alpha");
  CRUNOArtist* inner = AddArtist(alpha, "Inner");
  AddArtist(inner, "Deep");
  AddDisc(alpha, "Second Disc", 2);
  AddDisc(alpha, "First Disc", 3);
  AddDisc(alpha, "Empty Disc", 0);
  AddDisc(zeta, "Zeta Disc", 1);
  AddDisc(root.get(), "Root Disc", 1);
  return root;
}

inline QString WriteSampleCatalogue(const QString& path) {
  RUNOCatalogueFile::Write(*MakeSampleCatalogue(), QFile::encodeName(path).toStdString());
  return path;
}

// The main window on a fresh copy of the sample catalogue, shown and initially updated, as
// the window tests start it; false when the catalogue did not open.
inline bool OpenSampleWindow(RUNOTestFolders& folders, IRUNOReporter* reporter, std::unique_ptr<CRUNODoc>& doc,
                             std::unique_ptr<CRUNOFrame>& frame) {
  doc = std::make_unique<CRUNODoc>();
  doc->SetReporter(reporter);
  frame = std::make_unique<CRUNOFrame>(doc.get());
  frame->show();
  frame->InitialUpdateFrame();
  return frame->OpenDocumentFile(WriteSampleCatalogue(folders.Path(QStringLiteral("sample.runo"))));
}
