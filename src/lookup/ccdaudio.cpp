/*
 * Reads an audio CD or disc image through libcdio, or replays a stored table of contents, behind
 * one set of calls that return 0 or an MCI error number. Open comes first; CCdAudio then reads the
 * table of contents at the first call that needs it and keeps it in m_toc until Close, so
 * identity, track count and lengths agree. CD-Text is read apart from that copy, straight from the
 * device. The replaying class has its table from the start and keeps only an open flag.
 */
#include "lookup/ccdaudio.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "lookup/ccomerror.h"

namespace {

// libcdio's own log handler ends the process on an error-level message (opening a folder
// as a disc image is enough). Ours drops the messages: the error number says enough.
void DropCdioLog(cdio_log_level_t, const char*) {}

}  // namespace

// The handler is set for the whole process, and call_once sets it a single time even when several
// threads get here together.
void RUNOQuietCdio() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(DropCdioLog); });
}

namespace {

// Gives the disc id in decimal, not in the usual CDDB hex form. The longest value, 4294967295,
// needs 11 bytes with its closing zero.
std::uint32_t WriteIdentity(const CRUNOCddbToc& toc, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return MCIERR_OUTOFRANGE;
  std::snprintf(buffer, size, "%u", static_cast<unsigned>(toc.GetDiscId()));
  return 0;
}

}  // namespace

// A second has 75 frames. 15010 frames make 3 minutes (15010 / 4500), 20 seconds (200 % 60) and 10
// frames, packed as 3 | 20 << 8 | 10 << 16 = 660483. The cap keeps the minutes from spilling into
// the seconds' bits.
std::uint32_t RUNOPackMsf(std::uint32_t frames) {
  std::uint32_t minutes = frames / (75 * 60);
  if (minutes > 255) minutes = 255;
  const std::uint32_t seconds = (frames / 75) % 60;
  return minutes | (seconds << 8) | ((frames % 75) << 16);
}

CCdAudio::~CCdAudio() { Close(); }

std::uint32_t CCdAudio::Open(const std::string& drive) {
  if (m_pCdio) return MCIERR_DEVICE_OPEN;
  if (drive.empty()) return MCIERR_INVALID_DEVICE_NAME;
  RUNOQuietCdio();
  m_pCdio = cdio_open(drive.c_str(), DRIVER_UNKNOWN);
  if (!m_pCdio) return MCIERR_INVALID_DEVICE_NAME;
  m_bTocLoaded = false;
  m_strDrive = drive;
  return 0;
}

// m_bTocLoaded is set only after every step has succeeded, so a failed read is tried again at the
// next call.
std::uint32_t CCdAudio::LoadToc() {
  if (!m_pCdio) return MCIERR_INVALID_DEVICE_ID;
  if (m_bTocLoaded) return 0;
  const track_t first = cdio_get_first_track_num(m_pCdio);
  const track_t count = cdio_get_num_tracks(m_pCdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return MCIERR_DEVICE_NOT_READY;
  std::vector<std::uint32_t> offsets;
  for (track_t t = first; t < first + count; ++t) {
    // An LBA in libcdio is the LSN plus 150 frames, so a track that starts at LSN 0 is stored as
    // 150.
    const lba_t lba = cdio_get_track_lba(m_pCdio, t);
    if (lba == CDIO_INVALID_LBA || lba < 0) return MCIERR_DEVICE_NOT_READY;
    offsets.push_back(static_cast<std::uint32_t>(lba));
  }
  // A disc with a single track is never marked, whatever that track holds.
  m_bLastTrackData =
      count > 1 && cdio_get_track_format(m_pCdio, static_cast<track_t>(first + count - 1)) != TRACK_FORMAT_AUDIO;
  const lba_t leadout = cdio_get_track_lba(m_pCdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LBA || leadout < 0) return MCIERR_DEVICE_NOT_READY;
  try {
    m_toc = CRUNOCddbToc(std::move(offsets), static_cast<std::uint32_t>(leadout));
  } catch (const CComError&) {
    return MCIERR_DEVICE_NOT_READY;
  }
  m_bTocLoaded = true;
  return 0;
}

std::uint32_t CCdAudio::GetMediaIdentity(char* buffer, std::size_t size) {
  if (const std::uint32_t err = LoadToc()) return err;
  return WriteIdentity(m_toc, buffer, size);
}

std::uint32_t CCdAudio::GetNumberOfTracks(int& count) {
  if (const std::uint32_t err = LoadToc()) return err;
  count = m_toc.GetTrackCount();
  return 0;
}

// Nothing is switched, as GetTrackLength packs minutes, seconds and frames in any case; the call
// only checks that a device is open.
std::uint32_t CCdAudio::SetTimeFormatMsf() { return m_pCdio ? 0 : MCIERR_INVALID_DEVICE_ID; }

std::uint32_t CCdAudio::GetTrackLength(int track, std::uint32_t& msf) {
  if (const std::uint32_t err = LoadToc()) return err;
  if (track < 1 || track > m_toc.GetTrackCount()) return MCIERR_OUTOFRANGE;
  msf = RUNOPackMsf(m_toc.GetTrackFrames(track));
  return 0;
}

std::uint32_t CCdAudio::Close() {
  if (!m_pCdio) return MCIERR_INVALID_DEVICE_ID;
  cdio_destroy(m_pCdio);
  m_pCdio = nullptr;
  m_bTocLoaded = false;
  return 0;
}

std::string CCdAudio::ReadTableOfContents() {
  if (LoadToc() != 0) return {};
  return m_toc.Text();
}

RUNOCdText CCdAudio::ReadCdText() {
  if (!m_pCdio) return {};
  RUNOCdText text;
  const std::string_view drive = m_strDrive;
  if (drive.size() > 4 && (drive.substr(drive.size() - 4) == ".cue" || drive.substr(drive.size() - 4) == ".CUE")) {
    // The sheet is read as bytes: libcdio would hand its text over as Latin-1.
    text = RUNOCdTextReader::ReadCueFile(m_strDrive);
  } else if (std::uint8_t* raw = cdio_get_cdtext_raw(m_pCdio)) {
    // A drive's packs with their 4-byte header; the first two bytes count what follows them.
    const std::size_t size = static_cast<std::size_t>((raw[0] << 8) | raw[1]) + 2;
    // With the header bytes 0x00 0x26 the size is 38 + 2 = 40: the 4-byte header and two packs of
    // 18 bytes.
    text = RUNOCdTextReader::DecodePacks(std::string_view(reinterpret_cast<const char*>(raw), size));
    std::free(raw);
  } else if (cdtext_t* cdtext = cdio_get_cdtext(m_pCdio)) {
    // Other images: libcdio's own reading, its Latin-1 text turned back into bytes.
    RUNOCdText::Block block;
    auto field = [&](cdtext_field_t f, track_t t) {
      const char* value = cdtext_get_const(cdtext, f, t);
      return value ? RUNOCdTextReader::RecodeLatin1Text(value) : std::string();
    };
    // Track 0 stands for the disc as a whole in libcdio's CD-Text.
    block.title = field(CDTEXT_FIELD_TITLE, 0);
    block.performer = field(CDTEXT_FIELD_PERFORMER, 0);
    const track_t first = cdio_get_first_track_num(m_pCdio), count = cdio_get_num_tracks(m_pCdio);
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK)
      for (track_t t = first; t < first + count; ++t) block.trackTitles.push_back(field(CDTEXT_FIELD_TITLE, t));
    text.blocks.push_back(std::move(block));
  }
  // The media catalogue number is asked for only when the CD-Text gave none.
  if (text.catalogue.empty()) {
    if (char* mcn = cdio_get_mcn(m_pCdio)) {
      text.catalogue = mcn;
      std::free(mcn);
    }
  }
  return text;
}

std::vector<std::string> CCdAudio::ListDrives() {
  RUNOQuietCdio();
  std::vector<std::string> drives;
  if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** device = devices; *device != nullptr; ++device) drives.emplace_back(*device);
    cdio_free_device_list(devices);
  }
  // unique drops only equal neighbours, so the list has to be sorted first.
  std::sort(drives.begin(), drives.end());
  drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
  return drives;
}

// Takes any drive name, as the disc is the table given to the constructor.
std::uint32_t CRUNOTocCdAudio::Open(const std::string&) {
  if (m_bOpen) return MCIERR_DEVICE_OPEN;
  m_bOpen = true;
  return 0;
}

std::uint32_t CRUNOTocCdAudio::GetMediaIdentity(char* buffer, std::size_t size) {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  return WriteIdentity(m_toc, buffer, size);
}

std::uint32_t CRUNOTocCdAudio::GetNumberOfTracks(int& count) {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  count = m_toc.GetTrackCount();
  return 0;
}

std::uint32_t CRUNOTocCdAudio::GetTrackLength(int track, std::uint32_t& msf) {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  if (track < 1 || track > m_toc.GetTrackCount()) return MCIERR_OUTOFRANGE;
  msf = RUNOPackMsf(m_toc.GetTrackFrames(track));
  return 0;
}

// The table stays, so the same object can be opened again.
std::uint32_t CRUNOTocCdAudio::Close() {
  if (!m_bOpen) return MCIERR_INVALID_DEVICE_ID;
  m_bOpen = false;
  return 0;
}
