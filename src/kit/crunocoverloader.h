#pragma once

#include <QByteArray>
#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <deque>

class QImage;
class QIODevice;
class QThread;

// Cover pictures at one size for the panes and dialogs that show a single cover: a file's or
// a working copy's bytes, decoded at that size (QImageReader with a scaled size) on a thread
// of their own, never on the GUI thread, and kept in a cache keyed by the file's path, size and
// modification time (by the bytes' length and hash). A picture whose header declares a side
// beyond the cover store's bound is never decoded. Asking for one that is not ready returns
// a null pixmap and queues the work, the latest ask first; Loaded() tells when one came.
class CRUNOCoverLoader final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOCoverLoader)

 public:
  explicit CRUNOCoverLoader(int side, QObject* parent = nullptr);
  ~CRUNOCoverLoader() override;

  int GetSide() const { return m_nSide; }
  // The file's picture; null while it loads (IsLoading) and when it reads as none.
  QPixmap GetFile(const QString& path);
  // The picture of bytes in memory; null while they load and when they read as none.
  QPixmap GetBytes(const QByteArray& bytes);
  // True while the picture last asked for is queued or being decoded.
  bool IsLoading() const { return !m_strLastKey.isEmpty() && m_asked.contains(m_strLastKey); }
  // Asks queued or being served.
  int Pending() const { return static_cast<int>(m_queue.size()) + m_nRunning; }
  // Waits until the decoding thread is idle (benchmarks and tests).
  void WaitForPool() { m_pool.waitForDone(); }
  // How many decodes ran on the GUI thread and elsewhere so far (none should on the former).
  int DecodesOnGuiThread() const { return m_nGuiDecodes; }
  int DecodesOffGuiThread() const { return m_nOtherDecodes; }

  // The picture the device holds, scaled to fit `side` pixels square; a null image when it is
  // none or its header declares a side beyond the cover store's bound (then nothing beyond
  // the header is read). Any thread.
  static QImage Decode(QIODevice* device, int side);

 signals:
  void Loaded();

 private:
  struct Job {
    QString key;
    QString path;      // a file, or empty for bytes
    QByteArray bytes;  // shared with the caller, not copied
  };
  QPixmap Ask(const QString& key, Job job);
  void Pump();
  void Deliver(const QString& key, const QImage& image, bool onGuiThread);

  int m_nSide;
  QThreadPool m_pool;
  std::deque<Job> m_queue;  // GUI thread only; the newest at the back
  QSet<QString> m_asked;    // queued or running
  QString m_strLastKey;
  int m_nRunning = 0;
  int m_nGuiDecodes = 0;
  int m_nOtherDecodes = 0;
  QSet<QString> m_none;                // keys that read as no picture
  QCache<QString, QPixmap> m_pixmaps;  // key -> picture
};
