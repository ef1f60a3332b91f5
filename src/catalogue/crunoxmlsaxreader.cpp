#include "catalogue/crunoxmlsaxreader.h"

#include <libxml/parser.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "io/crunocodec.h"
#include "io/crunoxmlinput.h"

// One open element. Document and artist frames receive artists and discs, a disc frame
// fields and tracks, a track frame fields; anything else is skipped with all it holds.
// Frames are kept when their element ends and used again, so their leading texts keep
// their storage.
struct CRUNOXmlSaxReader::Frame {
  enum Kind { kDocument, kArtist, kDisc, kTrack, kField, kSkip };
  Kind kind = kSkip;
  CRUNOArtist* pArtist = nullptr;  // kDocument, kArtist: the artist receiving children
  std::unique_ptr<CRUNOArtist> artist;
  std::unique_ptr<CRUNODisc> disc;
  CRUNOTrack* pTrack = nullptr;                  // kTrack: the track, already in its disc
  const RUNOXmlFields::Field* pField = nullptr;  // kField: which text of the parent
  int first = 0;                                 // 0 no child yet, 1 in the first text, 2 the first child is over
  std::string leading;                           // the first child's text, UTF-8
};

// What an element's local name means in each place it may stand.
struct CRUNOXmlSaxReader::NameInfo {
  const char* name = nullptr;  // the parser's interned copy of the name
  bool artist = false;
  bool disc = false;
  bool track = false;
  const RUNOXmlFields::Field* discField = nullptr;
  const RUNOXmlFields::Field* trackField = nullptr;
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

CRUNOXmlSaxReader::CRUNOXmlSaxReader(CRUNOArtist& holder) : m_frames(kFrameReserve), m_names(new NameInfo[kNameCache]) {
  m_frames[0].kind = Frame::kDocument;
  m_frames[0].pArtist = &holder;
  m_nDepth = 1;
}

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
  if (!wellFormed || input.HasError() || m_nDepth != 1) input.Fail();
  return true;
}

// Any node but text ends the first-child text of the element it is in.
void CRUNOXmlSaxReader::NonText() { m_frames[m_nDepth - 1].first = 2; }

const CRUNOXmlSaxReader::NameInfo& CRUNOXmlSaxReader::Lookup(const char* name) {
  // libxml2 hands out the names of one parse from its dictionary, one copy per name, so a
  // name seen before is found by its address; the text is compared once per name.
  // The address's bits mixed by a multiplication, its top bits the slot: names that lie close
  // together in the dictionary's pool still go to different slots.
  const std::uint64_t address = reinterpret_cast<std::uintptr_t>(name);
  const auto slot = static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(kNameSlots)));
  const NameInfo*& cached = m_slots[slot];
  if (cached && cached->name == name) return *cached;
  for (std::size_t i = 0; i < m_nNames; ++i)
    if (m_names[i].name == name) return *(cached = &m_names[i]);
  NameInfo info;
  info.name = name;
  const std::string_view text(name);
  info.artist = text == "ARTIST";
  info.disc = text == "DISC";
  info.track = text == "TRACK";
  info.discField = RUNOXmlFields::Find(RUNOXmlFields::Record::kDisc, text);
  info.trackField = RUNOXmlFields::Find(RUNOXmlFields::Record::kTrack, text);
  if (m_nNames == kNameCache) {
    // A document of many names: the last entry serves the newest.
    m_names[kNameCache - 1] = info;
    return *(cached = &m_names[kNameCache - 1]);
  }
  m_names[m_nNames] = info;
  return *(cached = &m_names[m_nNames++]);
}

void CRUNOXmlSaxReader::Start(const char* name, bool prefixed) {
  NonText();
  if (m_nDepth == m_frames.size()) m_frames.emplace_back();
  Frame& top = m_frames[m_nDepth - 1];
  Frame& frame = m_frames[m_nDepth];
  frame.kind = Frame::kSkip;
  frame.pArtist = nullptr;
  frame.pTrack = nullptr;
  frame.pField = nullptr;
  frame.first = 0;
  frame.leading.clear();
  if (!prefixed) {
    const NameInfo& info = Lookup(name);
    if (top.kind == Frame::kDocument || top.kind == Frame::kArtist) {
      if (info.artist) {
        frame.kind = Frame::kArtist;
        frame.artist = std::make_unique<CRUNOArtist>(top.pArtist);
        frame.pArtist = frame.artist.get();
      } else if (info.disc) {
        frame.kind = Frame::kDisc;
        frame.disc = std::make_unique<CRUNODisc>(top.pArtist);
        for (std::string& text : m_discTexts) text.clear();
        m_strDiscExact.clear();
      }
    } else if (top.kind == Frame::kDisc) {
      if (info.discField) {
        frame.kind = Frame::kField;
        frame.pField = info.discField;
      } else if (info.track) {
        // The track goes into its disc's block at once; no other track of the disc starts
        // before this one ends, so the reference stays good.
        frame.kind = Frame::kTrack;
        frame.pTrack = &top.disc->AppendTrack();
        for (std::string& text : m_trackTexts) text.clear();
        m_strTrackExact.clear();
      }
    } else if (top.kind == Frame::kTrack) {
      if (info.trackField) {
        frame.kind = Frame::kField;
        frame.pField = info.trackField;
      }
    }
  }
  ++m_nDepth;
}

void CRUNOXmlSaxReader::End() {
  Frame& frame = m_frames[m_nDepth - 1];
  Frame& parent = m_frames[m_nDepth - 2];
  parent.first = 2;
  switch (frame.kind) {
    case Frame::kArtist: {
      CRUNOArtist& node = *frame.artist;
      parent.pArtist->AddSubArtist(std::move(frame.artist));
      RUNOExact::SetName(node, CRUNOXmlInput::Trim(frame.leading));
      break;
    }
    case Frame::kDisc: {
      // The disc's fields were gathered while it was open and go in with one packing.
      std::string_view texts[CRUNODisc::kFieldCount];
      for (std::size_t i = 0; i < CRUNODisc::kFieldCount; ++i) texts[i] = m_discTexts[i];
      frame.disc->SetTexts(texts);
      if (!m_strDiscExact.empty()) frame.disc->SetExact(m_strDiscExact);
      parent.pArtist->AddDisc(std::move(frame.disc));
      break;
    }
    case Frame::kTrack: {
      std::string_view texts[CRUNOTrack::kFieldCount];
      for (std::size_t i = 0; i < CRUNOTrack::kFieldCount; ++i) texts[i] = m_trackTexts[i];
      frame.pTrack->SetTexts(texts);
      if (!m_strTrackExact.empty()) frame.pTrack->SetExact(m_strTrackExact);
      break;
    }
    case Frame::kField: {
      std::string& value = parent.kind == Frame::kDisc ? m_discTexts[static_cast<std::size_t>(frame.pField->text)]
                                                       : m_trackTexts[static_cast<std::size_t>(frame.pField->text)];
      const std::string_view utf8 = CRUNOXmlInput::Trim(frame.leading);
      bool inexact = false;
      RUNOCodec::Utf8ToCp932Into(utf8, value, nullptr, &inexact);
      // A text code page 932 cannot hold keeps its exact form beside the stored one.
      if (inexact && RUNOCodec::IsValidUtf8(utf8) && utf8.find('\0') == std::string_view::npos) {
        std::string& exact = parent.kind == Frame::kDisc ? m_strDiscExact : m_strTrackExact;
        exact = RUNOExact::With(exact, frame.pField->text, utf8);
      }
      break;
    }
    default:
      break;
  }
  --m_nDepth;
}

void CRUNOXmlSaxReader::Text(const char* text, int len) {
  Frame& top = m_frames[m_nDepth - 1];
  if (top.first == 2) return;
  top.first = 1;
  if (top.kind == Frame::kArtist || top.kind == Frame::kField) top.leading.append(text, static_cast<std::size_t>(len));
}
