#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lookup/crunocddbtoc.h"
#include "lookup/crunocdtext.h"

typedef struct _CdIo CdIo_t;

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
};

// Packs a length in frames as minutes/seconds/frames (minutes capped at 255).
std::uint32_t RUNOPackMsf(std::uint32_t frames);

// The CD access over libcdio.
class CCdAudio final : public IRUNOCdAudio {
 public:
  CCdAudio() = default;
  CCdAudio(const CCdAudio&) = delete;
  CCdAudio& operator=(const CCdAudio&) = delete;
  ~CCdAudio() override;

  std::uint32_t Open(const std::string& drive) override;
  std::uint32_t GetDeviceId() const override { return m_pCdio ? 1 : 0; }
  std::uint32_t GetMediaIdentity(char* buffer, std::size_t size) override;
  std::uint32_t GetNumberOfTracks(int& count) override;
  std::uint32_t SetTimeFormatMsf() override;
  std::uint32_t GetTrackLength(int track, std::uint32_t& msf) override;
  std::uint32_t Close() override;
  std::string ReadTableOfContents() override;
  // A cue sheet's CD-Text file and TITLE/PERFORMER/CATALOG lines; a drive's raw packs and
  // its media catalogue number.
  RUNOCdText ReadCdText() override;
  bool IsLastTrackData() override { return LoadToc() == 0 && m_bLastTrackData; }

  // The CD drives libcdio finds on this machine: their device paths, sorted, each once.
  static std::vector<std::string> ListDrives();

 private:
  // Reads the table of contents once per open; 0 or an error number.
  std::uint32_t LoadToc();

  CdIo_t* m_pCdio = nullptr;
  std::string m_strDrive;
  bool m_bTocLoaded = false;
  bool m_bLastTrackData = false;
  CRUNOCddbToc m_toc;
};

// A CD access that plays a stored table of contents as if it were the disc in the drive:
// the command line looks up a given TOC through the same reading steps.
class CRUNOTocCdAudio final : public IRUNOCdAudio {
 public:
  explicit CRUNOTocCdAudio(CRUNOCddbToc toc) : m_toc(std::move(toc)) {}

  std::uint32_t Open(const std::string&) override;
  std::uint32_t GetDeviceId() const override { return m_bOpen ? 1 : 0; }
  std::uint32_t GetMediaIdentity(char* buffer, std::size_t size) override;
  std::uint32_t GetNumberOfTracks(int& count) override;
  std::uint32_t SetTimeFormatMsf() override { return m_bOpen ? 0 : MCIERR_INVALID_DEVICE_ID; }
  std::uint32_t GetTrackLength(int track, std::uint32_t& msf) override;
  std::uint32_t Close() override;
  std::string ReadTableOfContents() override { return m_bOpen ? m_toc.Text() : std::string(); }

 private:
  CRUNOCddbToc m_toc;
  bool m_bOpen = false;
};

// Puts libcdio's messages aside instead of letting its default handler end the process;
// call before any other libcdio call.
void RUNOQuietCdio();
