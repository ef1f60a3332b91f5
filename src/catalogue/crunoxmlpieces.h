#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Splitting a large import document so that libxml2 can parse it on several threads.
//
// A document whose root is an ARTIST element is cut just before some of the root's child
// elements into consecutive pieces. Each piece is made a document of its own: the first is
// the document's start up to the first cut with the root's end tag added; every other piece
// gets the document's XML declaration and the root's start tag in front, and all but the
// last the root's end tag behind. If every piece is well-formed, so is the whole document,
// and the root's children are those of the pieces in their order: a piece that parses holds
// whole elements only, as a cut inside a comment, a tag or a section leaves the pieces
// around it malformed. A cut is made only before a start tag, never inside text, so no
// text runs over from one piece into the next. A NUL byte ends the document for libxml2
// wherever it stands, so the import reads a document that holds one whole (the pieces
// after it would be read on).
//
// Cuts are looked for where the writer of the export puts the root's children: at a line
// that starts with one tab and a start tag. A document laid out otherwise is simply not
// split. Only encodings in which the bytes of a line feed, a tab and '<' never occur inside
// another character are split: UTF-8 and the names of Shift_JIS / code page 932.
namespace RUNOXmlPieces {

// Reads up to `size` bytes at `offset` into `data`; fewer only at the end of the document.
using ReadAt = std::function<std::size_t(std::uint64_t offset, char* data, std::size_t size)>;

struct Plan {
  std::string head;                   // put in front of every piece but the first
  std::string tail;                   // put behind every piece but the last
  std::vector<std::uint64_t> starts;  // where each piece starts; the first at 0
};

// Plans up to `count` pieces of about equal size of the document of `size` bytes. False
// when the document is not to be split (then `plan` is left empty): fewer than two pieces,
// a document type declaration, a root that is not an unprefixed ARTIST element, an
// encoding not listed above, or a layout where no cut is found.
bool MakePlan(const ReadAt& read, std::uint64_t size, std::size_t count, Plan& plan);

}  // namespace RUNOXmlPieces
