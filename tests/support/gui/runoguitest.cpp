/*
 * Builds a small catalogue in memory, writes it to disk for windows to open, and reads back the
 * settings file the program leaves. AddArtist and AddDisc hand ownership to the parent and return
 * a plain pointer, through which MakeSampleCatalogue nests further entries. The settings helpers
 * follow the environment, so CTestHome must be in place before they are called.
 */
#include "runoguitest.h"

#include <QFile>
#include <QSettings>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"

CRUNOArtist* AddArtist(CRUNOArtist* parent, const std::string& name) {
  auto artist = std::make_unique<CRUNOArtist>(parent);
  artist->SetName(name);
  // Taken before the move empties the unique_ptr; it stays valid as long as the parent keeps the
  // artist.
  CRUNOArtist* raw = artist.get();
  parent->AddSubArtist(std::move(artist));
  return raw;
}

CRUNODisc* AddDisc(CRUNOArtist* artist, const std::string& title, int tracks) {
  auto disc = std::make_unique<CRUNODisc>(artist);
  disc->SetTitle(title);
  for (int i = 1; i <= tracks; ++i) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(i));
    track->SetTitle(title + " " + std::to_string(i));
    // The time follows the number: track 3 of "First Disc" is titled "First Disc 3" and lasts
    // "03:00".
    track->SetTime("0" + std::to_string(i) + ":00");
    disc->AddTrack(std::move(track));
  }
  CRUNODisc* raw = disc.get();
  artist->AddDisc(std::move(disc));
  return raw;
}

std::unique_ptr<CRUNOArtist> MakeSampleCatalogue() {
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

QString WriteSampleCatalogue(const QString& path) {
  RUNOCatalogueFile::Write(*MakeSampleCatalogue(), QFile::encodeName(path).toStdString());
  return path;
}

QString StorePath() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("JX"), QStringLiteral("RUNO"))
      .fileName();
}

QByteArray StoreText() {
  // Reads the file itself, so values QSettings still holds unsynced do not show.
  QFile file(StorePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
