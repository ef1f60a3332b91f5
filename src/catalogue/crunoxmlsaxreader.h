#pragma once

#include <libxml/parser.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoxmlfields.h"

class CRUNOArtist;
class CRUNOByteSource;
class CRUNOXmlInput;

// The fast path of the XML import: libxml2's SAX parser with handlers that build the
// records directly, no tree at all. It gives the same records as the text-reader walk
// (CRUNOXmlReader with RUNOXml::ReadArtistXml): the same elements, the same leading-text
// rule (the first child's text, all its characters until any other node starts), the same
// lenience. A document with a document type declaration stops it at once (its entities
// need libxml2's tree), and the walk reads it instead.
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

  void NonText();
  void Start(const char* name, bool prefixed);
  void End();
  void Text(const char* text, int len);

  template <class Fn>
  static void Guard(void* context, Fn fn);
  static void OnStart(void* c, const xmlChar* local, const xmlChar* prefix, const xmlChar*, int, const xmlChar**, int,
                      int, const xmlChar**);
  static void OnEnd(void* c, const xmlChar*, const xmlChar*, const xmlChar*);
  static void OnText(void* c, const xmlChar* text, int len);
  static void OnOther(void* c, const xmlChar*, int);
  static void OnComment(void* c, const xmlChar*);
  static void OnPi(void* c, const xmlChar*, const xmlChar*);
  static void OnReference(void* c, const xmlChar*);
  static void OnDoctype(void* c, const xmlChar*, const xmlChar*, const xmlChar*);
  static void OnError(void* c, xmlErrorPtr error);

  std::vector<Frame> m_frames;
  CRUNOXmlInput* m_pInput = nullptr;
  xmlParserCtxtPtr m_pCtxt = nullptr;
  std::exception_ptr m_failure;
  bool m_bDoctype = false;
};
