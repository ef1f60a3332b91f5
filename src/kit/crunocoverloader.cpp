#include "kit/crunocoverloader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QThread>
#include <optional>
#include <string>

#include "catalogue/crunocoverstore.h"

namespace {

// Pictures kept: a few dozen covers of the panes' sizes.
constexpr qsizetype kCacheBytes = 16 << 20;
// Asks waiting beyond this many are dropped from the old end: only the latest is on screen.
constexpr std::size_t kMaxQueued = 8;

}  // namespace

CRUNOCoverLoader::CRUNOCoverLoader(int side, QObject* parent) : QObject(parent), m_nSide(side) {
  // One decoder: a pane shows one cover at a time.
  m_pool.setMaxThreadCount(1);
  m_pixmaps.setMaxCost(kCacheBytes);
}

CRUNOCoverLoader::~CRUNOCoverLoader() {
  m_queue.clear();
  m_pool.waitForDone();
}

QImage CRUNOCoverLoader::Decode(QIODevice* device, int side) {
  QImageReader reader(device);
  reader.setAutoTransform(true);
  // The header alone tells the size; a picture past the bound is never decoded.
  const QSize size = reader.size();
  const int bound = static_cast<int>(CRUNOCoverStore::kMaxSide);
  if (!size.isValid() || size.width() > bound || size.height() > bound) return {};
  reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  return reader.read();
}

QPixmap CRUNOCoverLoader::GetFile(const QString& path) {
  if (path.isEmpty()) {
    m_strLastKey.clear();
    return {};
  }
  const QFileInfo info(path);
  const QString key = u"file|" + path + u'|' + QString::number(info.size()) + u'|' +
                      QString::number(info.lastModified().toMSecsSinceEpoch());
  return Ask(key, Job{key, path, {}});
}

QPixmap CRUNOCoverLoader::GetBytes(const QByteArray& bytes) {
  if (bytes.isEmpty()) {
    m_strLastKey.clear();
    return {};
  }
  const QString key = u"bytes|" + QString::number(bytes.size()) + u'|' + QString::number(qHash(bytes), 16);
  return Ask(key, Job{key, {}, bytes});
}

QPixmap CRUNOCoverLoader::Ask(const QString& key, Job job) {
  m_strLastKey = key;
  if (const QPixmap* pixmap = m_pixmaps.object(key)) return *pixmap;
  if (m_none.contains(key)) return {};
  if (!m_asked.contains(key)) {
    m_asked.insert(key);
    m_queue.push_back(std::move(job));
    while (m_queue.size() > kMaxQueued) {
      m_asked.remove(m_queue.front().key);
      m_queue.pop_front();
    }
    Pump();
  }
  return {};
}

void CRUNOCoverLoader::Pump() {
  while (m_nRunning < m_pool.maxThreadCount() && !m_queue.empty()) {
    Job job = std::move(m_queue.back());
    m_queue.pop_back();
    ++m_nRunning;
    const int side = m_nSide;
    QThread* gui = thread();
    // The pool's work ends before this object goes (the destructor waits for it), and a reply
    // still queued then goes with the object.
    m_pool.start([this, job = std::move(job), side, gui] {
      QByteArray bytes = job.bytes;
      // A cover file is read as the store reads it: a regular image file of at most its byte
      // limit, never through a link nor waiting on a FIFO.
      if (!job.path.isEmpty()) {
        const std::optional<std::string> read = CRUNOCoverStore::ReadFile(QFile::encodeName(job.path).toStdString());
        if (read) bytes = QByteArray::fromStdString(*read);
      }
      QImage image;
      QBuffer buffer(&bytes);
      if (!bytes.isEmpty() && buffer.open(QIODevice::ReadOnly)) image = Decode(&buffer, side);
      const bool onGuiThread = QThread::currentThread() == gui;
      QMetaObject::invokeMethod(
          this, [this, key = job.key, image, onGuiThread] { Deliver(key, image, onGuiThread); }, Qt::QueuedConnection);
    });
  }
}

void CRUNOCoverLoader::Deliver(const QString& key, const QImage& image, bool onGuiThread) {
  --m_nRunning;
  ++(onGuiThread ? m_nGuiDecodes : m_nOtherDecodes);
  m_asked.remove(key);
  if (image.isNull())
    m_none.insert(key);
  else
    m_pixmaps.insert(key, new QPixmap(QPixmap::fromImage(image)), static_cast<qsizetype>(image.sizeInBytes()));
  Pump();
  emit Loaded();
}
