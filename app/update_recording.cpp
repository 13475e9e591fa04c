#include "app/update_recording.h"

#include "image/sha256.h"

namespace halvex {

bool UpdateRecording::Start(const std::string& path, const std::string& program, ReadPace pace,
                            const std::string& imagePath, HidTransport& inner, Clock& clock) {
  const RecordingHeader header{program, ReadPaceName(pace), FileSha256Hex(imagePath)};
  if (!m_writer.Create(path, header)) return false;
  m_transport = std::make_unique<RecordingTransport>(inner, clock, m_writer);
  return true;
}

}  // namespace halvex
