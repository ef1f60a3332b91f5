#pragma once

#include <QByteArray>
#include <QString>
#include <string>

class CRUNODisc;
class CRUNODiscDlg;
class CRUNOFrame;
class QDropEvent;
class QMimeData;

// The window's side of the covers: setting and removing a disc's cover in the catalogue's
// covers folder, with the failures told through the document's reporter, and the panes that
// show covers told afterwards.
namespace RUNOCovers {

// The image file a drag brings (the first local file with an image's extension), or empty.
QString DroppedImage(const QMimeData* data);
// Accepts a drag or drop event that brings an image file onto a disc (`onDisc`) and gives
// the file; ignores any other and gives empty.
QString AcceptDroppedImage(QDropEvent* event, bool onDisc);
// Makes the file's image the disc's cover; false when it is none or was not stored (told).
bool SetFromFile(CRUNOFrame& frame, const CRUNODisc& disc, const QString& path);
bool Set(CRUNOFrame& frame, const CRUNODisc& disc, const QByteArray& bytes);
bool Remove(CRUNOFrame& frame, const CRUNODisc& disc);
// After the disc dialog's OK: its cover change for the disc, which had the media id and table
// of contents given before the dialog (a cover the dialog did not touch follows new ones).
void ApplyDialog(CRUNOFrame& frame, const CRUNODisc& disc, const std::string& oldMediaId, const std::string& oldToc,
                 const CRUNODiscDlg& dialog);

}  // namespace RUNOCovers
