#pragma once

#include <optional>
#include <string>

#include "disc/ccdaudio.h"
#include "disc/crunocddbtoc.h"

// The CD access of a fetch the user may point elsewhere than the drive: by default Open
// reads the drive (or image) it is given, as CCdAudio does; after PickImage it reads that
// disc image instead, after PickToc it plays that table of contents as the disc in the
// drive. PickDrive goes back to the drive.
class CRUNOPickedCdAudio final : public CRUNODiscCdAudio {
 public:
  std::uint32_t Open(const std::string& drive) override;

  void PickDrive();
  void PickImage(std::string path);
  void PickToc(CRUNOCddbToc toc);
  // True while an image or a TOC stands in for the drive.
  bool IsPicked() const { return m_toc.has_value() || !m_strImage.empty(); }

 private:
  std::string m_strImage;
  std::optional<CRUNOCddbToc> m_toc;
};
