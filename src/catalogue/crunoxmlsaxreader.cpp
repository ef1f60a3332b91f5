#include "catalogue/crunoxmlsaxreader.h"

#include <libxml/parser.h>

#include <cstring>
#include <new>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "io/crunocodec.h"
#include "io/crunoxmlinput.h"

// One open element. Document and artist frames receive artists and discs, a disc frame
// fields and tracks, a track frame fields; anything else is skipped with all it holds.
struct CRUNOXmlSaxReader::Frame {
  enum Kind { kDocument, kArtist, kDisc, kTrack, kField, kSkip };
  explicit Frame(Kind k, CRUNOArtist* artistNode = nullptr) : kind(k), pArtist(artistNode) {}
  Kind kind;
  CRUNOArtist* pArtist = nullptr;  // kDocument, kArtist: the artist receiving children
  std::unique_ptr<CRUNOArtist> artist;
  std::unique_ptr<CRUNODisc> disc;
  std::unique_ptr<CRUNOTrack> track;
  const RUNOXmlFields::Field* pField = nullptr;  // kField: which text of the parent
  int first = 0;                                 // 0 no child yet, 1 in the first text, 2 the first child is over
  std::string leading;                           // the first child's text, UTF-8
};

// libxml2's SAX callbacks; the context is the reader.
struct CRUNOXmlSaxReader::Handlers {
  // Runs a handler unless the parse is already being abandoned; an exception it throws
  // stops the parser and is rethrown by Run once libxml2 has returned.
  template <class Fn>
  static void Guard(void* context, Fn fn) {
    auto* self = static_cast<CRUNOXmlSaxReader*>(context);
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
    Guard(c, [&](CRUNOXmlSaxReader& self) { self.Start(reinterpret_cast<const char*>(local), prefix != nullptr); });
  }

  static void OnEnd(void* c, const xmlChar*, const xmlChar*, const xmlChar*) {
    Guard(c, [](CRUNOXmlSaxReader& self) { self.End(); });
  }

  static void OnText(void* c, const xmlChar* text, int len) {
    Guard(c, [&](CRUNOXmlSaxReader& self) { self.Text(reinterpret_cast<const char*>(text), len); });
  }

  static void OnOther(void* c, const xmlChar*, int) {
    Guard(c, [](CRUNOXmlSaxReader& self) { self.NonText(); });
  }

  static void OnComment(void* c, const xmlChar*) {
    Guard(c, [](CRUNOXmlSaxReader& self) { self.NonText(); });
  }

  static void OnPi(void* c, const xmlChar*, const xmlChar*) {
    Guard(c, [](CRUNOXmlSaxReader& self) { self.NonText(); });
  }

  static void OnReference(void* c, const xmlChar*) {
    Guard(c, [](CRUNOXmlSaxReader& self) { self.NonText(); });
  }

  static void OnDoctype(void* c, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* self = static_cast<CRUNOXmlSaxReader*>(c);
    self->m_bDoctype = true;
    xmlStopParser(self->m_pCtxt);
  }

  // The parser's errors reach the SAX handlers' context; they are kept by the input.
  static void OnError(void* c, xmlErrorPtr error) {
    CRUNOXmlInput::OnError(static_cast<CRUNOXmlSaxReader*>(c)->m_pInput, error);
  }
};

CRUNOXmlSaxReader::CRUNOXmlSaxReader(CRUNOArtist& holder) { m_frames.emplace_back(Frame::kDocument, &holder); }

CRUNOXmlSaxReader::~CRUNOXmlSaxReader() = default;

bool CRUNOXmlSaxReader::Run(CRUNOByteSource& source) {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = &Handlers::OnStart;
  sax.endElementNs = &Handlers::OnEnd;
  sax.characters = &Handlers::OnText;
  sax.ignorableWhitespace = &Handlers::OnText;
  sax.cdataBlock = &Handlers::OnOther;
  sax.comment = &Handlers::OnComment;
  sax.processingInstruction = &Handlers::OnPi;
  sax.reference = &Handlers::OnReference;
  sax.internalSubset = &Handlers::OnDoctype;
  sax.serror = &Handlers::OnError;
  CRUNOXmlInput input(source);
  m_pInput = &input;
  xmlParserCtxtPtr ctxt =
      xmlCreateIOParserCtxt(&sax, this, &CRUNOXmlInput::OnRead, nullptr, &input, XML_CHAR_ENCODING_NONE);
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
  m_pInput = nullptr;
  input.RethrowFailure();
  if (m_failure) std::rethrow_exception(m_failure);
  if (m_bDoctype) return false;
  if (!wellFormed || input.HasError() || m_frames.size() != 1) input.Fail();
  return true;
}

// Any node but text ends the first-child text of the element it is in.
void CRUNOXmlSaxReader::NonText() { m_frames.back().first = 2; }

void CRUNOXmlSaxReader::Start(const char* name, bool prefixed) {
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
      if (const RUNOXmlFields::Field* field = RUNOXmlFields::Find(RUNOXmlFields::Record::kDisc, name)) {
        frame.kind = Frame::kField;
        frame.pField = field;
      } else if (std::strcmp(name, "TRACK") == 0) {
        frame.kind = Frame::kTrack;
        frame.track = std::make_unique<CRUNOTrack>();
      }
    } else if (top.kind == Frame::kTrack) {
      if (const RUNOXmlFields::Field* field = RUNOXmlFields::Find(RUNOXmlFields::Record::kTrack, name)) {
        frame.kind = Frame::kField;
        frame.pField = field;
      }
    }
  }
  m_frames.push_back(std::move(frame));
}

void CRUNOXmlSaxReader::End() {
  Frame frame = std::move(m_frames.back());
  m_frames.pop_back();
  Frame& parent = m_frames.back();
  parent.first = 2;
  switch (frame.kind) {
    case Frame::kArtist: {
      CRUNOArtist& node = *frame.artist;
      parent.pArtist->AddSubArtist(std::move(frame.artist));
      node.SetName(RUNOCodec::Utf8ToCp932(CRUNOXmlInput::Trim(frame.leading)));
      break;
    }
    case Frame::kDisc:
      parent.pArtist->AddDisc(std::move(frame.disc));
      break;
    case Frame::kTrack:
      parent.disc->AddTrack(std::move(frame.track));
      break;
    case Frame::kField: {
      const std::string value = RUNOCodec::Utf8ToCp932(CRUNOXmlInput::Trim(frame.leading));
      if (parent.kind == Frame::kDisc)
        frame.pField->Set(*parent.disc, value);
      else
        frame.pField->Set(*parent.track, value);
      break;
    }
    default:
      break;
  }
}

void CRUNOXmlSaxReader::Text(const char* text, int len) {
  Frame& top = m_frames.back();
  if (top.first == 2) return;
  top.first = 1;
  if (top.kind == Frame::kArtist || top.kind == Frame::kField) top.leading.append(text, static_cast<std::size_t>(len));
}
