/*
 * Opens a picked TOC, else a picked image, else the given drive; each Pick method clears the other
 * choices, so at most one stands.
 */
#include "disc/crunopickedcdaudio.h"

#include <utility>

std::uint32_t CRUNOPickedCdAudio::Open(const std::string& drive) {
  // A new pick takes effect only once the open disc is closed.
  if (IsOpen()) return MCIERR_DEVICE_OPEN;
  if (m_toc) return Take(RUNODiscInfoOfToc(*m_toc));
  RUNODiscRead read = RUNOReadDisc(m_strImage.empty() ? drive : m_strImage);
  if (!read.Ok()) return read.error;
  return Take(std::move(read.info));
}

void CRUNOPickedCdAudio::PickDrive() {
  m_strImage.clear();
  m_toc.reset();
}

void CRUNOPickedCdAudio::PickImage(std::string path) {
  m_toc.reset();
  m_strImage = std::move(path);
}

void CRUNOPickedCdAudio::PickToc(CRUNOCddbToc toc) {
  m_strImage.clear();
  m_toc = std::move(toc);
}
