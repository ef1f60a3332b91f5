#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "catalogue/crunoartist.h"
#include "io/crunoerrors.h"

// Reading and writing whole catalogue files: the root artist's serialization, nothing else.
namespace RUNOCatalogueFile {

// Makes the record classes (artist, disc, track) known to the archive, so that loading can
// create them by the class names the file records. Every reading function below calls it;
// anything else that loads records through CRUNOArchive calls it first. Safe to call from
// any thread, any number of times.
void RegisterClasses();

// Reads a catalogue into a new root. An empty file is the empty catalogue (root "CD").
// Throws CRUNOFileError, CRUNOFormatError or std::bad_alloc; on failure nothing is kept.
std::unique_ptr<CRUNOArtist> Read(const std::string& path);
// Writes the catalogue through a temporary file that replaces `path` only when complete.
void Write(const CRUNOArtist& root, const std::string& path);

// The same on bytes in memory.
std::unique_ptr<CRUNOArtist> Load(std::string_view bytes);
std::string Store(const CRUNOArtist& root);

// The message for a file error, with the path in place of %1 (UTF-8).
std::string FileErrorText(CRUNOFileError::Cause cause, const std::string& path);

}  // namespace RUNOCatalogueFile
