/*
 * Writes artists, discs and tracks as an indented Shift_JIS document. Element calls append to one
 * string buffer, which goes to the sink when an element ends with at least kBlock bytes held, and
 * finally in EndDocument. The record functions descend from artist to sub-artists, discs and
 * tracks, passing the depth for the tabs; each leaves the line feed after its end tag to its
 * caller. The root's children therefore start on lines with a single tab, the layout FindCut
 * searches for. The export functions add a larger buffer in front of a file that is committed
 * last.
 */
#include "catalogue/crunoxmlwriter.h"

#include <cstdio>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "catalogue/crunoxml.h"
#include "catalogue/crunoxmlfields.h"
#include "io/crunobytestream.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunosafefile.h"
#include "io/crunoxmlcodec.h"

CRUNOXmlWriter::CRUNOXmlWriter(CRUNOByteSink& sink) : m_sink(sink) {
  RUNOXml::Initialise();
  // The size is tested only when an element ends, so the buffer can run past kBlock; the extra
  // room absorbs that without a reallocation unless a text is long.
  m_strBuffer.reserve(kBlock + 4096);
}

CRUNOXmlWriter::~CRUNOXmlWriter() = default;

void CRUNOXmlWriter::StartDocument() { m_strBuffer += "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"; }

void CRUNOXmlWriter::EndDocument() {
  // Field and ExactField close what they open, so only StartElement calls without their EndElement
  // are found here.
  if (!m_elements.empty()) throw CRUNOXmlError("unclosed element");
  m_strBuffer += '\n';
  Drain();
}

void CRUNOXmlWriter::CheckDepth() const {
  // libxml2 reads no document nested deeper than this; such a file is refused here
  // rather than written and then found unreadable.
  if (m_elements.size() >= kMaxDepth)
    throw CRUNOXmlError("the artists are nested too deeply for an XML file (" + std::to_string(kMaxDepth) +
                        " elements at most)");
}

// The name is written unescaped and so must be a plain XML name. The depth is checked before
// anything is appended, so a refused element leaves no half tag in the buffer.
void CRUNOXmlWriter::StartElement(const char* name) {
  CheckDepth();
  m_strBuffer += '<';
  m_strBuffer += name;
  m_strBuffer += '>';
  m_elements.push_back(name);
}

// Needs an open element, since the name comes from the top of the stack.
void CRUNOXmlWriter::EndElement() {
  m_strBuffer += "</";
  m_strBuffer += m_elements.back();
  m_strBuffer += '>';
  m_elements.pop_back();
  if (m_strBuffer.size() >= kBlock) Drain();
}

void CRUNOXmlWriter::Indent(int depth, int extra) {
  // A sum of zero or less writes nothing; a negative one would become a huge count in the cast.
  if (depth + extra > 0) m_strBuffer.append(static_cast<std::size_t>(depth + extra), '\t');
}

void CRUNOXmlWriter::Text(std::string_view cp932) { RUNOXml::AppendXmlText(m_strBuffer, cp932); }

// Gathers characters that code page 932 holds exactly into runs for Text and writes the others as
// character references. An "a" followed by U+1F600 becomes the run "a" and then &#x1F600;.
void CRUNOXmlWriter::ExactText(std::string_view utf8) {
  std::string run;
  while (!utf8.empty()) {
    std::uint32_t cp = 0;
    const std::size_t len = RUNOCodec::DecodeUtf8(utf8, cp);
    if (len == 0) {
      // Exact texts are valid UTF-8; a stray byte is left out rather than written broken.
      utf8.remove_prefix(1);
      continue;
    }
    utf8.remove_prefix(len);
    const std::uint16_t code = RUNOCodec::EncodeCp932Exactly(cp);
    // Zero means there is no exact code, except for U+0000, whose own code is zero.
    if (code != 0 || cp == 0) {
      // Two-byte codes go in lead byte first: 0x82A0 becomes 82, then A0.
      if (code >= 0x100) run.push_back(static_cast<char>(code >> 8));
      run.push_back(static_cast<char>(code & 0xFF));
      continue;
    }
    // The pending run goes out first to keep the characters in order. The reference is then
    // appended directly, not through Text, so its '&' stays markup.
    Text(run);
    run.clear();
    // The longest reference, &#x10FFFF;, takes 10 characters and a terminator.
    char reference[16];
    const int n = std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(cp));
    m_strBuffer.append(reference, static_cast<std::size_t>(n));
  }
  Text(run);
}

void CRUNOXmlWriter::ExactField(std::string_view name, std::string_view cp932, std::string_view exact) {
  if (exact.empty()) {
    Field(name, cp932);
    return;
  }
  CheckDepth();
  m_strBuffer += '<';
  m_strBuffer += name;
  m_strBuffer += '>';
  ExactText(exact);
  m_strBuffer += "</";
  m_strBuffer += name;
  m_strBuffer += '>';
  if (m_strBuffer.size() >= kBlock) Drain();
}

void CRUNOXmlWriter::Field(std::string_view name, std::string_view cp932) {
  // As StartElement, Text and EndElement, without keeping the name on the stack.
  CheckDepth();
  m_strBuffer += '<';
  m_strBuffer += name;
  m_strBuffer += '>';
  Text(cp932);
  m_strBuffer += "</";
  m_strBuffer += name;
  m_strBuffer += '>';
  if (m_strBuffer.size() >= kBlock) Drain();
}

void CRUNOXmlWriter::Drain() {
  if (m_strBuffer.empty()) return;
  m_sink.Write(m_strBuffer.data(), m_strBuffer.size());
  // Clearing keeps the reserved storage for the next block.
  m_strBuffer.clear();
}

namespace RUNOXml {

void WriteArtistXml(CRUNOXmlWriter& writer, const CRUNOArtist& artist, int depth) {
  writer.Indent(depth);
  writer.StartElement("ARTIST");
  // The exact name is used only while it still applies to the stored one; otherwise the stored
  // bytes are written.
  if (!artist.ExactNameView().empty() && RUNOExact::Applies(artist.NameView(), artist.ExactNameView()))
    writer.ExactText(artist.ExactNameView());
  else
    writer.Text(artist.NameView());
  // The name has to precede every child, because both readers take an element's text from its
  // first child only. They trim this line feed and the tabs after it.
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
  // Nearly every record has no exact text: then each field is its stored bytes.
  const std::string_view packed = record.ExactView();
  RUNOXmlFields::ForEach(kind, [&](const RUNOXmlFields::Field& field) {
    writer.LineFeed();
    // One tab more than the record, so the fields of a disc at depth 1 get two tabs and are not
    // taken for children of the root by FindCut.
    writer.Indent(depth, 1);
    const std::string_view stored = field.Get(record);
    std::string_view exact = packed.empty() ? std::string_view() : RUNOExact::Find(packed, field.text);
    // An exact text that no longer matches the stored field is dropped, and ExactField then writes
    // the stored bytes.
    if (!exact.empty() && !RUNOExact::Applies(stored, exact)) exact = {};
    writer.ExactField(field.name, stored, exact);
  });
  writer.LineFeed();
}

}  // namespace

void WriteDiscXml(CRUNOXmlWriter& writer, const CRUNODisc& disc, int depth) {
  writer.Indent(depth);
  writer.StartElement("DISC");
  WriteFields(writer, disc, RUNOXmlFields::Record::kDisc, depth);
  // GetNext returns the current track and moves `pos` on; the loop ends when `pos` is null.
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
    // Depth 1, as the root written above stands at depth 0.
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
    // With 1,000,000 bytes held, a write of 100,000 would pass 1,048,576, so the held bytes go out
    // first and the new ones start the next block. A write of kSize or more then finds the buffer
    // empty and can go straight through in order.
    if (m_buffer.size() + size > kSize) Flush();
    if (size >= kSize)
      m_sink.Write(data, size);
    else
      m_buffer.append(data, size);
  }
  // Has to be called after the last write, as nothing flushes on destruction.
  void Flush() {
    if (!m_buffer.empty()) m_sink.Write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  CRUNOFileSink m_sink;
  std::string m_buffer;
};

// The flush must precede Commit, or the last block would be missing from the committed file. If
// `write` or the flush throws, Commit is not reached. The sink is declared after the file, so it
// is destroyed before the file whose descriptor it uses.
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
