#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class CRUNOArtist;
class QMimeData;
class QWidget;

// Drag and drop of artists and discs inside this running program. The data under either
// format is a random token, made afresh for every drag; the artist it designates (the dragged
// artist, or the holder of disc copies) is remembered here, in the process, for as long as the
// drag runs. A receiver gets the artist only when the data carries exactly the token of the
// drag in progress, so data from another program, or from another run of this one, is never
// turned into records.
namespace RUNODragDrop {

// MIME types under which Qt offers the named clipboard formats "CF_RUNO_ARTIST" and
// "CF_RUNO_DISC".
QString ArtistFormat();
QString DiscFormat();

// Runs a drag: by default QDrag::exec with copy and move allowed. Tests replace the loop with
// a function that plays the drop side and returns the effect.
using DragLoop = std::function<Qt::DropAction(QWidget* source, QMimeData* data)>;
void SetDragLoop(DragLoop loop);

// The source side: offers `artist` under `format` and runs the drag; the drag in progress is
// forgotten when this returns. Returns the final effect (Ignore, Copy or Move).
Qt::DropAction RunDrag(QWidget* source, const QString& format, CRUNOArtist* artist);

// The receiving side: the artist the data carries under `format`, or none when the data does
// not belong to the drag in progress.
CRUNOArtist* GetDraggedArtist(const QMimeData* data, const QString& format);

// Forgets the drag in progress, so that its data is refused from now on (used when the
// records it designates go away before the drag ends).
void ForgetDrag();

}  // namespace RUNODragDrop
