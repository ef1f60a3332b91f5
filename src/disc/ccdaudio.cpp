#include "disc/ccdaudio.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "disc/ccomerror.h"
#include "disc/crunodiscid.h"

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
  const bool lastTrackData =
      count > 1 && cdio_get_track_format(cdio, static_cast<track_t>(first + count - 1)) != TRACK_FORMAT_AUDIO;
  const lba_t leadout = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LBA || leadout < 0) return MCIERR_DEVICE_NOT_READY;
  try {
    info.toc = CRUNOCddbToc(std::move(offsets), static_cast<std::uint32_t>(leadout));
  } catch (const CComError&) {
    return MCIERR_DEVICE_NOT_READY;
  }
  info.lastTrackData = lastTrackData;
  return 0;
}

RUNOCdText ReadText(CdIo_t* cdio, const std::string& drive) {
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
    auto field = [&](cdtext_field_t f, track_t t) {
      const char* value = cdtext_get_const(cdtext, f, t);
      return value ? RUNOCdTextReader::RecodeLatin1Text(value) : std::string();
    };
    block.title = field(CDTEXT_FIELD_TITLE, 0);
    block.performer = field(CDTEXT_FIELD_PERFORMER, 0);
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
    info.mbDiscId = RUNODiscId::MusicBrainz(info.toc, info.lastTrackData);
  } catch (const CComError&) {
    // A data track with no audio before it: the disc has no MusicBrainz id.
  }
}

}  // namespace

RUNODiscRead RUNOReadDisc(const std::string& drive) {
  RUNODiscRead read;
  if (drive.empty()) {
    read.error = MCIERR_INVALID_DEVICE_NAME;
    return read;
  }
  RUNOQuietCdio();
  const CdioPtr cdio(cdio_open(drive.c_str(), DRIVER_UNKNOWN));
  if (!cdio) {
    read.error = MCIERR_INVALID_DEVICE_NAME;
    return read;
  }
  read.info.tocError = ReadToc(cdio.get(), read.info);
  FillIds(read.info);
  read.info.cdText = ReadText(cdio.get(), drive);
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
