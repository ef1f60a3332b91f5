#include "catalogue/crunoxmlwriter.h"

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>

#include <new>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "catalogue/crunoxml.h"
#include "catalogue/crunoxmlfields.h"
#include "io/crunoarchive.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunosafefile.h"
#include "io/crunoxmlcodec.h"

CRUNOXmlWriter::CRUNOXmlWriter(CRUNOByteSink& sink) : m_sink(sink) {
  RUNOXml::Initialise();
  // The encoder comes from the alias: "Shift_JIS" is code page 932.
  xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler(RUNOXml::kEncoding);
  if (!encoder) throw CRUNOXmlError("no Shift_JIS encoder");
  m_pOut = xmlOutputBufferCreateIO(&CRUNOXmlWriter::OnWrite, nullptr, this, encoder);
  if (!m_pOut) throw std::bad_alloc();
  m_strBuffer.reserve(kBlock + 4096);
}

CRUNOXmlWriter::~CRUNOXmlWriter() {
  if (m_pOut) xmlOutputBufferClose(m_pOut);
}

void CRUNOXmlWriter::StartDocument() { m_strBuffer += "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"; }

void CRUNOXmlWriter::EndDocument() {
  if (!m_elements.empty()) throw CRUNOXmlError("unclosed element");
  m_strBuffer += '\n';
  Drain();
  const int rc = xmlOutputBufferFlush(m_pOut);
  if (m_failure) std::rethrow_exception(m_failure);
  if (rc < 0) throw CRUNOXmlError("the XML writer failed");
}

void CRUNOXmlWriter::StartElement(const char* name) {
  // libxml2 reads no document nested deeper than this; such a file is refused here
  // rather than written and then found unreadable.
  if (m_elements.size() >= kMaxDepth)
    throw CRUNOXmlError("the artists are nested too deeply for an XML file (" + std::to_string(kMaxDepth) +
                        " elements at most)");
  m_strBuffer += '<';
  m_strBuffer += name;
  m_strBuffer += '>';
  m_elements.push_back(name);
}

void CRUNOXmlWriter::EndElement() {
  m_strBuffer += "</";
  m_strBuffer += m_elements.back();
  m_strBuffer += '>';
  m_elements.pop_back();
  if (m_strBuffer.size() >= kBlock) Drain();
}

void CRUNOXmlWriter::Indent(int depth, int extra) {
  if (depth + extra > 0) m_strBuffer.append(static_cast<std::size_t>(depth + extra), '\t');
}

void CRUNOXmlWriter::Text(std::string_view cp932) {
  for (unsigned char c : cp932)
    if (c >= 0x80) {
      Escape(RUNOCodec::Cp932ToUtf8(cp932));
      return;
    }
  Escape(cp932);
}

void CRUNOXmlWriter::Field(const char* name, std::string_view cp932) {
  StartElement(name);
  Text(cp932);
  EndElement();
}

void CRUNOXmlWriter::Escape(std::string_view utf8) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char* entity;
    switch (utf8[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\r':
        entity = "&#13;";
        break;
      case '\t':
      case '\n':
        continue;
      default:
        // XML has no form for the other control characters, not even as a reference;
        // they become U+FFFD so the file stays readable.
        if (static_cast<unsigned char>(utf8[i]) >= 0x20) continue;
        entity = "\xEF\xBF\xBD";
    }
    m_strBuffer.append(utf8.data() + from, i - from);
    m_strBuffer += entity;
    from = i + 1;
  }
  m_strBuffer.append(utf8.data() + from, utf8.size() - from);
}

void CRUNOXmlWriter::Drain() {
  if (m_strBuffer.empty()) return;
  const int rc = xmlOutputBufferWrite(m_pOut, static_cast<int>(m_strBuffer.size()), m_strBuffer.data());
  if (m_failure) std::rethrow_exception(m_failure);
  if (rc < 0) throw CRUNOXmlError("the XML writer failed");
  m_strBuffer.clear();
}

int CRUNOXmlWriter::OnWrite(void* context, const char* data, int len) {
  auto* self = static_cast<CRUNOXmlWriter*>(context);
  try {
    self->m_sink.Write(data, static_cast<std::size_t>(len));
    return len;
  } catch (...) {
    self->m_failure = std::current_exception();
    return -1;
  }
}

namespace RUNOXml {

void WriteArtistXml(CRUNOXmlWriter& writer, const CRUNOArtist& artist, int depth) {
  writer.Indent(depth);
  writer.StartElement("ARTIST");
  writer.Text(artist.NameView());
  writer.LineFeed();
  for (const CRUNOArtist* child : artist.SubArtists()) {
    WriteArtistXml(writer, *child, depth + 1);
    writer.LineFeed();
  }
  for (const CRUNODisc* disc : artist.Discs()) {
    WriteDiscXml(writer, *disc, depth + 1);
    writer.LineFeed();
  }
  writer.Indent(depth);
  writer.EndElement();
}

namespace {

// A record's field elements, one per line one level deeper than the record, in table order.
template <class Record>
void WriteFields(CRUNOXmlWriter& writer, const Record& record, RUNOXmlFields::Record kind, int depth) {
  RUNOXmlFields::ForEach(kind, [&](const RUNOXmlFields::Field& field) {
    writer.LineFeed();
    writer.Indent(depth, 1);
    writer.Field(field.name, field.Get(record));
  });
  writer.LineFeed();
}

}  // namespace

void WriteDiscXml(CRUNOXmlWriter& writer, const CRUNODisc& disc, int depth) {
  writer.Indent(depth);
  writer.StartElement("DISC");
  WriteFields(writer, disc, RUNOXmlFields::Record::kDisc, depth);
  for (auto pos = disc.GetFirstTrackPosition(); pos;) {
    WriteTrackXml(writer, *disc.GetNext(pos), depth + 1);
    writer.LineFeed();
  }
  writer.Indent(depth);
  writer.EndElement();
}

void WriteTrackXml(CRUNOXmlWriter& writer, const CRUNOTrack& track, int depth) {
  writer.Indent(depth);
  writer.StartElement("TRACK");
  WriteFields(writer, track, RUNOXmlFields::Record::kTrack, depth);
  writer.Indent(depth);
  writer.EndElement();
}

void WriteArtist(const CRUNOArtist& artist, CRUNOByteSink& sink) {
  CRUNOXmlWriter writer(sink);
  writer.StartDocument();
  WriteArtistXml(writer, artist, 0);
  writer.EndDocument();
}

void WriteDiscs(std::string_view holderName, const std::vector<const CRUNODisc*>& discs, CRUNOByteSink& sink) {
  // The artist element that WriteArtistXml gives a node with this name, no sub-artists and
  // exactly these discs; written directly so the discs stay where they are.
  CRUNOXmlWriter writer(sink);
  writer.StartDocument();
  writer.StartElement("ARTIST");
  writer.Text(holderName);
  writer.LineFeed();
  for (const CRUNODisc* disc : discs) {
    WriteDiscXml(writer, *disc, 1);
    writer.LineFeed();
  }
  writer.EndElement();
  writer.EndDocument();
}

namespace {

// A file sink that collects writes into large blocks before they reach the descriptor.
class CBufferedFileSink final : public CRUNOByteSink {
 public:
  CBufferedFileSink(int fd, const std::string& path) : m_sink(fd, path) { m_buffer.reserve(kSize); }
  void Write(const char* data, std::size_t size) override {
    if (m_buffer.size() + size > kSize) Flush();
    if (size >= kSize)
      m_sink.Write(data, size);
    else
      m_buffer.append(data, size);
  }
  void Flush() {
    if (!m_buffer.empty()) m_sink.Write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  CRUNOFileSink m_sink;
  std::string m_buffer;
};

template <class WriteFn>
void ExportTo(const std::string& path, WriteFn write) {
  CRUNOSafeFile file(path);
  CBufferedFileSink sink(file.Descriptor(), path);
  write(sink);
  sink.Flush();
  file.Commit();
}

}  // namespace

void ExportArtist(const CRUNOArtist& artist, const std::string& path) {
  ExportTo(path, [&](CRUNOByteSink& sink) { WriteArtist(artist, sink); });
}

void ExportDiscs(std::string_view holderName, const std::vector<const CRUNODisc*>& discs, const std::string& path) {
  ExportTo(path, [&](CRUNOByteSink& sink) { WriteDiscs(holderName, discs, sink); });
}

}  // namespace RUNOXml
