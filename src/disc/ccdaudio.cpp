#include "disc/ccdaudio.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>

#include "disc/ccomerror.h"
#include "disc/crunodiscid.h"
#include "disc/crunoimagetoc.h"

namespace {

// libcdio's own log handler ends the process on an error-level message (opening a folder
// as a disc image is enough). Ours drops the messages: the error number says enough.
void DropCdioLog(cdio_log_level_t, const char*) {}

}  // namespace

void RUNOQuietCdio() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(DropCdioLog); });
}

namespace {

std::uint32_t WriteIdentity(const CRUNOCddbToc& toc, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return MCIERR_OUTOFRANGE;
  std::snprintf(buffer, size, "%u", static_cast<unsigned>(toc.GetDiscId()));
  return 0;
}

}  // namespace

std::uint32_t RUNOPackMsf(std::uint32_t frames) {
  std::uint32_t minutes = frames / (75 * 60);
  if (minutes > 255) minutes = 255;
  const std::uint32_t seconds = (frames / 75) % 60;
  return minutes | (seconds << 8) | ((frames % 75) << 16);
}

namespace {

// A libcdio handle, destroyed with the read.
struct CdioDeleter {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdioPtr = std::unique_ptr<CdIo_t, CdioDeleter>;

// The table of contents and the data-track flag; 0 or MCIERR_DEVICE_NOT_READY.
std::uint32_t ReadToc(CdIo_t* cdio, RUNODiscInfo& info) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return MCIERR_DEVICE_NOT_READY;
  std::vector<std::uint32_t> offsets;
  for (track_t t = first; t < first + count; ++t) {
    const lba_t lba = cdio_get_track_lba(cdio, t);
    if (lba == CDIO_INVALID_LBA || lba < 0) return MCIERR_DEVICE_NOT_READY;
    offsets.push_back(static_cast<std::uint32_t>(lba));
  }
  // Every data track at the end is the data session, not only the last one.
  int dataTracks = 0;
  while (dataTracks + 1 < count &&
         cdio_get_track_format(cdio, static_cast<track_t>(first + count - 1 - dataTracks)) != TRACK_FORMAT_AUDIO)
    ++dataTracks;
  const lba_t leadout = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LBA || leadout < 0) return MCIERR_DEVICE_NOT_READY;
  try {
    info.toc = CRUNOCddbToc(std::move(offsets), static_cast<std::uint32_t>(leadout), first);
  } catch (const CComError&) {
    return MCIERR_DEVICE_NOT_READY;
  }
  info.dataTracks = dataTracks;
  info.lastTrackData = dataTracks > 0;
  return 0;
}

// `cdrdaoLanguages`: for a cdrdao .toc, the languages of its blocks (its text keeps cdrdao's
// escapes); empty for other images.
RUNOCdText ReadText(CdIo_t* cdio, const std::string& drive, const std::vector<std::uint8_t>& cdrdaoLanguages) {
  RUNOCdText text;
  const std::string_view name = drive;
  if (name.size() > 4 && (name.substr(name.size() - 4) == ".cue" || name.substr(name.size() - 4) == ".CUE")) {
    // The sheet is read as bytes: libcdio would hand its text over as Latin-1.
    text = RUNOCdTextReader::ReadCueFile(drive);
  } else if (std::uint8_t* raw = cdio_get_cdtext_raw(cdio)) {
    // A drive's packs with their 4-byte header; the first two bytes count what follows them.
    const std::size_t size = static_cast<std::size_t>((raw[0] << 8) | raw[1]) + 2;
    text = RUNOCdTextReader::DecodePacks(std::string_view(reinterpret_cast<const char*>(raw), size));
    std::free(raw);
  } else if (cdtext_t* cdtext = cdio_get_cdtext(cdio)) {
    // Other images: libcdio's own reading, its Latin-1 text turned back into bytes.
    RUNOCdText::Block block;
    const cdtext_lang_t language = cdtext_get_language(cdtext);
    if (language != CDTEXT_LANGUAGE_UNKNOWN && language != CDTEXT_LANGUAGE_INVALID &&
        language != CDTEXT_LANGUAGE_BLOCK_UNUSED)
      block.language = static_cast<std::uint8_t>(language);
    if (block.language == 0 && !cdrdaoLanguages.empty()) block.language = cdrdaoLanguages.front();
    const bool japanese = block.language == 0x69;
    auto field = [&](cdtext_field_t f, track_t t) {
      const char* value = cdtext_get_const(cdtext, f, t);
      if (!value) return std::string();
      return cdrdaoLanguages.empty() ? RUNOCdTextReader::RecodeLatin1Text(value)
                                     : RUNOImageToc::DecodeCdrdaoText(value, japanese);
    };
    block.title = field(CDTEXT_FIELD_TITLE, 0);
    block.performer = field(CDTEXT_FIELD_PERFORMER, 0);
    block.genre = field(CDTEXT_FIELD_GENRE, 0);
    block.genreCode = static_cast<int>(cdtext_get_genre(cdtext));
    // A cdrdao table of contents gives the genre pack's bytes, which libcdio keeps as text.
    if (const char* genre = cdtext_get_const(cdtext, CDTEXT_FIELD_GENRE, 0); genre && !cdrdaoLanguages.empty())
      RUNOImageToc::DecodeCdrdaoGenre(genre, block.genreCode, block.genre);
    const track_t first = cdio_get_first_track_num(cdio), count = cdio_get_num_tracks(cdio);
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK)
      for (track_t t = first; t < first + count; ++t) block.trackTitles.push_back(field(CDTEXT_FIELD_TITLE, t));
    text.blocks.push_back(std::move(block));
  }
  if (text.catalogue.empty()) {
    if (char* mcn = cdio_get_mcn(cdio)) {
      text.catalogue = mcn;
      std::free(mcn);
    }
  }
  return text;
}

void FillIds(RUNODiscInfo& info) {
  if (!info.HasToc()) return;
  info.freedbId = info.toc.GetDiscIdText();
  try {
    info.mbDiscId = RUNODiscId::MusicBrainz(info.toc, info.dataTracks);
  } catch (const CComError&) {
    // A data track with no audio before it: the disc has no MusicBrainz id.
  }
}

}  // namespace

namespace {

bool EndsWith(const std::string& name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A text file of at most 1 MiB; none when it cannot be read or is larger.
std::optional<std::string> ReadSheet(const std::string& path) {
  constexpr std::size_t kLimit = 1u << 20;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(kLimit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kLimit) return std::nullopt;
  return bytes;
}

std::string NoCatalogueOfZeros(std::string catalogue) {
  return RUNOCdTextReader::IsNoCatalogue(catalogue) ? std::string() : catalogue;
}

RUNODiscRead ReadCue(const std::string& path) {
  RUNODiscRead read;
  const auto sheet = ReadSheet(path);
  if (!sheet) {
    // No sheet at all: the drive cannot be opened, as for a missing device.
    read.error = MCIERR_INVALID_DEVICE_NAME;
    return read;
  }
  const std::string folder = FolderOf(path);
  std::string why;
  const auto toc = RUNOImageToc::ReadCueSheet(*sheet, folder, why);
  if (!toc) {
    read.error = MCIERR_INVALID_DEVICE_NAME;
    read.errorText = why;
    return read;
  }
  read.info.toc = toc->toc;
  read.info.dataTracks = toc->dataTracks;
  read.info.lastTrackData = toc->dataTracks > 0;
  FillIds(read.info);
  read.info.cdText = RUNOCdTextReader::ReadCueSheet(*sheet, folder);
  read.info.cdText.catalogue = NoCatalogueOfZeros(read.info.cdText.catalogue);
  return read;
}

// A temporary file removed with the read.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

RUNODiscRead RUNOReadDisc(const std::string& drive) {
  RUNODiscRead read;
  if (drive.empty()) {
    read.error = MCIERR_INVALID_DEVICE_NAME;
    return read;
  }
  if (EndsWith(drive, ".cue")) return ReadCue(drive);
  RUNOQuietCdio();
  // libcdio refuses a cdrdao table of contents with a language map or pack sizes, and reads
  // its file names from the working folder: it reads a copy without them, the names made
  // absolute.
  TempFile copy;
  std::string open = drive;
  std::vector<std::uint8_t> cdrdaoLanguages;
  if (EndsWith(drive, ".toc")) {
    if (const auto toc = ReadSheet(drive)) {
      cdrdaoLanguages = RUNOImageToc::CdrdaoLanguages(*toc);
      const char* tmp = std::getenv("TMPDIR");
      std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/runo-toc-XXXXXX.toc";
      const int fd = ::mkstemps(name.data(), 4);
      if (fd >= 0) {
        copy.path = name;
        const std::string text = RUNOImageToc::CdrdaoForCdio(RUNOImageToc::WithoutBom(*toc), FolderOf(drive));
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (written) open = name;
      }
    }
  }
  const CdioPtr cdio(cdio_open(open.c_str(), DRIVER_UNKNOWN));
  if (!cdio) {
    read.error = MCIERR_INVALID_DEVICE_NAME;
    return read;
  }
  read.info.tocError = ReadToc(cdio.get(), read.info);
  FillIds(read.info);
  read.info.cdText = ReadText(cdio.get(), drive, cdrdaoLanguages);
  read.info.cdText.catalogue = NoCatalogueOfZeros(read.info.cdText.catalogue);
  return read;
}

RUNODiscInfo RUNODiscInfoOfToc(const CRUNOCddbToc& toc) {
  RUNODiscInfo info;
  info.toc = toc;
  FillIds(info);
  return info;
}

std::uint32_t CRUNODiscCdAudio::Take(RUNODiscInfo info) {
  if (m_bOpen) return MCIERR_DEVICE_OPEN;
  m_info = std::move(info);
  m_bOpen = true;
  return 0;
}

std::uint32_t CRUNODiscCdAudio::GetMediaIdentity(char* buffer, std::size_t size) {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  if (!m_info.HasToc()) return m_info.tocError;
  return WriteIdentity(m_info.toc, buffer, size);
}

std::uint32_t CRUNODiscCdAudio::GetNumberOfTracks(int& count) {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  if (!m_info.HasToc()) return m_info.tocError;
  count = m_info.toc.GetTrackCount();
  return 0;
}

std::uint32_t CRUNODiscCdAudio::GetTrackLength(int track, std::uint32_t& msf) {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  if (!m_info.HasToc()) return m_info.tocError;
  if (track < 1 || track > m_info.toc.GetTrackCount()) return MCIERR_OUTOFRANGE;
  msf = RUNOPackMsf(m_info.toc.GetTrackFrames(track));
  return 0;
}

std::uint32_t CRUNODiscCdAudio::Close() {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  m_bOpen = false;
  m_info = RUNODiscInfo();
  return 0;
}

std::string CRUNODiscCdAudio::ReadTableOfContents() {
  if (!m_bOpen || !m_info.HasToc()) return {};
  return m_info.toc.Text();
}

std::uint32_t CCdAudio::Open(const std::string& drive) {
  if (IsOpen()) return MCIERR_DEVICE_OPEN;
  RUNODiscRead read = RUNOReadDisc(drive);
  m_strOpenError = read.errorText;
  if (!read.Ok()) return read.error;
  return Take(std::move(read.info));
}

std::vector<std::string> CCdAudio::ListDrives() {
  RUNOQuietCdio();
  std::vector<std::string> drives;
  if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** device = devices; *device != nullptr; ++device) drives.emplace_back(*device);
    cdio_free_device_list(devices);
  }
  std::sort(drives.begin(), drives.end());
  drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
  return drives;
}
