#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/crunoerrors.h"
#include "io/crunoxmlcodec.h"

class CRUNOArtist;
class CRUNODisc;
class CRUNOTrack;
class CRUNOByteSink;

// XML export and import of artists and discs. The file holds one ARTIST element with its
// name as leading text, then its sub-artists and discs; a DISC holds nine field elements
// and its TRACKs, a TRACK three fields. Line feeds and tabs lay it out one element per
// line. The file is written in Shift_JIS, which is read and written as code page 932, so
// the catalogue's bytes convert without loss.
//
// Both directions stream: the writer (CRUNOXmlWriter) emits the document through libxml2's
// output buffer; the import reads it with libxml2's SAX parser (CRUNOXmlSaxReader) or, for
// a document with a document type declaration, walks libxml2's text reader
// (CRUNOXmlReader), so neither direction holds the whole document in memory. The field
// elements of discs and tracks are listed once, in crunoxmlfields.h. CRUNOXmlError comes
// from io/crunoerrors.h and RUNOXml::Initialise from io/crunoxmlcodec.h.
class CRUNOXmlWriter;
class CRUNOXmlReader;

namespace RUNOXml {

// The export operations: each writes its element (after its indentation) at `depth`.
void WriteArtistXml(CRUNOXmlWriter& writer, const CRUNOArtist& artist, int depth);
void WriteDiscXml(CRUNOXmlWriter& writer, const CRUNODisc& disc, int depth);
void WriteTrackXml(CRUNOXmlWriter& writer, const CRUNOTrack& track, int depth);

// Whole documents: the declaration, then the artist with its subtree ...
void WriteArtist(const CRUNOArtist& artist, CRUNOByteSink& sink);
// ... or an artist element named `holderName` (CP932) holding only `discs`, in this order.
void WriteDiscs(std::string_view holderName, const std::vector<const CRUNODisc*>& discs, CRUNOByteSink& sink);

// The same into a file, written to a temporary file that replaces `path` only when it is
// complete. Throws CRUNOFileError (with the path and cause) or CRUNOXmlError; on failure an
// existing file at `path` is untouched.
void ExportArtist(const CRUNOArtist& artist, const std::string& path);
void ExportDiscs(std::string_view holderName, const std::vector<const CRUNODisc*>& discs, const std::string& path);

// The import operations. ReadArtistXml reads the children of the node the reader is on
// (the document before the first node, else an ARTIST element) into `target`; the others
// read the DISC or TRACK element the reader is on. Each leaves the reader on the element's
// end. GetLeadingText gives the leading text (CP932) of the element the reader is on: its
// first child's text without white space at both ends when that child is a text node,
// else empty; it passes over the rest of the element.
void ReadArtistXml(CRUNOXmlReader& reader, CRUNOArtist& target);
void ReadDiscXml(CRUNOXmlReader& reader, CRUNODisc& disc);
void ReadTrackXml(CRUNOXmlReader& reader, CRUNOTrack& track);
std::string GetLeadingText(CRUNOXmlReader& reader);

// Import: reads the file's root element as a child of `target` (a root ARTIST becomes one
// new sub-artist, a root DISC one new disc, any other root adds nothing). The records are
// added only when the whole file was read and is well-formed; on failure the catalogue is
// unchanged. Throws CRUNOFileError when the file cannot be opened or read, CRUNOXmlError
// when it is not well-formed XML.
void Import(CRUNOArtist& target, const std::string& path);
void ImportBytes(CRUNOArtist& target, std::string_view bytes);

// Told, as the file is read, how many of its bytes have been read and its size. Returning
// false calls the import off: it then throws CRUNOCancelled and adds nothing. Called on the
// thread the import runs on.
using ImportProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
void Import(CRUNOArtist& target, const std::string& path, const ImportProgress& progress);

// How an import spreads over threads: a document of `minBytes` bytes or more whose layout
// allows it is read in up to `pieces` parts at once (see crunoxmlpieces.h), with the same
// records and the same errors as when it is read whole. `pieces` 0 means one per
// processor, at most 8; 1 reads every document whole.
struct ImportSplit {
  std::uint64_t minBytes = std::uint64_t{8} << 20;
  std::size_t pieces = 0;
};
void Import(CRUNOArtist& target, const std::string& path, const ImportProgress& progress, const ImportSplit& split);
void ImportBytes(CRUNOArtist& target, std::string_view bytes, const ImportSplit& split);

// Moves every sub-artist and disc of `from` to the end of `to`'s lists, in their order. An
// import can so read into a holder of its own (on another thread) and hand the records over
// in one step.
void MoveRecords(CRUNOArtist& from, CRUNOArtist& to);

}  // namespace RUNOXml
