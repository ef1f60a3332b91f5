#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/crunocddbtoc.h"
#include "disc/crunocdtext.h"

// Error numbers of the CD access. They keep the numbers of the Windows MCI driver for the
// equivalent conditions, because the error messages show them to the user.
//
//   number  name                         when
//   257     MCIERR_INVALID_DEVICE_ID     a command on a device that is not open
//   263     MCIERR_INVALID_DEVICE_NAME   the drive (device path or image file) cannot be opened
//   265     MCIERR_DEVICE_OPEN           open on a device that is already open
//   276     MCIERR_DEVICE_NOT_READY      no readable audio disc (no media, no table of contents)
//   282     MCIERR_OUTOFRANGE            a track number outside the disc
inline constexpr std::uint32_t MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr std::uint32_t MCIERR_INVALID_DEVICE_NAME = 263;
inline constexpr std::uint32_t MCIERR_DEVICE_OPEN = 265;
inline constexpr std::uint32_t MCIERR_DEVICE_NOT_READY = 276;
inline constexpr std::uint32_t MCIERR_OUTOFRANGE = 282;

// Everything one read of a disc gives.
struct RUNODiscInfo {
  // The table of contents; when the disc has none readable, `tocError` says why
  // (MCIERR_DEVICE_NOT_READY) and the ids are empty.
  CRUNOCddbToc toc;
  std::uint32_t tocError = 0;
  bool lastTrackData = false;  // the last track holds data (an enhanced CD's data session)
  int dataTracks = 0;          // how many tracks at the end hold data
  std::string freedbId;        // the freedb disc id, 8 lowercase hex digits
  std::string mbDiscId;        // the MusicBrainz disc id, of the audio tracks
  RUNOCdText cdText;           // the disc's CD-Text (a cue sheet's titles) and catalogue number (MCN)

  bool HasToc() const { return tocError == 0; }
  const std::string& GetCatalogueNumber() const { return cdText.catalogue; }
};

// The result of a read: the disc's information, or the error number of the open
// (MCIERR_INVALID_DEVICE_NAME when the drive or image cannot be opened).
struct RUNODiscRead {
  std::uint32_t error = 0;
  std::string errorText;  // with the error, what is wrong with an image in Japanese; may be empty
  RUNODiscInfo info;
  bool Ok() const { return error == 0; }
};

// Reads the disc in `drive` (a device path or a disc image: .cue, .toc, .nrg) once: its
// table of contents, ids, data-track flag, CD-Text and catalogue number. A cue sheet is read
// here (its FILE lines may name BIN, WAV or FLAC files), a cdrdao .toc through a copy that
// libcdio accepts, everything else with libcdio. The drive is released again before the call
// returns.
RUNODiscRead RUNOReadDisc(const std::string& drive);
// What a disc with this table of contents would give (no CD-Text, no data track).
RUNODiscInfo RUNODiscInfoOfToc(const CRUNOCddbToc& toc);

// The CD access the disc reading uses: one call per driver command, each returning 0 or
// an error number of the table above.
class IRUNOCdAudio {
 public:
  virtual ~IRUNOCdAudio() = default;
  // Opens the drive: a device path ("/dev/sr0") or a disc image (.cue, .toc, .nrg).
  virtual std::uint32_t Open(const std::string& drive) = 0;
  // The device id of the open device, 0 when none is open.
  virtual std::uint32_t GetDeviceId() const = 0;
  // Writes the media identity, a zero-terminated decimal text, into `buffer`.
  virtual std::uint32_t GetMediaIdentity(char* buffer, std::size_t size) = 0;
  virtual std::uint32_t GetNumberOfTracks(int& count) = 0;
  // Switches track lengths to minutes/seconds/frames.
  virtual std::uint32_t SetTimeFormatMsf() = 0;
  // Length of track n (from 1), packed: minutes bits 0-7, seconds 8-15, frames 16-23.
  virtual std::uint32_t GetTrackLength(int track, std::uint32_t& msf) = 0;
  virtual std::uint32_t Close() = 0;
  // The table of contents of the open device as text (CRUNOCddbToc), empty when the
  // device has none. This is what the CDDB control reads from an open device.
  virtual std::string ReadTableOfContents() = 0;
  // The CD-Text of the open device (or image) and its catalogue number; empty when it
  // has none. The default has none.
  virtual RUNOCdText ReadCdText() { return {}; }
  // True when the open disc's last track holds data (an enhanced CD's data session), whose
  // MusicBrainz disc id is that of the audio tracks alone. The default knows of none.
  virtual bool IsLastTrackData() { return false; }
  // How many tracks at the end of the open disc hold data: the MusicBrainz id leaves them all out.
  virtual int TrailingDataTracks() { return IsLastTrackData() ? 1 : 0; }
  // The number of the open disc's first track: 1 on nearly every disc.
  virtual int FirstTrack() { return 1; }
  // After a failed Open, what is wrong with the image in words (empty when the error number
  // says all).
  virtual std::string OpenErrorText() const { return {}; }
};

// Packs a length in frames as minutes/seconds/frames (minutes capped at 255).
std::uint32_t RUNOPackMsf(std::uint32_t frames);

// The driver commands over one disc read: Open reads the disc (RUNOReadDisc), the other
// commands answer from what it read, and Close forgets it.
class CRUNODiscCdAudio : public IRUNOCdAudio {
 public:
  std::uint32_t GetDeviceId() const override { return m_bOpen ? 1 : 0; }
  std::uint32_t GetMediaIdentity(char* buffer, std::size_t size) override;
  std::uint32_t GetNumberOfTracks(int& count) override;
  std::uint32_t SetTimeFormatMsf() override { return m_bOpen ? 0 : MCIERR_INVALID_DEVICE_ID; }
  std::uint32_t GetTrackLength(int track, std::uint32_t& msf) override;
  std::uint32_t Close() override;
  std::string ReadTableOfContents() override;
  RUNOCdText ReadCdText() override { return m_bOpen ? m_info.cdText : RUNOCdText(); }
  bool IsLastTrackData() override { return m_bOpen && m_info.HasToc() && m_info.lastTrackData; }
  int TrailingDataTracks() override { return m_bOpen && m_info.HasToc() ? m_info.dataTracks : 0; }
  int FirstTrack() override { return m_bOpen && m_info.HasToc() ? m_info.toc.GetFirstTrack() : 1; }
  // What the open disc's read gave; null when none is open.
  const RUNODiscInfo* GetDiscInfo() const { return m_bOpen ? &m_info : nullptr; }

 protected:
  // Takes a read as the open disc; 0, or MCIERR_DEVICE_OPEN when one is open already.
  std::uint32_t Take(RUNODiscInfo info);
  bool IsOpen() const { return m_bOpen; }

 private:
  RUNODiscInfo m_info;
  bool m_bOpen = false;
};

// The CD access over libcdio.
class CCdAudio final : public CRUNODiscCdAudio {
 public:
  CCdAudio() = default;
  CCdAudio(const CCdAudio&) = delete;
  CCdAudio& operator=(const CCdAudio&) = delete;

  std::uint32_t Open(const std::string& drive) override;
  std::string OpenErrorText() const override { return m_strOpenError; }

  // The CD drives libcdio finds on this machine: their device paths, sorted, each once.
  static std::vector<std::string> ListDrives();

 private:
  std::string m_strOpenError;
};

// A CD access that plays a stored table of contents as if it were the disc in the drive:
// the command line looks up a given TOC through the same reading steps.
class CRUNOTocCdAudio final : public CRUNODiscCdAudio {
 public:
  explicit CRUNOTocCdAudio(CRUNOCddbToc toc) : m_toc(std::move(toc)) {}
  std::uint32_t Open(const std::string&) override { return Take(RUNODiscInfoOfToc(m_toc)); }

 private:
  CRUNOCddbToc m_toc;
};

// Puts libcdio's messages aside instead of letting its default handler end the process;
// call before any other libcdio call.
void RUNOQuietCdio();
