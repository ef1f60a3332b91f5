#pragma once

// Shared pieces of the GUI test programs: their main (a temporary home, then the
// application) and small catalogues built in code.

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTest>
#include <memory>
#include <string>

#include "runotestsupport.h"

class CRUNOArtist;
class CRUNODisc;

// The main of a GUI test program: the per-user folders point into a temporary home before
// the application starts, then the tests of TestObject run as QTEST_MAIN runs them.
#define RUNO_GUI_TEST_MAIN(TestObject)       \
  int main(int argc, char** argv) {          \
    const CTestHome home;                    \
    QApplication app(argc, argv);            \
    app.setAttribute(Qt::AA_Use96Dpi, true); \
    TestObject test;                         \
    QTEST_SET_MAIN_SOURCE_PATH               \
    return QTest::qExec(&test, argc, argv);  \
  }

// Adds an artist named `name` below `parent`; returns it.
CRUNOArtist* AddArtist(CRUNOArtist* parent, const std::string& name);

// Adds a disc titled `title` with `tracks` numbered tracks to `artist`; returns it.
CRUNODisc* AddDisc(CRUNOArtist* artist, const std::string& title, int tracks = 0);

// A small catalogue: artists out of order and in mixed case, a nested level, discs with tracks.
// Root "Archive" with zeta {Zeta Disc}, Beta, alpha {Inner {Deep}; discs Second, First, Empty}
// and its own "Root Disc".
std::unique_ptr<CRUNOArtist> MakeSampleCatalogue();

// Writes the sample catalogue to `path`; returns the path.
QString WriteSampleCatalogue(const QString& path);

// The file of the program's settings store ("JX", "RUNO" in the user's scope), and its
// bytes (empty when there is none).
QString StorePath();
QByteArray StoreText();
