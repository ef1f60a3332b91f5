#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/crunoapp.h"

namespace {

// Qt aborts when it finds no display; say so plainly instead and end with an error.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fputs(
        "runo: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
        "start it in a desktop session or under xvfb-run.\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  // Qt's own buttons and file dialogs speak Japanese like the rest of the program.
  CRUNOApp::InstallQtTranslations();
  CRUNOApp app;
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (!app.InitInstance(arguments)) return app.ExitInstance(app.GetStartExitCode());
  return app.ExitInstance(QApplication::exec());
}
