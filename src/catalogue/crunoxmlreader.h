#pragma once

#include <string>
#include <string_view>

#include "io/crunoxmlinput.h"

class CRUNOByteSource;
struct _xmlTextReader;

// A libxml2 text reader over a byte source, parsing with no network access, no entity
// substitution, no DTD loading and libxml2's default depth limit. Text nodes of white space
// only between elements are dropped (XML_PARSE_NOBLANKS): the leading-text rule gives the
// same names and values with or without them, and the reader has half as many nodes to
// build. The reader frees each node once it has moved past it, so memory stays bounded
// however large the file is. The import walks it for documents with a document type
// declaration, whose entities the SAX path leaves to it (see CRUNOXmlSaxReader).
class CRUNOXmlReader final {
 public:
  explicit CRUNOXmlReader(CRUNOByteSource& source);
  CRUNOXmlReader(const CRUNOXmlReader&) = delete;
  CRUNOXmlReader& operator=(const CRUNOXmlReader&) = delete;
  ~CRUNOXmlReader();

  // Moves to the next node in document order; false at the end of the document. Throws
  // CRUNOXmlError on a fault in the document, or what the source threw.
  bool Next();
  // True before the first node: the reader stands on the document itself.
  bool AtDocument() const { return !m_bStarted; }
  int Depth() const;
  bool IsEmptyElement() const;
  bool IsElement() const;
  bool IsEndElement() const;
  // A text node, white space included.
  bool IsText() const;
  // The qualified name of the node the reader is on.
  std::string_view Name() const;
  bool NameIs(std::string_view name) const { return Name() == name; }
  std::string_view Value() const;

  // Walks the children of the element the reader is on, up to and including its end tag.
  // `onElement` is called on each child element and must consume it to its end (with Walk
  // or Skip). Returns the element's leading text: its first child's text without white
  // space at either end when that child is a text node, else empty; still UTF-8.
  template <class OnElement>
  std::string Walk(OnElement onElement) {
    std::string leading;
    if (IsEmptyElement()) return leading;
    if (!Next()) m_input.Fail();
    if (IsText()) leading = CRUNOXmlInput::Trim(Value());
    // Each child element is consumed by `onElement` up to its own end tag, so the first
    // end tag met here is this element's.
    for (;;) {
      if (IsEndElement()) return leading;
      if (IsElement()) onElement();
      if (!Next()) m_input.Fail();
    }
  }

  // Passes over the element the reader is on with everything inside it.
  void Skip();

 private:
  CRUNOXmlInput m_input;
  _xmlTextReader* m_pReader = nullptr;
  bool m_bStarted = false;
};
