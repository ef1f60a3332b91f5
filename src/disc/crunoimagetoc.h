#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/crunocddbtoc.h"

// The tables of contents of disc images as rippers write them, read without libcdio where
// libcdio refuses them: a cue sheet (with or without a UTF-8 byte-order mark) whose FILE
// lines name BIN, WAV or FLAC files, and a cdrdao `.toc` with LANGUAGE_MAP and SIZE_INFO
// blocks and FILE paths relative to its folder.
namespace RUNOImageToc {

// What a cue sheet's TOC is: the tracks from its INDEX 01 lines, each file's length added to
// the positions of the files after it, the lead-out at the end of the last file; the data
// tracks at the end counted apart.
struct CueToc {
  CRUNOCddbToc toc;
  int dataTracks = 0;
};

// The bytes of a text file without its UTF-8 byte-order mark.
std::string_view WithoutBom(std::string_view text);

// The length in frames (2352 bytes, 1/75 s) of a file a FILE line names: BINARY and
// MOTOROLA by its size, WAVE by its data chunk, a FLAC file (by its magic, whatever the
// type word says) by the total samples of its STREAMINFO. None when it cannot be read or
// is not of that kind; `why` then says so in Japanese.
std::optional<std::uint32_t> FileFrames(const std::string& path, std::string_view type, std::string& why);

// The TOC of a cue sheet, its files looked for in `folder` by their names alone (a
// Windows or Unix path in the FILE line is reduced to its last part). None when the sheet
// has no track, a file is missing or unreadable, or the positions do not increase; `why`
// then says what is wrong in Japanese.
std::optional<CueToc> ReadCueSheet(std::string_view sheet, const std::string& folder, std::string& why);

// A cdrdao table of contents that libcdio reads: the LANGUAGE_MAP block and the SIZE_INFO
// entries removed (CD-Text's language map and pack sizes: libcdio refuses them), and every
// FILE/AUDIOFILE/DATAFILE name that is not absolute made absolute under `folder`.
std::string CdrdaoForCdio(std::string_view toc, const std::string& folder);

// The CD-Text language codes of a cdrdao table of contents' LANGUAGE_MAP, by block (0 for
// a block it does not map): "0: 9" or "0 : EN".
std::vector<std::uint8_t> CdrdaoLanguages(std::string_view toc);
// A cdrdao string as libcdio hands it over (its bytes read as Latin-1, its escapes kept):
// the escapes (\ooo octal, \", \\) resolved, the bytes read as UTF-8 when valid, else as
// CP932 for a Japanese block and Latin-1 for any other.
std::string DecodeCdrdaoText(std::string_view fromCdio, bool japanese);
// cdrdao writes the genre pack as its bytes, "{ 0, 5, 67, ... }": the genre code (two bytes,
// big-endian), then the genre's text up to a zero byte. libcdio hands that over as it stands.
// True, with `code` and `text` (UTF-8) set, when `fromCdio` is so written.
bool DecodeCdrdaoGenre(std::string_view fromCdio, int& code, std::string& text);

}  // namespace RUNOImageToc
