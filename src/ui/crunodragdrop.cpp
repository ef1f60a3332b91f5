/*
 * Runs drags inside the process and matches a drop to the artist being dragged. RunDrag writes
 * format, token and artist into one shared static record, puts only the token into the MIME data,
 * and clears the record once the loop returns. GetDraggedArtist compares a drop's data with that
 * record, so it yields an artist only while the drag runs.
 */
#include "ui/crunodragdrop.h"

#include <QDrag>
#include <QMimeData>
#include <QRandomGenerator>
#include <QWidget>

namespace RUNODragDrop {

namespace {

struct DragInProgress {
  QString format;
  QByteArray token;
  CRUNOArtist* artist = nullptr;
};

DragInProgress& Current() {
  static DragInProgress drag;
  return drag;
}

DragLoop& Loop() {
  static DragLoop loop;
  return loop;
}

QByteArray NewToken() {
  QByteArray token(16, '\0');
  // fillRange counts 32-bit words, so the 16 bytes are 4 words.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / 4);
  return token;
}

}  // namespace

QString ArtistFormat() { return QStringLiteral("application/x-qt-windows-mime;value=\"CF_RUNO_ARTIST\""); }

QString DiscFormat() { return QStringLiteral("application/x-qt-windows-mime;value=\"CF_RUNO_DISC\""); }

void SetDragLoop(DragLoop loop) { Loop() = std::move(loop); }

Qt::DropAction RunDrag(QWidget* source, const QString& format, CRUNOArtist* artist) {
  DragInProgress& drag = Current();
  drag.format = format;
  drag.token = NewToken();
  drag.artist = artist;
  auto* data = new QMimeData;
  data->setData(format, drag.token);
  Qt::DropAction result = Qt::IgnoreAction;
  if (Loop()) {
    result = Loop()(source, data);
    // A replaced loop only borrows the data, whereas setMimeData below hands it to the QDrag.
    delete data;
  } else {
    auto* qdrag = new QDrag(source);
    qdrag->setMimeData(data);
    result = qdrag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    qdrag->deleteLater();
  }
  ForgetDrag();
  return result;
}

CRUNOArtist* GetDraggedArtist(const QMimeData* data, const QString& format) {
  const DragInProgress& drag = Current();
  // A cleared record has no artist, so data that outlives its drag is refused here.
  if (!data || !drag.artist || drag.format != format || !data->hasFormat(format)) return nullptr;
  return data->data(format) == drag.token ? drag.artist : nullptr;
}

void ForgetDrag() {
  DragInProgress& drag = Current();
  drag.format.clear();
  drag.token.clear();
  drag.artist = nullptr;
}

}  // namespace RUNODragDrop
