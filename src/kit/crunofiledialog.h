#pragma once

#include <QString>

class QWidget;

// The program's own dialog for choosing one existing file: Qt's dialog, the same on every
// desktop, with Japanese buttons. Returns the chosen path, empty when cancelled.
// `objectName` names the dialog for the tests that drive it.
QString RUNOAskOpenFile(QWidget* parent, const QString& caption, const QString& filters, const QString& objectName);
