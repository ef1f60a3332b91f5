/*
 * Drives a libxml2 text reader over a byte source and builds artist, disc and track records from
 * the nodes it yields. Next is the one place that advances the reader, and it turns faults into
 * exceptions, so the functions above it check no error codes. Walk and Skip both stop on the end
 * tag of the element they began on, or stay on it when it is empty. The record functions nest by
 * giving Walk a callback that consumes exactly one child.
 */
#include "catalogue/crunoxmlreader.h"

#include <libxml/xmlreader.h>

#include <memory>
#include <new>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "catalogue/crunoxml.h"
#include "catalogue/crunoxmlfields.h"
#include "io/crunocodec.h"

CRUNOXmlReader::CRUNOXmlReader(CRUNOByteSource& source) : m_input(source) {
  m_pReader =
      xmlReaderForIO(&CRUNOXmlInput::OnRead, nullptr, &m_input, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  if (!m_pReader) throw std::bad_alloc();
  xmlTextReaderSetStructuredErrorHandler(m_pReader, &CRUNOXmlInput::OnError, &m_input);
}

// The body runs before the members are destroyed, so m_input, which libxml2 holds by address, is
// still alive here.
CRUNOXmlReader::~CRUNOXmlReader() { xmlFreeTextReader(m_pReader); }

bool CRUNOXmlReader::Next() {
  m_bStarted = true;
  const int rc = xmlTextReaderRead(m_pReader);
  // Comes before the parse check so that an exception from the source is reported as itself, not
  // as a malformed document.
  m_input.RethrowFailure();
  if (rc < 0 || m_input.HasError()) m_input.Fail();
  return rc == 1;
}

int CRUNOXmlReader::Depth() const { return xmlTextReaderDepth(m_pReader); }

// libxml2 gives 1 for <A/> but 0 for <A></A>, which has an end node of its own; Walk and Skip wait
// for that node.
bool CRUNOXmlReader::IsEmptyElement() const { return xmlTextReaderIsEmptyElement(m_pReader) == 1; }

bool CRUNOXmlReader::IsElement() const { return xmlTextReaderNodeType(m_pReader) == XML_READER_TYPE_ELEMENT; }

bool CRUNOXmlReader::IsEndElement() const { return xmlTextReaderNodeType(m_pReader) == XML_READER_TYPE_END_ELEMENT; }

bool CRUNOXmlReader::IsText() const {
  const int type = xmlTextReaderNodeType(m_pReader);
  return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_WHITESPACE ||
         type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

std::string_view CRUNOXmlReader::Name() const {
  const xmlChar* own = xmlTextReaderConstName(m_pReader);
  return own ? std::string_view(reinterpret_cast<const char*>(own)) : std::string_view();
}

// The view points into the reader's storage and lasts only until the next read, so Walk copies the
// trimmed text before moving on.
std::string_view CRUNOXmlReader::Value() const {
  const xmlChar* value = xmlTextReaderConstValue(m_pReader);
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

void CRUNOXmlReader::Skip() {
  if (IsEmptyElement()) return;
  // Counts the nested elements still open. In <A><B><C/></B></A>, skipping A goes to 1 at B,
  // ignores C, returns to 0 at </B> and stops at </A>.
  for (int open = 0;;) {
    if (!Next()) m_input.Fail();
    if (IsEndElement()) {
      if (open == 0) return;
      --open;
    } else if (IsElement() && !IsEmptyElement()) {
      ++open;
    }
  }
}

namespace RUNOXml {

std::string GetLeadingText(CRUNOXmlReader& reader) {
  const std::string leading = reader.Walk([&] { reader.Skip(); });
  return RUNOCodec::Utf8ToCp932(leading);
}

void ReadTrackXml(CRUNOXmlReader& reader, CRUNOTrack& track) {
  reader.Walk([&] {
    if (const RUNOXmlFields::Field* field = RUNOXmlFields::Find(RUNOXmlFields::Record::kTrack, reader.Name()))
      RUNOExact::SetText(track, static_cast<CRUNOTrack::Field>(field->text), reader.Walk([&] { reader.Skip(); }));
    else
      reader.Skip();
  });
}

void ReadDiscXml(CRUNOXmlReader& reader, CRUNODisc& disc) {
  reader.Walk([&] {
    if (const RUNOXmlFields::Field* field = RUNOXmlFields::Find(RUNOXmlFields::Record::kDisc, reader.Name())) {
      RUNOExact::SetText(disc, static_cast<CRUNODisc::Field>(field->text), reader.Walk([&] { reader.Skip(); }));
    } else if (reader.NameIs("TRACK")) {
      auto track = std::make_unique<CRUNOTrack>();
      ReadTrackXml(reader, *track);
      disc.AddTrack(std::move(track));
    } else {
      reader.Skip();
    }
  });
}

namespace {

// One child element of the document or of an ARTIST element: ARTIST and DISC become a new
// sub-artist or disc of `target`, anything else is passed over.
void ReadArtistChild(CRUNOXmlReader& reader, CRUNOArtist& target) {
  if (reader.NameIs("ARTIST")) {
    auto artist = std::make_unique<CRUNOArtist>(&target);
    CRUNOArtist& node = *artist;
    std::string leading = reader.Walk([&] { ReadArtistChild(reader, node); });
    target.AddSubArtist(std::move(artist));
    // The name is known only after Walk has passed all the children, and `artist` is null after
    // the move, hence the reference.
    RUNOExact::SetName(node, leading);
  } else if (reader.NameIs("DISC")) {
    auto disc = std::make_unique<CRUNODisc>(&target);
    ReadDiscXml(reader, *disc);
    target.AddDisc(std::move(disc));
  } else {
    reader.Skip();
  }
}

}  // namespace

// Before the first Next the whole document is read; otherwise the reader must be on an element,
// whose children go into `target` and whose leading text is dropped.
void ReadArtistXml(CRUNOXmlReader& reader, CRUNOArtist& target) {
  if (reader.AtDocument()) {
    // At the start: the document node, whose children are the top-level nodes.
    while (reader.Next())
      if (reader.IsElement() && reader.Depth() == 0) ReadArtistChild(reader, target);
    return;
  }
  reader.Walk([&] { ReadArtistChild(reader, target); });
}

}  // namespace RUNOXml
