#include <QApplication>

#include "app/crunoapp.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  CRUNOApp app;
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (!app.InitInstance(arguments)) return app.ExitInstance(0);
  return app.ExitInstance(QApplication::exec());
}
