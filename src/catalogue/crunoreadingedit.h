#pragma once

#include <string_view>

class CRUNOArtist;
class CRUNODisc;
class CRUNODoc;

// Readings set as edits of a document (see crunoreadings.h): recorded for undo under the
// name "読みの設定", marking the catalogue modified, and told to the record observers.
namespace RUNOReadingEdit {

// Sets the reading of an artist's name (empty clears it back to the derived one). Does
// nothing when the artist's reading is already that.
void SetArtist(CRUNODoc& doc, CRUNOArtist* artist, std::string_view reading);

}  // namespace RUNOReadingEdit
