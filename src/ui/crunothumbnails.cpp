#include "ui/crunothumbnails.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>

#include "catalogue/crunocoverstore.h"
#include "kit/crunocoverloader.h"

namespace {

// Thumbnails kept: about 60 MB of 96-pixel ones.
constexpr qsizetype kCacheBytes = 64 << 20;
// Asks waiting beyond this many are dropped from the old end; a cell still on screen asks
// again when it is painted.
constexpr std::size_t kMaxQueued = 1024;

}  // namespace

CRUNOThumbnails::CRUNOThumbnails(int side, QObject* parent) : QObject(parent), m_nSide(side) {
  // Two decoders at most: the GUI thread keeps the rest of the machine.
  m_pool.setMaxThreadCount(2);
  m_pixmaps.setMaxCost(kCacheBytes);
}

CRUNOThumbnails::~CRUNOThumbnails() {
  m_queue.clear();
  m_pool.waitForDone();
}

QString CRUNOThumbnails::Key(const std::string& mediaId, const std::string& toc) {
  return QString::fromLatin1(QByteArray::fromStdString(mediaId).toHex()) + u'|' +
         QString::fromLatin1(QByteArray::fromStdString(toc).toHex());
}

QPixmap CRUNOThumbnails::Get(const std::string& folder, const std::string& mediaId, const std::string& toc) {
  const QString key = Key(mediaId, toc);
  const auto known = m_files.constFind(key);
  if (known != m_files.constEnd()) {
    if (known->isEmpty()) return {};
    if (const QPixmap* pixmap = m_pixmaps.object(*known)) return *pixmap;
  }
  if (folder.empty()) return {};
  if (!m_asked.contains(key)) {
    m_asked.insert(key);
    m_queue.push_back(Job{key, folder, mediaId, toc, m_nGeneration});
    while (m_queue.size() > kMaxQueued) {
      m_asked.remove(m_queue.front().key);
      m_queue.pop_front();
    }
    Pump();
  }
  return {};
}

bool CRUNOThumbnails::HasNoCover(const std::string& mediaId, const std::string& toc) const {
  const auto known = m_files.constFind(Key(mediaId, toc));
  return known != m_files.constEnd() && known->isEmpty();
}

void CRUNOThumbnails::Forget(const std::string& mediaId, const std::string& toc) {
  const QString key = Key(mediaId, toc);
  const auto known = m_files.constFind(key);
  if (known != m_files.constEnd()) {
    m_pixmaps.remove(*known);
    m_files.erase(known);
  }
}

void CRUNOThumbnails::Clear() {
  // Work under way for the old folder is dropped when it comes back.
  ++m_nGeneration;
  m_queue.clear();
  m_asked.clear();
  m_files.clear();
  m_pixmaps.clear();
}

void CRUNOThumbnails::Pump() {
  while (m_nRunning < m_pool.maxThreadCount() && !m_queue.empty()) {
    Job job = std::move(m_queue.back());
    m_queue.pop_back();
    ++m_nRunning;
    const int side = m_nSide;
    // The pool's work ends before this object goes (the destructor waits for it), and a reply
    // still queued then goes with the object.
    m_pool.start([this, job = std::move(job), side] {
      // On the pool: the file, its time and the picture at the thumbnail's size.
      QString fileKey;
      QImage image;
      const std::string path = CRUNOCoverStore::FindIn(job.folder, job.mediaId, job.toc);
      if (!path.empty()) {
        const QString file = QString::fromStdString(path);
        fileKey = file + u'|' + QString::number(QFileInfo(file).lastModified().toMSecsSinceEpoch());
        QFile device(file);
        if (device.open(QIODevice::ReadOnly)) image = CRUNOCoverLoader::Decode(&device, side);
      }
      QMetaObject::invokeMethod(
          this,
          [this, key = job.key, fileKey, image, generation = job.generation] {
            Deliver(key, fileKey, image, generation);
          },
          Qt::QueuedConnection);
    });
  }
}

void CRUNOThumbnails::Deliver(const QString& key, const QString& fileKey, const QImage& image, quint64 generation) {
  --m_nRunning;
  if (generation == m_nGeneration) {
    m_asked.remove(key);
    if (fileKey.isEmpty() || image.isNull()) {
      // No cover, or a file that is no picture: the placeholder stays.
      m_files.insert(key, QString());
    } else {
      m_files.insert(key, fileKey);
      auto* pixmap = new QPixmap(QPixmap::fromImage(image));
      m_pixmaps.insert(fileKey, pixmap, static_cast<qsizetype>(image.sizeInBytes()));
    }
  }
  Pump();
  emit Arrived();
}
