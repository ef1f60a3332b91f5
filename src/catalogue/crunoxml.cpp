#include "catalogue/crunoxml.h"

#include <memory>
#include <new>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoxmlreader.h"
#include "catalogue/crunoxmlsaxreader.h"
#include "io/crunoarchive.h"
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

void Import(CRUNOArtist& target, const std::string& path, const ImportProgress& progress) {
  CRUNOReadFile file(path);
  ImportFrom(target, [&]() -> std::unique_ptr<CRUNOByteSource> {
    file.Rewind();
    return std::make_unique<CProgressSource>(std::make_unique<CRUNOFileSource>(file.Descriptor(), path, file.Size()),
                                             file.Size(), progress);
  });
}

void Import(CRUNOArtist& target, const std::string& path) {
  CRUNOReadFile file(path);
  ImportFrom(target, [&] {
    file.Rewind();
    return std::make_unique<CRUNOFileSource>(file.Descriptor(), path, file.Size());
  });
}

void ImportBytes(CRUNOArtist& target, std::string_view bytes) {
  ImportFrom(target, [&] { return std::make_unique<CRUNOMemorySource>(bytes); });
}

}  // namespace RUNOXml
