#pragma once

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <string>

class QImage;

// Cover thumbnails for the disc list's grid: each disc's cover is found and decoded at the
// thumbnail's size (CRUNOCoverLoader::Decode: a scaled read, and none of a picture whose sides
// pass the cover store's bound) on a thread pool, never on the GUI thread, and kept scaled in
// a cache keyed by the file's path and modification time. Asking
// for a thumbnail that is not ready returns a null pixmap and queues the work; the asks made
// last are served first, so the cells on screen come before those scrolled past, and
// Arrived() tells when thumbnails came.
class CRUNOThumbnails final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOThumbnails)

 public:
  explicit CRUNOThumbnails(int side, QObject* parent = nullptr);
  ~CRUNOThumbnails() override;

  int GetSide() const { return m_nSide; }
  // The disc's thumbnail from the covers in `folder`; null while it loads and when the disc
  // has no cover (HasNoCover then says so).
  QPixmap Get(const std::string& folder, const std::string& mediaId, const std::string& toc);
  bool HasNoCover(const std::string& mediaId, const std::string& toc) const;
  // The disc's cover changed: it is looked up again at the next ask.
  void Forget(const std::string& mediaId, const std::string& toc);
  // Every disc is looked up again (another catalogue, another folder).
  void Clear();
  // Asks queued or being served.
  int Pending() const { return static_cast<int>(m_queue.size()) + m_nRunning; }
  // Waits until the pool is idle (benchmarks and tests).
  void WaitForPool() { m_pool.waitForDone(); }

 signals:
  void Arrived();

 private:
  struct Job {
    QString key;
    std::string folder;
    std::string mediaId;
    std::string toc;
    quint64 generation = 0;
  };
  static QString Key(const std::string& mediaId, const std::string& toc);
  void Pump();
  void Deliver(const QString& key, const QString& fileKey, const QImage& image, quint64 generation);

  int m_nSide;
  QThreadPool m_pool;
  std::deque<Job> m_queue;  // GUI thread only; the newest at the back
  QSet<QString> m_asked;    // queued or running
  int m_nRunning = 0;
  quint64 m_nGeneration = 0;
  QHash<QString, QString> m_files;     // disc -> "path|mtime" of its cover, "" for none
  QCache<QString, QPixmap> m_pixmaps;  // "path|mtime" -> thumbnail
};
