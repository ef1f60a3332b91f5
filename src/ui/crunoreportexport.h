#pragma once

#include <QString>
#include <functional>
#include <string>

class CRUNODisc;
class CRUNODoc;
class CRUNOFrame;

// The file menu's exports of the whole catalogue as CSV (a row per disc or per track) and as
// one HTML page: the file dialog with the format's filter and a name after the catalogue's,
// the write under a wait cursor, then a short note in the status bar, or the file error in
// the message box.
namespace RUNOReportExport {

// Whether `command` is one of these exports (ID_EXPORT_CSV_DISCS, ID_EXPORT_CSV_TRACKS,
// ID_EXPORT_HTML).
bool IsExportCommand(int command);
// The name the file dialog proposes: the catalogue's file name with the format's extension,
// "無題" for an untitled catalogue.
QString ProposedName(const CRUNODoc& doc, int command);
// Runs the export: true when the file was written.
bool Run(CRUNOFrame& frame, int command);
// Where the HTML page written to `pagePath` finds a disc's cover (the img src, empty for
// none). No covers yet: the page lists the discs without pictures.
std::function<std::string(const CRUNODisc&)> HtmlCoverUrl(CRUNOFrame& frame, const QString& pagePath);

}  // namespace RUNOReportExport
