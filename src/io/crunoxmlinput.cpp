#include "io/crunoxmlinput.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>

#include "io/crunobytestream.h"
#include "io/crunoerrors.h"
#include "io/crunoxmlcodec.h"

CRUNOXmlInput::CRUNOXmlInput(CRUNOByteSource& source) : m_source(source) {
  RUNOXml::Initialise();
  m_pOldGenericContext = xmlGenericErrorContext;
  m_oldGenericHandler = xmlGenericError;
  xmlSetGenericErrorFunc(nullptr, &CRUNOXmlInput::DropGeneric);
}

CRUNOXmlInput::~CRUNOXmlInput() { xmlSetGenericErrorFunc(m_pOldGenericContext, m_oldGenericHandler); }

int CRUNOXmlInput::OnRead(void* context, char* buffer, int len) {
  auto* self = static_cast<CRUNOXmlInput*>(context);
  try {
    const auto want = static_cast<std::size_t>(len);
    if (self->m_nPos == self->m_nFill) {
      // A request as large as a block goes straight to the source.
      if (want >= kBlock) return static_cast<int>(self->m_source.Read(buffer, want));
      if (!self->m_block) self->m_block.reset(new char[kBlock]);
      self->m_nFill = self->m_source.Read(self->m_block.get(), kBlock);
      self->m_nPos = 0;
    }
    const std::size_t n = std::min(want, self->m_nFill - self->m_nPos);
    std::memcpy(buffer, self->m_block.get() + self->m_nPos, n);
    self->m_nPos += n;
    return static_cast<int>(n);
  } catch (...) {
    self->m_failure = std::current_exception();
    return -1;
  }
}

void CRUNOXmlInput::OnError(void* context, _xmlError* error) {
  auto* self = static_cast<CRUNOXmlInput*>(context);
  if (!error || error->level < XML_ERR_ERROR) return;
  // The first error decides the outcome, so the parser goes no further: left running,
  // libxml2 raises an error at every "--" inside a comment and copies the comment read so
  // far into each one, which makes a file of dashes cost the square of its length. It is
  // halted by marking its input as ended; xmlStopParser would also free the input buffer,
  // which the code that raised the error may still read after this returns.
  // (Errors of these domains carry the parser's context.)
  if (error->domain == XML_FROM_PARSER || error->domain == XML_FROM_NAMESPACE) {
    if (auto* ctxt = static_cast<xmlParserCtxtPtr>(error->ctxt)) {
      ctxt->instate = XML_PARSER_EOF;
      ctxt->disableSAX = 1;
    }
  }
  if (!self->m_strError.empty()) return;
  std::string message = error->message ? error->message : "XML error";
  while (!message.empty() && IsSpace(message.back())) message.pop_back();
  self->m_strError = "line " + std::to_string(error->line) + ": " + message;
}

void CRUNOXmlInput::Fail() const {
  throw CRUNOXmlError(m_strError.empty() ? std::string("the file is not well-formed XML") : m_strError);
}

std::string_view CRUNOXmlInput::Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}
