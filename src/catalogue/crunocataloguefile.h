#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "io/crunoerrors.h"
#include "io/crunofilestamp.h"

class CRUNOByteSink;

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

// Reads as above and stamps the bytes read (from the same open file).
std::unique_ptr<CRUNOArtist> Read(const std::string& path, CRUNOFileStamp& stamp);

// A hash of a disc's key, its media id and table of contents as stored.
std::uint64_t DiscKeyHash(std::string_view mediaId, std::string_view toc);
// Every disc a read loaded, with the hash of its key, gathered by the threads that loaded
// them while each disc was at hand: a later pass over the discs looks at this list, not at
// the discs' records, until a hash tells it to. Gathered only by a read on worker threads;
// `complete` says whether it was.
struct LoadedDiscs {
  bool complete = false;
  std::vector<std::pair<std::uint64_t, CRUNODisc*>> discs;
};
// Reads and stamps as above, and lists the discs loaded in `discs`.
std::unique_ptr<CRUNOArtist> Read(const std::string& path, CRUNOFileStamp& stamp, LoadedDiscs& discs);
// Writes as above; once the new file is complete on the disk, and before it replaces `path`,
// `beforeCommit` is called with its stamp. An exception from it abandons the new file.
void Write(const CRUNOArtist& root, const std::string& path,
           const std::function<void(const CRUNOFileStamp&)>& beforeCommit);

// The same on bytes in memory.
std::unique_ptr<CRUNOArtist> Load(std::string_view bytes);
std::string Store(const CRUNOArtist& root);

// How a large catalogue is split over worker threads, the knob of Read, Write and Store.
// The root's child artists and discs go in groups of consecutive records; each group is
// stored into memory or loaded from its stretch of the file by an archive of its own on a
// worker thread, set to the state (class records, numbering) that the one archive of the
// sequential way has there. Loading first skims the file (the records read past, not
// built) to find where each group begins and that state. The bytes written and the tree
// read are exactly those of the sequential way, and so are the errors: a parallel load that
// meets anything it does not expect is thrown away and the file read again sequentially.
// The defaults suit real catalogues; tests give small figures to make groups of a few
// records.
struct Tuning {
  // Loading: files smaller than this are read on the calling thread.
  std::size_t minBytes = std::size_t{8} << 20;
  // Loading: about this many bytes of the file to a group.
  std::size_t groupBytes = std::size_t{1} << 20;
  // Storing: catalogues of fewer artists and discs are stored on the calling thread.
  std::size_t minRecords = 10000;
  // Storing: about this many artists and discs to a group.
  std::size_t groupRecords = 2000;
  // Worker threads at most; 0: as many as the machine has processors, up to 8.
  unsigned threads = 0;
};

// What a call with a tuning did, for tests and benchmarks.
struct TuningReport {
  std::size_t groups = 0;  // groups stored or loaded on worker threads (0: none)
  bool fellBack = false;   // a parallel load was given up and the file read sequentially
};

std::unique_ptr<CRUNOArtist> Read(const std::string& path, const Tuning& tuning, TuningReport* report = nullptr,
                                  LoadedDiscs* discs = nullptr);
void Write(const CRUNOArtist& root, const std::string& path, const Tuning& tuning, TuningReport* report = nullptr);
std::string Store(const CRUNOArtist& root, const Tuning& tuning, TuningReport* report = nullptr);
// Stores the catalogue into any sink (flushed at the end).
void StoreTo(const CRUNOArtist& root, CRUNOByteSink& sink, const Tuning& tuning = {}, TuningReport* report = nullptr);

// The message for a file error, with the path in place of %1 (UTF-8).
std::string FileErrorText(CRUNOFileError::Cause cause, const std::string& path);

}  // namespace RUNOCatalogueFile
