#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "catalogue/crunoxmlfields.h"

class CRUNOArtist;
class CRUNOByteSource;
class CRUNOXmlInput;
struct _xmlParserCtxt;

// The fast path of the XML import: libxml2's SAX parser with handlers that build the
// records directly, no tree at all. It gives the same records as the text-reader walk
// (CRUNOXmlReader with RUNOXml::ReadArtistXml): the same elements, the same leading-text
// rule (the first child's text, all its characters until any other node starts), the same
// lenience. A document with a document type declaration stops it at once (its entities
// need libxml2's tree), and the walk reads it instead. A record's fields are gathered while
// it is open and set all at once when it ends; element names are told apart by the
// address libxml2 gives each distinct name.
class CRUNOXmlSaxReader final {
 public:
  // The records read go below `holder`.
  explicit CRUNOXmlSaxReader(CRUNOArtist& holder);
  CRUNOXmlSaxReader(const CRUNOXmlSaxReader&) = delete;
  CRUNOXmlSaxReader& operator=(const CRUNOXmlSaxReader&) = delete;
  ~CRUNOXmlSaxReader();

  // Parses; returns false when the document needs the walk (nothing has then been added).
  // Throws CRUNOXmlError when the document is not well-formed, or what the source threw.
  bool Run(CRUNOByteSource& source);

 private:
  struct Frame;
  struct NameInfo;
  static constexpr std::size_t kFrameReserve = 16;
  static constexpr std::size_t kNameCache = 32;
  static constexpr std::size_t kNameSlots = 64;  // a power of two

  const NameInfo& Lookup(const char* name);
  void NonText();
  void Start(const char* name, bool prefixed);
  void End();
  void Text(const char* text, int len);

  // libxml2's handlers, which call the members above.
  struct Handlers;

  std::vector<Frame> m_frames;  // m_frames[0 .. m_nDepth) are the open elements
  std::size_t m_nDepth = 0;
  std::unique_ptr<NameInfo[]> m_names;
  std::size_t m_nNames = 0;
  // The entries by the address of their name, one a slot, tried first: nearly every name is
  // found in its slot, with no walk over the entries.
  const NameInfo* m_slots[kNameSlots] = {};
  std::string m_discTexts[CRUNODisc::kFieldCount];
  std::string m_trackTexts[CRUNOTrack::kFieldCount];
  // The exact texts (packed, see crunoexact.h) of the open disc's and track's fields that
  // code page 932 cannot hold.
  std::string m_strDiscExact;
  std::string m_strTrackExact;
  CRUNOXmlInput* m_pInput = nullptr;
  _xmlParserCtxt* m_pCtxt = nullptr;
  std::exception_ptr m_failure;
  bool m_bDoctype = false;
};
