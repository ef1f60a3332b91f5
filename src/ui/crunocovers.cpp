/*
 * Changes a disc's cover in the document's cover store, where a cover is found by the disc's media
 * id and table of contents. A change first reads the image about to be lost, then writes or
 * deletes, and records an undo step holding the before and after images once the store has
 * succeeded. The drop helpers just pick a path and answer the event; SetFromFile turns a path into
 * bytes for Set. ApplyDialog combines setting and removing, because an edit may also change the
 * ids a cover is stored under.
 */
#include "ui/crunocovers.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "kit/crunotext.h"
#include "lookup/gui/crunodiscdlg.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"
#include "ui/crunotracklist.h"

namespace {

// The panes that show the disc's cover look again. (The change itself was recorded, which
// marks the catalogue modified: a cover joins the catalogue with its next save.)
void Changed(CRUNOFrame& frame, const CRUNODisc& disc) {
  frame.GetDiscList()->CoverChanged(disc);
  frame.GetTrackList()->RefreshCover();
}

// One of the two is enough to file a cover under; with both empty there is no key that would lead
// back to this disc.
bool HasIdentity(const CRUNODisc& disc) { return !disc.GetMediaId().empty() || !disc.GetToc().empty(); }

}  // namespace

namespace RUNOCovers {

QString DroppedImage(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  // Extensions in lower case, since the suffix is lowered before the comparison: "front.side.JPG"
  // yields "jpg" and matches. The content is not examined here; whether it is an image is settled
  // by the store in Set.
  static const QStringList kinds = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("webp")};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    if (kinds.contains(QFileInfo(file).suffix().toLower())) return file;
  }
  return {};
}

QString AcceptDroppedImage(QDropEvent* event, bool onDisc) {
  // Off a disc the dragged data is not even looked at, so the event is ignored whatever it brings.
  // The cover grid passes true on drag enter, before a cell is known, and tests the cell on each
  // move and on the drop.
  const QString file = onDisc ? DroppedImage(event->mimeData()) : QString();
  if (file.isEmpty())
    event->ignore();
  else
    event->acceptProposedAction();
  return file;
}

bool Set(CRUNOFrame& frame, const CRUNODisc& disc, const QByteArray& bytes) {
  if (!HasIdentity(disc)) {
    frame.GetDocument()->Report(
        "このディスクには ID も目次もないため、カバーを保存できません。先にディスク情報を取得してください。");
    return false;
  }
  // A view into the caller's bytes, not a copy, so they must outlive the call; the undo step below
  // gets its own string.
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  CRUNODoc* doc = frame.GetDocument();
  CRUNOCoverStore& covers = doc->GetCovers();
  // Has to come before the store is written, or undo would have no earlier image to put back.
  std::optional<std::string> before = covers.Read(disc.GetMediaId(), disc.GetToc());
  switch (covers.Set(disc.GetMediaId(), disc.GetToc(), view)) {
    case CRUNOCoverStore::Result::ok:
      doc->RecordStep("カバーの設定",
                      covers.MakeUndoStep(disc.GetMediaId(), disc.GetToc(), std::move(before), std::string(view)));
      Changed(frame, disc);
      return true;
    case CRUNOCoverStore::Result::notImage:
      frame.GetDocument()->Report(
          "画像として読み込めません。JPEG, PNG, GIF, BMP, WebP の画像ファイルを選んでください。");
      return false;
    case CRUNOCoverStore::Result::tooLarge:
      frame.GetDocument()->Report("画像が大きすぎます。カバーにできるのは 10 MB までの画像です。");
      return false;
    case CRUNOCoverStore::Result::tooManyPixels:
      frame.GetDocument()->Report(CRUNOCoverStore::TooManyPixelsText(view));
      return false;
    // Leaves the switch for the message about the folder, as the other outcomes return from their
    // own case.
    case CRUNOCoverStore::Result::failed:
      break;
  }
  frame.GetDocument()->Report("カバーを " + frame.GetDocument()->GetCovers().Folder() +
                              " に保存できませんでした。フォルダに書き込めるか確認してください。");
  return false;
}

bool SetFromFile(CRUNOFrame& frame, const CRUNODisc& disc, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    frame.GetDocument()->Report("ファイル " + path.toStdString() + " を開けません。");
    return false;
  }
  // One byte past the limit is enough to know the file is too large.
  return Set(frame, disc, file.read(static_cast<qint64>(CRUNOCoverStore::kMaxBytes) + 1));
}

bool Remove(CRUNOFrame& frame, const CRUNODisc& disc) {
  CRUNODoc* doc = frame.GetDocument();
  CRUNOCoverStore& covers = doc->GetCovers();
  std::optional<std::string> before = covers.Read(disc.GetMediaId(), disc.GetToc());
  if (!covers.Remove(disc.GetMediaId(), disc.GetToc())) {
    frame.GetDocument()->Report("カバーのファイルを削除できませんでした。");
    return false;
  }
  // Without an earlier image there is nothing to undo, so no step is recorded, though the call
  // still succeeds and the panes are refreshed. The nullopt stands for the state without a cover.
  if (before)
    doc->RecordStep("カバーの削除",
                    covers.MakeUndoStep(disc.GetMediaId(), disc.GetToc(), std::move(before), std::nullopt));
  Changed(frame, disc);
  return true;
}

// Removes the cover kept under ids the disc no longer has, recorded with the edit.
void RemoveOld(CRUNODoc& doc, const std::string& mediaId, const std::string& toc) {
  // Refreshes no pane itself: ApplyDialog pairs it with Set or Remove on the disc's present ids,
  // and those do it.
  CRUNOCoverStore& covers = doc.GetCovers();
  std::optional<std::string> before = covers.Read(mediaId, toc);
  if (before && covers.Remove(mediaId, toc))
    doc.RecordStep("カバーの削除", covers.MakeUndoStep(mediaId, toc, std::move(before), std::nullopt));
}

void ApplyDialog(CRUNOFrame& frame, const CRUNODisc& disc, const std::string& oldMediaId, const std::string& oldToc,
                 const CRUNODiscDlg& dialog) {
  CRUNODoc& doc = *frame.GetDocument();
  CRUNOCoverStore& covers = doc.GetCovers();
  const bool moved = oldMediaId != disc.GetMediaId() || oldToc != disc.GetToc();
  switch (dialog.GetCoverChange()) {
    case CRUNODiscDlg::CoverChange::set:
      // The new cover is stored first; if Set fails, the one under the old ids stays where it is.
      if (Set(frame, disc, dialog.GetCoverBytes()) && moved) RemoveOld(doc, oldMediaId, oldToc);
      return;
    case CRUNODiscDlg::CoverChange::removed:
      // After a change of ids a cover may lie under the old ones, which Remove would miss because
      // it asks with the disc's present ids.
      if (moved) RemoveOld(doc, oldMediaId, oldToc);
      Remove(frame, disc);
      return;
    case CRUNODiscDlg::CoverChange::none:
      break;
  }
  // The disc got its ids (its CD was read): the cover it had goes with it.
  if (!moved || !HasIdentity(disc)) return;
  const std::string old = covers.Find(oldMediaId, oldToc);
  if (old.empty()) return;
  QFile file(QString::fromStdString(old));
  if (file.open(QIODevice::ReadOnly) && Set(frame, disc, file.readAll())) RemoveOld(doc, oldMediaId, oldToc);
}

}  // namespace RUNOCovers
