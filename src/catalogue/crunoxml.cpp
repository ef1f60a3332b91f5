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
  while (auto pos = holder.GetFirstSubArtistPosition()) {
    std::unique_ptr<CRUNOArtist> artist = holder.RemoveSubArtistAt(pos);
    artist->SetParent(&target);
    target.AddSubArtist(std::move(artist));
  }
  for (auto& disc : holder.RemoveAllDiscs()) {
    disc->SetParent(&target);
    target.AddDisc(std::move(disc));
  }
}

}  // namespace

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
