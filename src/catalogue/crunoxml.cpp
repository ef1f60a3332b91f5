#include "catalogue/crunoxml.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunothreadheap.h"
#include "catalogue/crunothreads.h"
#include "catalogue/crunoxmlpieces.h"
#include "catalogue/crunoxmlreader.h"
#include "catalogue/crunoxmlsaxreader.h"
#include "io/crunobytestream.h"
#include "io/crunoreadfile.h"

namespace RUNOXml {

namespace {

// Reads the document from `open()`'s source: the SAX fast path, or the reader walk for a
// document with a document type declaration (a fresh source from the start).
template <class OpenFn>
void ImportFrom(CRUNOArtist& target, OpenFn open) {
  // The file's records are gathered in a holder first and handed to the target only when
  // the whole document has been read: a malformed file found late adds nothing.
  CRUNOArtist holder(nullptr);
  bool done;
  {
    auto source = open();
    done = CRUNOXmlSaxReader(holder).Run(*source);
  }
  if (!done) {
    holder.DeleteAllSubArtists();
    holder.DeleteAllDiscs();
    auto source = open();
    CRUNOXmlReader reader(*source);
    ReadArtistXml(reader, holder);
  }
  MoveRecords(holder, target);
}

// A file source that tells the progress callback how far it has read.
class CProgressSource final : public CRUNOByteSource {
 public:
  CProgressSource(std::unique_ptr<CRUNOByteSource> source, std::uint64_t total, const ImportProgress& progress)
      : m_pSource(std::move(source)), m_nTotal(total), m_progress(progress) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t got = m_pSource->Read(data, size);
    m_nDone += got;
    if (m_progress && !m_progress(m_nDone, m_nTotal)) throw CRUNOCancelled();
    return got;
  }
  std::uint64_t Remaining() const override { return m_pSource->Remaining(); }

 private:
  std::unique_ptr<CRUNOByteSource> m_pSource;
  std::uint64_t m_nTotal;
  std::uint64_t m_nDone = 0;
  const ImportProgress& m_progress;
};

// Progress that never runs backwards. The pieces tell the document's bytes they have read;
// when they are given up and the document is read again whole, the whole read's bytes fill
// what is left of the bar after the furthest point the pieces reached.
class CSteadyProgress final {
 public:
  explicit CSteadyProgress(const ImportProgress& progress) : m_progress(progress) {}

  // For the pieces: the bytes read, never less than told before.
  bool Pieces(std::uint64_t done, std::uint64_t total) { return Tell(done, total); }

  // For the whole read, once the pieces are done with.
  ImportProgress Whole() {
    const std::uint64_t base = m_nShown;
    return [this, base](std::uint64_t done, std::uint64_t total) {
      if (base == 0 || total == 0) return Tell(done, total);
      if (done >= total || base >= total) return Tell(total, total);
      const double share = static_cast<double>(done) / static_cast<double>(total);
      return Tell(base + static_cast<std::uint64_t>(share * static_cast<double>(total - base)), total);
    };
  }

 private:
  bool Tell(std::uint64_t done, std::uint64_t total) {
    m_nShown = std::max(m_nShown, done);
    return m_progress(m_nShown, total);
  }

  const ImportProgress& m_progress;
  std::uint64_t m_nShown = 0;
};

// A piece that meets a NUL byte: the whole read takes a NUL for the end of the document,
// while a piece would read on past it into the pieces after it, so such a document is
// always read whole.
class CNulInPiece final : public std::exception {
 public:
  const char* what() const noexcept override { return "a NUL byte in a piece of the document"; }
};

// One piece of a split document as a source: the plan's head, the document's bytes from
// `begin` to `end`, the plan's tail. It counts the document's bytes it has read into
// `done`, gives up (CRUNOCancelled) once `stop` is set, and refuses (CNulInPiece) a NUL
// byte among the document's bytes.
class CPieceSource final : public CRUNOByteSource {
 public:
  CPieceSource(const RUNOXmlPieces::ReadAt& read, std::string_view head, std::uint64_t begin, std::uint64_t end,
               std::string_view tail, std::atomic<std::uint64_t>& done, const std::atomic<bool>& stop)
      : m_read(read), m_head(head), m_tail(tail), m_nPos(begin), m_nEnd(end), m_done(done), m_stop(stop) {}

  std::size_t Read(char* data, std::size_t size) override {
    if (m_stop.load(std::memory_order_relaxed)) throw CRUNOCancelled();
    std::size_t n = TakeFrom(m_head, data, size);
    if (n < size && m_nPos < m_nEnd) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - n, m_nEnd - m_nPos));
      const std::size_t got = m_read(m_nPos, data + n, want);
      if (std::memchr(data + n, '\0', got) != nullptr) throw CNulInPiece();
      // A file that shrank while it is read ends the piece early, which leaves it malformed.
      m_nPos = got < want ? m_nEnd : m_nPos + got;
      m_done.fetch_add(got, std::memory_order_relaxed);
      n += got;
    }
    if (n < size && m_nPos == m_nEnd) n += TakeFrom(m_tail, data + n, size - n);
    return n;
  }
  std::uint64_t Remaining() const override { return m_head.size() + (m_nEnd - m_nPos) + m_tail.size(); }

 private:
  static std::size_t TakeFrom(std::string_view& part, char* data, std::size_t size) {
    const std::size_t n = std::min(size, part.size());
    if (n > 0) std::memcpy(data, part.data(), n);
    part.remove_prefix(n);
    return n;
  }

  const RUNOXmlPieces::ReadAt& m_read;
  std::string_view m_head;
  std::string_view m_tail;
  std::uint64_t m_nPos;
  std::uint64_t m_nEnd;
  std::atomic<std::uint64_t>& m_done;
  const std::atomic<bool>& m_stop;
};

std::size_t PieceCount(std::uint64_t size, const ImportSplit& split) {
  if (size < split.minBytes) return 1;
  if (split.pieces != 0) return split.pieces;
  return RUNOWorkerThreads();
}

// Reads a large document in pieces on threads of their own (see crunoxmlpieces.h) and adds
// its records to `target`. False, with nothing added, when the document is not split, a
// piece fails to parse or holds a NUL byte: the document is then to be read whole, which also gives the error
// exactly as it stands in the file. Throws CRUNOCancelled when `progress` calls it off.
bool ImportInPieces(CRUNOArtist& target, const RUNOXmlPieces::ReadAt& read, std::uint64_t size,
                    const ImportSplit& split, CSteadyProgress* progress) {
  const std::size_t count = PieceCount(size, split);
  RUNOXmlPieces::Plan plan;
  if (count < 2 || !RUNOXmlPieces::MakePlan(read, size, count, plan)) return false;
  RUNOXml::Initialise();
  const std::size_t pieces = plan.starts.size();
  std::vector<std::unique_ptr<CRUNOArtist>> holders;
  for (std::size_t i = 0; i < pieces; ++i) holders.push_back(std::make_unique<CRUNOArtist>(nullptr));
  std::vector<char> parsed(pieces, 0);
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = pieces;
  auto work = [&](std::size_t i) {
    const std::uint64_t begin = plan.starts[i];
    const std::uint64_t end = i + 1 < pieces ? plan.starts[i + 1] : size;
    const std::string_view head = i > 0 ? std::string_view(plan.head) : std::string_view();
    const std::string_view tail = i + 1 < pieces ? std::string_view(plan.tail) : std::string_view();
    bool ok = false;
    try {
      // The records take about as many bytes as the XML they are read from.
      RUNOGrowThreadHeap(static_cast<std::size_t>(end - begin));
      CPieceSource source(read, head, begin, end, tail, done, stop);
      ok = CRUNOXmlSaxReader(*holders[i]).Run(source);
    } catch (...) {
      // Whatever went wrong, the whole-document read meets it again and reports it.
    }
    std::lock_guard<std::mutex> lock(mutex);
    parsed[i] = ok;
    if (!ok) stop = true;
    --running;
    finished.notify_all();
  };
  CRUNOThreads threads;
  bool cancelled = false;
  try {
    // A piece no thread can be had for is read here, before the waiting starts.
    for (std::size_t i = 0; i < pieces; ++i)
      if (!threads.Start([&work, i] { work(i); })) work(i);
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, std::chrono::milliseconds(20));
      if (!progress || cancelled) continue;
      // The callback runs without the lock, so no piece waits for it to finish.
      lock.unlock();
      const bool goOn = progress->Pieces(done.load(), size);
      lock.lock();
      if (!goOn) {
        cancelled = true;
        stop = true;
      }
    }
  } catch (...) {
    // A progress callback that throws: the pieces stop, and are joined on the way out.
    stop = true;
    throw;
  }
  threads.Join();
  if (cancelled) throw CRUNOCancelled();
  for (std::size_t i = 0; i < pieces; ++i)
    if (!parsed[i] || holders[i]->GetSubArtistCount() != 1 || holders[i]->GetDiscCount() != 0) return false;
  // The first piece holds the root artist with its name; the others' copies of the root
  // hand their children over in order.
  auto first = holders[0]->GetFirstSubArtistPosition();
  CRUNOArtist& root = *holders[0]->GetNext(first);
  for (std::size_t i = 1; i < pieces; ++i) {
    auto pos = holders[i]->GetFirstSubArtistPosition();
    MoveRecords(*holders[i]->GetNext(pos), root);
  }
  if (progress && !progress->Pieces(size, size)) throw CRUNOCancelled();
  MoveRecords(*holders[0], target);
  return true;
}

}  // namespace

void MoveRecords(CRUNOArtist& from, CRUNOArtist& to) {
  while (auto pos = from.GetFirstSubArtistPosition()) {
    std::unique_ptr<CRUNOArtist> artist = from.RemoveSubArtistAt(pos);
    artist->SetParent(&to);
    to.AddSubArtist(std::move(artist));
  }
  for (auto& disc : from.RemoveAllDiscs()) {
    disc->SetParent(&to);
    to.AddDisc(std::move(disc));
  }
}

void Import(CRUNOArtist& target, const std::string& path, const ImportProgress& progress, const ImportSplit& split) {
  CRUNOReadFile file(path);
  const int fd = file.Descriptor();
  const RUNOXmlPieces::ReadAt read = [fd, &path](std::uint64_t offset, char* data, std::size_t size) {
    return CRUNOFileRangeSource(fd, path, offset, size).Read(data, size);
  };
  CSteadyProgress steady(progress);
  if (ImportInPieces(target, read, file.Size(), split, progress ? &steady : nullptr)) return;
  const ImportProgress whole = progress ? steady.Whole() : ImportProgress();
  ImportFrom(target, [&]() -> std::unique_ptr<CRUNOByteSource> {
    file.Rewind();
    auto source = std::make_unique<CRUNOFileSource>(fd, path, file.Size());
    if (!whole) return source;
    return std::make_unique<CProgressSource>(std::move(source), file.Size(), whole);
  });
}

void Import(CRUNOArtist& target, const std::string& path, const ImportProgress& progress) {
  Import(target, path, progress, ImportSplit());
}

void Import(CRUNOArtist& target, const std::string& path) { Import(target, path, nullptr, ImportSplit()); }

void ImportBytes(CRUNOArtist& target, std::string_view bytes, const ImportSplit& split) {
  const RUNOXmlPieces::ReadAt read = [bytes](std::uint64_t offset, char* data, std::size_t size) {
    const std::size_t n = offset < bytes.size() ? std::min<std::size_t>(size, bytes.size() - offset) : 0;
    if (n > 0) std::memcpy(data, bytes.data() + offset, n);
    return n;
  };
  if (ImportInPieces(target, read, bytes.size(), split, nullptr)) return;
  ImportFrom(target, [&] { return std::make_unique<CRUNOMemorySource>(bytes); });
}

void ImportBytes(CRUNOArtist& target, std::string_view bytes) { ImportBytes(target, bytes, ImportSplit()); }

}  // namespace RUNOXml
