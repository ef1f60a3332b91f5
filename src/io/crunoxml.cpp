#include "io/crunoxml.h"

#include <fcntl.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "io/crunoarchive.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunoreadfile.h"
#include "io/crunosafefile.h"

namespace {

constexpr const char* kEncoding = "Shift_JIS";

// No document may pull in another file or a network resource: entities and DTDs that name
// one are refused here, whatever a parser's options say.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// libxml2's encoder and decoder for code page 932, over the codec's tables (the same
// mapping as iconv's CP932, without a trip through iconv for every block).
// CP932 bytes to UTF-8; stops before a character cut off at the end of the block.
int Cp932ToUtf8Block(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  const std::string_view src(reinterpret_cast<const char*>(in), static_cast<std::size_t>(*inlen));
  std::size_t i = 0;
  int o = 0;
  int status = 0;
  while (i < src.size()) {
    // Runs of ASCII, most of any file, are copied as they are.
    while (i < src.size() && o < *outlen && in[i] < 0x80) out[o++] = in[i++];
    if (i == src.size() || o == *outlen) break;
    std::uint32_t cp;
    const std::size_t n = RUNOCodec::DecodeCp932(src.substr(i), cp);
    if (n == 0) {
      // A lead byte at the very end may be completed by the next block.
      if (i + 1 == src.size() && RUNOCodec::DecodeCp932(src.substr(i, 1), cp) == 0 &&
          static_cast<unsigned char>(src[i]) >= 0x80)
        break;
      status = -2;
      break;
    }
    const int need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    if (o + need > *outlen) break;
    if (need == 1) {
      out[o++] = static_cast<unsigned char>(cp);
    } else if (need == 2) {
      out[o++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
      out[o++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    i += n;
  }
  *inlen = static_cast<int>(i);
  *outlen = o;
  return status == 0 ? o : status;
}

// UTF-8 to CP932; a character with no CP932 form ends the block with -2, on which libxml2
// writes it as a character reference and goes on.
int Utf8ToCp932Block(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  if (!in) {
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  const std::string_view src(reinterpret_cast<const char*>(in), static_cast<std::size_t>(*inlen));
  std::size_t i = 0;
  int o = 0;
  int status = 0;
  while (i < src.size()) {
    while (i < src.size() && o < *outlen && in[i] < 0x80) out[o++] = in[i++];
    if (i == src.size() || o == *outlen) break;
    std::uint32_t cp;
    const std::size_t n = RUNOCodec::DecodeUtf8(src.substr(i), cp);
    if (n == 0) {
      // A character cut off at the end of the block waits for the next one.
      if (src.size() - i < 4) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        const std::size_t want = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (want > src.size() - i) break;
      }
      status = -2;
      break;
    }
    const std::uint16_t code = RUNOCodec::EncodeCp932(cp);
    if (code == 0 && cp != 0) {
      status = -2;
      break;
    }
    const int need = code >= 0x100 ? 2 : 1;
    if (o + need > *outlen) break;
    if (need == 2) out[o++] = static_cast<unsigned char>(code >> 8);
    out[o++] = static_cast<unsigned char>(code & 0xFF);
    i += n;
  }
  *inlen = static_cast<int>(i);
  *outlen = o;
  return status == 0 ? o : status;
}

}  // namespace

namespace RUNOXml {

void Initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // "Shift_JIS" in any letter case becomes Windows' code page 932 both ways, so ①, ～
    // and the NEC and IBM rows convert; the declaration still names Shift_JIS.
    xmlAddEncodingAlias("CP932", kEncoding);
    // Creating the handler registers it under its name, ahead of iconv.
    xmlNewCharEncodingHandler("CP932", Cp932ToUtf8Block, Utf8ToCp932Block);
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

// ---------------------------------------------------------------------------------------
// Export

// The document writer: markup and escaped texts are gathered as UTF-8 in a buffer that goes
// in large blocks through libxml2's output buffer, whose encoder turns them into CP932 and
// writes a character that has no CP932 form as a character reference. Texts arrive as CP932
// bytes and are escaped as libxml2's text writer escapes content (& < > " and CR).
// Gathering the text ourselves instead of one libxml2 call per text node keeps the export
// well above the speed a 100 MB catalogue needs; the bytes are the same.
class CRUNOXmlWriter final {
 public:
  explicit CRUNOXmlWriter(CRUNOByteSink& sink) : m_sink(sink) {
    Initialise();
    // The encoder comes from the alias: "Shift_JIS" is code page 932.
    xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler(kEncoding);
    if (!encoder) throw CRUNOXmlError("no Shift_JIS encoder");
    m_pOut = xmlOutputBufferCreateIO(&CRUNOXmlWriter::OnWrite, nullptr, this, encoder);
    if (!m_pOut) throw std::bad_alloc();
    m_strBuffer.reserve(kBlock + 4096);
  }
  CRUNOXmlWriter(const CRUNOXmlWriter&) = delete;
  CRUNOXmlWriter& operator=(const CRUNOXmlWriter&) = delete;
  ~CRUNOXmlWriter() {
    if (m_pOut) xmlOutputBufferClose(m_pOut);
  }

  void StartDocument() { m_strBuffer += "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"; }
  // Everything is written and flushed; the line feed ends the last line.
  void EndDocument() {
    if (!m_elements.empty()) throw CRUNOXmlError("unclosed element");
    m_strBuffer += '\n';
    Drain();
    const int rc = xmlOutputBufferFlush(m_pOut);
    if (m_failure) std::rethrow_exception(m_failure);
    if (rc < 0) throw CRUNOXmlError("the XML writer failed");
  }
  void StartElement(const char* name) {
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
  void EndElement() {
    m_strBuffer += "</";
    m_strBuffer += m_elements.back();
    m_strBuffer += '>';
    m_elements.pop_back();
    if (m_strBuffer.size() >= kBlock) Drain();
  }

  void LineFeed() { m_strBuffer += '\n'; }
  // `depth` tabs (and `extra` more); nothing at all at depth 0.
  void Indent(int depth, int extra = 0) {
    if (depth + extra > 0) m_strBuffer.append(static_cast<std::size_t>(depth + extra), '\t');
  }

  // A catalogue text (CP932), converted to UTF-8 and escaped.
  void Text(std::string_view cp932) {
    for (unsigned char c : cp932)
      if (c >= 0x80) {
        Escape(RUNOCodec::Cp932ToUtf8(cp932));
        return;
      }
    Escape(cp932);
  }

  // An element holding only a text, e.g. <TITLE>value</TITLE>.
  void Field(const char* name, std::string_view cp932) {
    StartElement(name);
    Text(cp932);
    EndElement();
  }

 private:
  static constexpr std::size_t kBlock = 256 * 1024;
  static constexpr std::size_t kMaxDepth = 256;

  void Escape(std::string_view utf8) {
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

  void Drain() {
    if (m_strBuffer.empty()) return;
    const int rc = xmlOutputBufferWrite(m_pOut, static_cast<int>(m_strBuffer.size()), m_strBuffer.data());
    if (m_failure) std::rethrow_exception(m_failure);
    if (rc < 0) throw CRUNOXmlError("the XML writer failed");
    m_strBuffer.clear();
  }

  static int OnWrite(void* context, const char* data, int len) {
    auto* self = static_cast<CRUNOXmlWriter*>(context);
    try {
      self->m_sink.Write(data, static_cast<std::size_t>(len));
      return len;
    } catch (...) {
      self->m_failure = std::current_exception();
      return -1;
    }
  }

  CRUNOByteSink& m_sink;
  xmlOutputBufferPtr m_pOut = nullptr;
  std::exception_ptr m_failure;
  std::string m_strBuffer;
  std::vector<const char*> m_elements;
};

void WriteArtistXml(CRUNOXmlWriter& writer, CRUNOArtist& artist, int depth) {
  writer.Indent(depth);
  writer.StartElement("ARTIST");
  writer.Text(artist.NameView());
  writer.LineFeed();
  for (auto pos = artist.GetFirstSubArtistPosition(); pos;) {
    WriteArtistXml(writer, *artist.GetNext(pos), depth + 1);
    writer.LineFeed();
  }
  for (auto pos = artist.GetFirstDiscPosition(); pos;) {
    WriteDiscXml(writer, *artist.GetNext(pos), depth + 1);
    writer.LineFeed();
  }
  writer.Indent(depth);
  writer.EndElement();
}

void WriteDiscXml(CRUNOXmlWriter& writer, const CRUNODisc& disc, int depth) {
  writer.Indent(depth);
  writer.StartElement("DISC");
  const struct {
    const char* name;
    std::string (CRUNODisc::*get)() const;
  } fields[] = {
      {"MEDIAID", &CRUNODisc::GetMediaId}, {"TOC", &CRUNODisc::GetToc},     {"TITLE", &CRUNODisc::GetTitle},
      {"ARTIST", &CRUNODisc::GetArtist},   {"GENRE", &CRUNODisc::GetGenre}, {"LANGUAGE", &CRUNODisc::GetLanguage},
      {"LABEL", &CRUNODisc::GetLabel},     {"YEAR", &CRUNODisc::GetYear},   {"NOTES", &CRUNODisc::GetNotes},
  };
  for (const auto& field : fields) {
    writer.LineFeed();
    writer.Indent(depth, 1);
    writer.Field(field.name, (disc.*field.get)());
  }
  writer.LineFeed();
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
  writer.LineFeed();
  writer.Indent(depth, 1);
  writer.Field("INDEX", track.IndexView());
  writer.LineFeed();
  writer.Indent(depth, 1);
  writer.Field("TITLE", track.TitleView());
  writer.LineFeed();
  writer.Indent(depth, 1);
  writer.Field("TIME", track.TimeView());
  writer.LineFeed();
  writer.Indent(depth);
  writer.EndElement();
}

void WriteArtist(CRUNOArtist& artist, CRUNOByteSink& sink) {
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

void ExportArtist(CRUNOArtist& artist, const std::string& path) {
  ExportTo(path, [&](CRUNOByteSink& sink) { WriteArtist(artist, sink); });
}

void ExportDiscs(std::string_view holderName, const std::vector<const CRUNODisc*>& discs, const std::string& path) {
  ExportTo(path, [&](CRUNOByteSink& sink) { WriteDiscs(holderName, discs, sink); });
}

// ---------------------------------------------------------------------------------------
// Import

// Sends libxml2's generic messages (encoding errors print there) of this thread to nowhere
// while it lives: the parser's own errors reach the reader's handler, and failures are
// reported to the user once, by the caller.
class CQuietGenericErrors final {
 public:
  CQuietGenericErrors() {
    RUNOXml::Initialise();
    m_pOldContext = xmlGenericErrorContext;
    m_oldHandler = xmlGenericError;
    xmlSetGenericErrorFunc(nullptr, &CQuietGenericErrors::Drop);
  }
  CQuietGenericErrors(const CQuietGenericErrors&) = delete;
  CQuietGenericErrors& operator=(const CQuietGenericErrors&) = delete;
  ~CQuietGenericErrors() { xmlSetGenericErrorFunc(m_pOldContext, m_oldHandler); }

 private:
  static void Drop(void*, const char*, ...) {}
  void* m_pOldContext;
  xmlGenericErrorFunc m_oldHandler;
};

// A libxml2 text reader over a byte source, parsing with no network access, no entity
// substitution, no DTD loading and libxml2's default depth limit. Text nodes of white space
// only between elements are dropped (XML_PARSE_NOBLANKS): the leading-text rule gives the
// same names and values with or without them, and the reader has half as many nodes to
// build. The reader frees each
// node once it has moved past it, so memory stays bounded however large the file is.
class CRUNOXmlReader final {
 public:
  explicit CRUNOXmlReader(CRUNOByteSource& source) : m_source(source) {
    Initialise();
    m_pReader =
        xmlReaderForIO(&CRUNOXmlReader::OnRead, nullptr, this, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!m_pReader) throw std::bad_alloc();
    xmlTextReaderSetStructuredErrorHandler(m_pReader, &CRUNOXmlReader::OnError, this);
  }
  CRUNOXmlReader(const CRUNOXmlReader&) = delete;
  CRUNOXmlReader& operator=(const CRUNOXmlReader&) = delete;
  ~CRUNOXmlReader() { xmlFreeTextReader(m_pReader); }

  // Moves to the next node in document order; false at the end of the document.
  bool Next() {
    m_bStarted = true;
    const int rc = xmlTextReaderRead(m_pReader);
    if (m_failure) std::rethrow_exception(m_failure);
    if (rc < 0 || !m_strError.empty()) Fail();
    return rc == 1;
  }
  // True before the first node: the reader stands on the document itself.
  bool AtDocument() const { return !m_bStarted; }
  int Type() const { return xmlTextReaderNodeType(m_pReader); }
  int Depth() const { return xmlTextReaderDepth(m_pReader); }
  bool IsEmptyElement() const { return xmlTextReaderIsEmptyElement(m_pReader) == 1; }
  bool IsElement() const { return Type() == XML_READER_TYPE_ELEMENT; }
  bool IsText() const {
    const int type = Type();
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_WHITESPACE ||
           type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
  }
  bool NameIs(const char* name) const {
    const xmlChar* own = xmlTextReaderConstName(m_pReader);
    return own && std::strcmp(reinterpret_cast<const char*>(own), name) == 0;
  }
  std::string_view Value() const {
    const xmlChar* value = xmlTextReaderConstValue(m_pReader);
    return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
  }

  // Walks the children of the element the reader is on, up to and including its end tag.
  // `onElement` is called on each child element and must consume it to its end (with Walk
  // or Skip). Returns the element's leading text: its first child's text without white
  // space at either end when that child is a text node, else empty; still UTF-8.
  template <class OnElement>
  std::string Walk(OnElement onElement) {
    std::string leading;
    if (IsEmptyElement()) return leading;
    if (!Next()) Fail();
    int type = Type();
    if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_WHITESPACE ||
        type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
      leading = Trim(Value());
    // Each child element is consumed by `onElement` up to its own end tag, so the first
    // end tag met here is this element's.
    for (;;) {
      if (type == XML_READER_TYPE_END_ELEMENT) return leading;
      if (type == XML_READER_TYPE_ELEMENT) onElement();
      if (!Next()) Fail();
      type = Type();
    }
  }

  // Passes over the element the reader is on with everything inside it.
  void Skip() {
    if (IsEmptyElement()) return;
    for (int open = 0;;) {
      if (!Next()) Fail();
      const int type = Type();
      if (type == XML_READER_TYPE_END_ELEMENT) {
        if (open == 0) return;
        --open;
      } else if (type == XML_READER_TYPE_ELEMENT && !IsEmptyElement()) {
        ++open;
      }
    }
  }

 private:
  [[noreturn]] void Fail() {
    throw CRUNOXmlError(m_strError.empty() ? std::string("the file is not well-formed XML") : m_strError);
  }

  static int OnRead(void* context, char* buffer, int len) {
    auto* self = static_cast<CRUNOXmlReader*>(context);
    try {
      return static_cast<int>(self->m_source.Read(buffer, static_cast<std::size_t>(len)));
    } catch (...) {
      self->m_failure = std::current_exception();
      return -1;
    }
  }

  static void OnError(void* context, xmlErrorPtr error) {
    auto* self = static_cast<CRUNOXmlReader*>(context);
    if (!error || error->level < XML_ERR_ERROR || !self->m_strError.empty()) return;
    std::string message = error->message ? error->message : "XML error";
    while (!message.empty() && IsXmlSpace(message.back())) message.pop_back();
    self->m_strError = "line " + std::to_string(error->line) + ": " + message;
  }

  CRUNOByteSource& m_source;
  CQuietGenericErrors m_quiet;
  xmlTextReaderPtr m_pReader = nullptr;
  std::exception_ptr m_failure;
  std::string m_strError;
  bool m_bStarted = false;
};

std::string GetLeadingText(CRUNOXmlReader& reader) {
  const std::string leading = reader.Walk([&] { reader.Skip(); });
  return RUNOCodec::Utf8ToCp932(leading);
}

void ReadTrackXml(CRUNOXmlReader& reader, CRUNOTrack& track) {
  reader.Walk([&] {
    if (reader.NameIs("INDEX"))
      track.SetIndex(GetLeadingText(reader));
    else if (reader.NameIs("TITLE"))
      track.SetTitle(GetLeadingText(reader));
    else if (reader.NameIs("TIME"))
      track.SetTime(GetLeadingText(reader));
    else
      reader.Skip();
  });
}

void ReadDiscXml(CRUNOXmlReader& reader, CRUNODisc& disc) {
  static const struct {
    const char* name;
    void (CRUNODisc::*set)(std::string_view);
  } fields[] = {
      {"MEDIAID", &CRUNODisc::SetMediaId}, {"TOC", &CRUNODisc::SetToc},     {"TITLE", &CRUNODisc::SetTitle},
      {"ARTIST", &CRUNODisc::SetArtist},   {"GENRE", &CRUNODisc::SetGenre}, {"LANGUAGE", &CRUNODisc::SetLanguage},
      {"LABEL", &CRUNODisc::SetLabel},     {"YEAR", &CRUNODisc::SetYear},   {"NOTES", &CRUNODisc::SetNotes},
  };
  reader.Walk([&] {
    for (const auto& field : fields)
      if (reader.NameIs(field.name)) {
        (disc.*field.set)(GetLeadingText(reader));
        return;
      }
    if (reader.NameIs("TRACK")) {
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
    node.SetName(RUNOCodec::Utf8ToCp932(leading));
  } else if (reader.NameIs("DISC")) {
    auto disc = std::make_unique<CRUNODisc>(&target);
    ReadDiscXml(reader, *disc);
    target.AddDisc(std::move(disc));
  } else {
    reader.Skip();
  }
}

// The fast path of the import: libxml2's SAX parser with handlers that build the records
// directly, no tree at all. It gives the same records as the reader walk above: the same
// elements, the same leading-text rule (the first child's text, all its characters until
// any other node starts), the same lenience. A document with a document type declaration
// stops it at once (its entities need libxml2's tree), and the reader walk reads it instead.
class CSaxImport final {
 public:
  explicit CSaxImport(CRUNOArtist& holder) { m_frames.emplace_back(Frame::kDocument, &holder); }

  // Parses; returns false when the document needs the reader walk. Throws on failure.
  bool Run(CRUNOByteSource& source) {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &CSaxImport::OnStart;
    sax.endElementNs = &CSaxImport::OnEnd;
    sax.characters = &CSaxImport::OnText;
    sax.ignorableWhitespace = &CSaxImport::OnText;
    sax.cdataBlock = &CSaxImport::OnOther;
    sax.comment = &CSaxImport::OnComment;
    sax.processingInstruction = &CSaxImport::OnPi;
    sax.reference = &CSaxImport::OnReference;
    sax.internalSubset = &CSaxImport::OnDoctype;
    sax.serror = &CSaxImport::OnError;
    m_pSource = &source;
    CQuietGenericErrors quiet;
    xmlParserCtxtPtr ctxt =
        xmlCreateIOParserCtxt(&sax, this, &CSaxImport::OnRead, nullptr, this, XML_CHAR_ENCODING_NONE);
    if (!ctxt) throw std::bad_alloc();
    m_pCtxt = ctxt;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    // An entity declaration read after the parse was stopped makes libxml2 build a
    // document for the DTD on its own; the context does not free it.
    if (ctxt->myDoc) {
      xmlFreeDoc(ctxt->myDoc);
      ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    m_pCtxt = nullptr;
    if (m_failure) std::rethrow_exception(m_failure);
    if (m_bDoctype) return false;
    if (!wellFormed || !m_strError.empty() || m_frames.size() != 1)
      throw CRUNOXmlError(m_strError.empty() ? std::string("the file is not well-formed XML") : m_strError);
    return true;
  }

 private:
  struct Frame {
    enum Kind { kDocument, kArtist, kDisc, kTrack, kField, kSkip };
    explicit Frame(Kind k, CRUNOArtist* artistNode = nullptr) : kind(k), pArtist(artistNode) {}
    Kind kind;
    CRUNOArtist* pArtist = nullptr;  // kDocument, kArtist: the artist receiving children
    std::unique_ptr<CRUNOArtist> artist;
    std::unique_ptr<CRUNODisc> disc;
    std::unique_ptr<CRUNOTrack> track;
    int field = 0;        // kField: which setter
    int first = 0;        // 0 no child yet, 1 in the first text, 2 the first child is over
    std::string leading;  // the first child's text, UTF-8
  };

  // Any node but text ends the first-child text of the element it is in.
  void NonText() {
    if (m_frames.back().first != 2) m_frames.back().first = 2;
  }

  void Start(const char* name, bool prefixed) {
    NonText();
    Frame& top = m_frames.back();
    Frame frame(Frame::kSkip);
    if (!prefixed) {
      if (top.kind == Frame::kDocument || top.kind == Frame::kArtist) {
        if (std::strcmp(name, "ARTIST") == 0) {
          frame.kind = Frame::kArtist;
          frame.artist = std::make_unique<CRUNOArtist>(top.pArtist);
          frame.pArtist = frame.artist.get();
        } else if (std::strcmp(name, "DISC") == 0) {
          frame.kind = Frame::kDisc;
          frame.disc = std::make_unique<CRUNODisc>(top.pArtist);
        }
      } else if (top.kind == Frame::kDisc) {
        for (int i = 0; i < 9; ++i)
          if (std::strcmp(name, kDiscFields[i]) == 0) {
            frame.kind = Frame::kField;
            frame.field = i;
          }
        if (std::strcmp(name, "TRACK") == 0) {
          frame.kind = Frame::kTrack;
          frame.track = std::make_unique<CRUNOTrack>();
        }
      } else if (top.kind == Frame::kTrack) {
        for (int i = 0; i < 3; ++i)
          if (std::strcmp(name, kTrackFields[i]) == 0) {
            frame.kind = Frame::kField;
            frame.field = i;
          }
      }
    }
    m_frames.push_back(std::move(frame));
  }

  void End() {
    Frame frame = std::move(m_frames.back());
    m_frames.pop_back();
    Frame& parent = m_frames.back();
    parent.first = 2;
    switch (frame.kind) {
      case Frame::kArtist: {
        CRUNOArtist& node = *frame.artist;
        parent.pArtist->AddSubArtist(std::move(frame.artist));
        node.SetName(RUNOCodec::Utf8ToCp932(Trim(frame.leading)));
        break;
      }
      case Frame::kDisc:
        parent.pArtist->AddDisc(std::move(frame.disc));
        break;
      case Frame::kTrack:
        parent.disc->AddTrack(std::move(frame.track));
        break;
      case Frame::kField: {
        const std::string value = RUNOCodec::Utf8ToCp932(Trim(frame.leading));
        if (parent.kind == Frame::kDisc)
          SetDiscField(*parent.disc, frame.field, value);
        else
          SetTrackField(*parent.track, frame.field, value);
        break;
      }
      default:
        break;
    }
  }

  void Text(const char* text, int len) {
    Frame& top = m_frames.back();
    if (top.first == 2) return;
    top.first = 1;
    if (top.kind == Frame::kArtist || top.kind == Frame::kField)
      top.leading.append(text, static_cast<std::size_t>(len));
  }

  template <class Fn>
  static void Guard(void* context, Fn fn) {
    auto* self = static_cast<CSaxImport*>(context);
    if (self->m_failure || self->m_bDoctype) return;
    try {
      fn(*self);
    } catch (...) {
      self->m_failure = std::current_exception();
      xmlStopParser(self->m_pCtxt);
    }
  }

  static void OnStart(void* c, const xmlChar* local, const xmlChar* prefix, const xmlChar*, int, const xmlChar**, int,
                      int, const xmlChar**) {
    Guard(c, [&](CSaxImport& self) { self.Start(reinterpret_cast<const char*>(local), prefix != nullptr); });
  }
  static void OnEnd(void* c, const xmlChar*, const xmlChar*, const xmlChar*) {
    Guard(c, [](CSaxImport& self) { self.End(); });
  }
  static void OnText(void* c, const xmlChar* text, int len) {
    Guard(c, [&](CSaxImport& self) { self.Text(reinterpret_cast<const char*>(text), len); });
  }
  static void OnOther(void* c, const xmlChar*, int) {
    Guard(c, [](CSaxImport& self) { self.NonText(); });
  }
  static void OnComment(void* c, const xmlChar*) {
    Guard(c, [](CSaxImport& self) { self.NonText(); });
  }
  static void OnPi(void* c, const xmlChar*, const xmlChar*) {
    Guard(c, [](CSaxImport& self) { self.NonText(); });
  }
  static void OnReference(void* c, const xmlChar*) {
    Guard(c, [](CSaxImport& self) { self.NonText(); });
  }
  static void OnDoctype(void* c, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* self = static_cast<CSaxImport*>(c);
    self->m_bDoctype = true;
    xmlStopParser(self->m_pCtxt);
  }
  static void OnError(void* c, xmlErrorPtr error) {
    auto* self = static_cast<CSaxImport*>(c);
    if (!error || error->level < XML_ERR_ERROR || !self->m_strError.empty()) return;
    std::string message = error->message ? error->message : "XML error";
    while (!message.empty() && IsXmlSpace(message.back())) message.pop_back();
    self->m_strError = "line " + std::to_string(error->line) + ": " + message;
  }
  static int OnRead(void* c, char* buffer, int len) {
    auto* self = static_cast<CSaxImport*>(c);
    try {
      return static_cast<int>(self->m_pSource->Read(buffer, static_cast<std::size_t>(len)));
    } catch (...) {
      self->m_failure = std::current_exception();
      return -1;
    }
  }

  static constexpr const char* kDiscFields[9] = {"MEDIAID",  "TOC",   "TITLE", "ARTIST", "GENRE",
                                                 "LANGUAGE", "LABEL", "YEAR",  "NOTES"};
  static constexpr const char* kTrackFields[3] = {"INDEX", "TITLE", "TIME"};
  // The field of kDiscFields[field] / kTrackFields[field].
  static void SetDiscField(CRUNODisc& disc, int field, std::string_view text) {
    switch (field) {
      case 0:
        disc.SetMediaId(text);
        break;
      case 1:
        disc.SetToc(text);
        break;
      case 2:
        disc.SetTitle(text);
        break;
      case 3:
        disc.SetArtist(text);
        break;
      case 4:
        disc.SetGenre(text);
        break;
      case 5:
        disc.SetLanguage(text);
        break;
      case 6:
        disc.SetLabel(text);
        break;
      case 7:
        disc.SetYear(text);
        break;
      default:
        disc.SetNotes(text);
        break;
    }
  }
  static void SetTrackField(CRUNOTrack& track, int field, std::string_view text) {
    switch (field) {
      case 0:
        track.SetIndex(text);
        break;
      case 1:
        track.SetTitle(text);
        break;
      default:
        track.SetTime(text);
        break;
    }
  }

  std::vector<Frame> m_frames;
  CRUNOByteSource* m_pSource = nullptr;
  xmlParserCtxtPtr m_pCtxt = nullptr;
  std::exception_ptr m_failure;
  std::string m_strError;
  bool m_bDoctype = false;
};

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
    done = CSaxImport(holder).Run(*source);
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

void ReadArtistXml(CRUNOXmlReader& reader, CRUNOArtist& target) {
  if (reader.AtDocument()) {
    // At the start: the document node, whose children are the top-level nodes.
    while (reader.Next())
      if (reader.IsElement() && reader.Depth() == 0) ReadArtistChild(reader, target);
    return;
  }
  reader.Walk([&] { ReadArtistChild(reader, target); });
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
